#include "account/U_Usuario.h"

#include "account/IniFile.h"
#include "account/ProfileLocation.h"
#include "net/TextCodec.h"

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

void TUsuario::carregar()
{
    const quivel::IniFile ini(sEnderecoIni);
    FNome = ini.readString(section, QStringLiteral("Nome"));
    FSobrenome = ini.readString(section, QStringLiteral("Sobrenome"));
    FEmail = ini.readString(section, QStringLiteral("Email"));
    FCidade = ini.readString(section, QStringLiteral("Cidade"));
    FUltimaData = ini.readString(section, QStringLiteral("Data"), QStringLiteral("01/01/2000 00:00:00"));
    if (FUltimaData.isEmpty())
        FUltimaData = QStringLiteral("01/01/2000");
    FHora = ini.readString(section, QStringLiteral("Hora"));
    FPasta = ini.readString(section, QStringLiteral("Pasta"));
    const QString id = ini.readString(section, QStringLiteral("ID"));
    FSenha = quivel::text::fromCp1252(EmbaralharSenha(quivel::text::toCp1252(id)));
}

bool TUsuario::carregarPerfil()
{
    if (!QFileInfo::exists(sEnderecoIni))
        return false;
    carregar();
    return true;
}

void TUsuario::SalvarArquivoIni()
{
    const std::pair<const char *, const QString *> fields[] = {
        {"Nome", &FNome},       {"Sobrenome", &FSobrenome}, {"Email", &FEmail}, {"Cidade", &FCidade},
        {"Data", &FUltimaData}, {"Hora", &FHora},           {"Pasta", &FPasta},
    };
    // A value holding a line break is stored on one line; the rest of the file stays intact.
    QList<std::pair<QString, QString>> keys;
    for (const auto &[key, value] : fields)
        keys.append({QString::fromLatin1(key), stored(*value)});

    // A scrambled password the file cannot carry is not stored at all: a wrong one would be sent at
    // every start, an empty one only asks the user to sign in again.
    const QString id = quivel::text::fromCp1252(EmbaralharSenha(quivel::text::toCp1252(FSenha)));
    const bool idReadable = carriable(id) && quivel::IniFile::valueAsRead(stored(id)) == id;
    keys.append({QStringLiteral("ID"), idReadable ? stored(id) : QString()});

    quivel::IniFile(sEnderecoIni).writeStrings(section, keys);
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
    if (FUltimaData.isEmpty())
        FUltimaData = QStringLiteral("01/01/2000");
    return m_service.listAudios(FEmail, FSenha, m_format.serviceStamp(FUltimaData));
}
