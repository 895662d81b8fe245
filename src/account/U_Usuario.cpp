#include "account/U_Usuario.h"

#include "account/IniFile.h"
#include "account/ProfileLocation.h"
#include "net/TextCodec.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString section = QStringLiteral("Geral");
const QByteArray scrambleKey = "!*73q8Wer5t06%&*2914zX3cV7bNmLkJhG8fD-s2ApOiUyT+rE51=9w!?()~Q";

TUsuario *instance = nullptr;
QString instanceIniPath;

bool needsQuotes(const QString &value)
{
    if (value.isEmpty())
        return false;
    const auto edge = [](QChar c) { return c == u' ' || c == u'\t' || c == u'"' || c == u'\''; };
    return edge(value.front()) || edge(value.back());
}

// The form of a value that reads back as it was: quoted when its ends would otherwise be trimmed or
// unquoted on reading. Line breaks and NUL cannot be carried at all.
bool carriable(const QString &value)
{
    return !value.contains(u'\r') && !value.contains(u'\n') && !value.contains(QChar(0));
}

QString stored(const QString &value)
{
    return needsQuotes(value) ? u'"' + value + u'"' : value;
}

} // namespace

TUsuario *TUsuario::getInstance()
{
    if (!instance) {
        const QString path = instanceIniPath.isEmpty()
                                 ? quivel::profileIniPath(quivel::processProfilePlaces())
                                 : instanceIniPath;
        instance = new TUsuario(path);
    }
    return instance;
}

void TUsuario::setInstanceIniPath(const QString &path)
{
    instanceIniPath = path;
}

TUsuario::TUsuario(QString iniPath) : sEnderecoIni(std::move(iniPath)) {}

QByteArray TUsuario::EmbaralharSenha(const QByteArray &data)
{
    QByteArray out = data;
    const qsizetype keySize = scrambleKey.size();
    for (qsizetype i = 1; i <= out.size(); ++i)
        out[i - 1] = char(~scrambleKey.at(i % keySize) ^ out.at(i - 1));
    return out;
}

const std::array<TUsuario::Field, 8> TUsuario::fields{{
    {"Nome", &TUsuario::FNome},
    {"Sobrenome", &TUsuario::FSobrenome},
    {"Email", &TUsuario::FEmail},
    {"Cidade", &TUsuario::FCidade},
    {"Data", &TUsuario::FUltimaData},
    {"Hora", &TUsuario::FHora},
    {"Pasta", &TUsuario::FPasta},
    {"ID", &TUsuario::FSenha},
}};

std::optional<TUsuario::Values> TUsuario::readSaved() const
{
    // A file that cannot be read says nothing about what was saved: it must not blank the profile.
    if (QFile file(sEnderecoIni); !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const quivel::IniFile ini(sEnderecoIni);
    Values saved;
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field &field = fields[i];
        const std::optional<QString> value = ini.value(section, QLatin1String(field.key));
        if (field.value == &TUsuario::FUltimaData)
            saved[i] = !value             ? QStringLiteral("01/01/2000 00:00:00")
                       : value->isEmpty() ? QStringLiteral("01/01/2000")
                                          : *value;
        else if (field.value == &TUsuario::FSenha)
            saved[i] =
                quivel::text::fromCp1252(EmbaralharSenha(quivel::text::toCp1252(value.value_or(QString()))));
        else
            saved[i] = value.value_or(QString());
    }
    return saved;
}

TUsuario::Values TUsuario::values() const
{
    Values current;
    for (size_t i = 0; i < fields.size(); ++i)
        current[i] = this->*fields[i].value;
    return current;
}

void TUsuario::carregar()
{
    const std::optional<Values> saved = readSaved();
    const Values loaded = saved.value_or(Values{{{}, {}, {}, {}, QStringLiteral("01/01/2000 00:00:00")}});
    for (size_t i = 0; i < fields.size(); ++i)
        this->*fields[i].value = loaded[i];
    m_onFile = saved;
}

void TUsuario::reloadSaved()
{
    const std::optional<Values> saved = readSaved();
    if (!saved)
        return;
    for (size_t i = 0; i < fields.size(); ++i) {
        QString &field = this->*fields[i].value;
        // Never read or written before: every value was set here on purpose.
        if (m_onFile && field == (*m_onFile)[i])
            field = (*saved)[i];
    }
    m_onFile = saved;
}

void TUsuario::fillEmptyStamp()
{
    if (FUltimaData.isEmpty())
        FUltimaData = QStringLiteral("01/01/2000");
}

bool TUsuario::carregarPerfil()
{
    if (!QFileInfo::exists(sEnderecoIni))
        return false;
    carregar();
    return true;
}

QString TUsuario::storedForm(const Field &field) const
{
    if (field.value != &TUsuario::FSenha)
        return stored(this->*field.value);
    // A scrambled password the file cannot carry is not stored at all: a wrong one would be sent at
    // every start, an empty one only asks the user to sign in again.
    const QString id = quivel::text::fromCp1252(EmbaralharSenha(quivel::text::toCp1252(FSenha)));
    const bool idReadable = carriable(id) && quivel::IniFile::valueAsRead(stored(id)) == id;
    return idReadable ? stored(id) : QString();
}

void TUsuario::SalvarArquivoIni()
{
    // A value holding a line break is stored on one line; the rest of the file stays intact.
    const quivel::IniFile ini(sEnderecoIni);
    QList<std::pair<QString, QString>> keys;
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field &field = fields[i];
        const QString key = QLatin1String(field.key);
        const bool changed = !m_onFile || this->*field.value != (*m_onFile)[i];
        if (changed || !ini.value(section, key))
            keys.append({key, storedForm(field)});
    }
    if (!keys.isEmpty())
        ini.writeStrings(section, keys);
    m_onFile = values();
}

bool TUsuario::Login(const QString &pEmail, const QString &pSenha)
{
    if (QFileInfo::exists(sEnderecoIni) && pEmail.isEmpty())
        return signInFromSavedProfile();
    FEmail = pEmail;
    FSenha = pSenha;
    return signIn();
}

bool TUsuario::signInFromSavedProfile()
{
    carregarPerfil();
    return signIn();
}

bool TUsuario::signIn()
{
    bool active = false;
    if (const std::optional<quivel::SignInAnswer> answer = m_service.signIn(FEmail, FSenha)) {
        if (answer->nome)
            FNome = *answer->nome;
        if (answer->sobrenome)
            FSobrenome = *answer->sobrenome;
        if (answer->email)
            FEmail = *answer->email;
        if (answer->cidade)
            FCidade = *answer->cidade;
        active = answer->ativo;
    }
    SalvarArquivoIni();
    return active;
}

QStringList TUsuario::getAudios()
{
    fillEmptyStamp();
    return m_service.listAudios(FEmail, FSenha, m_format.serviceStamp(FUltimaData)).names;
}
