#include "account/U_Usuario.h"

#include "account/IniFile.h"
#include "base/Failure.h"
#include "net/Session.h"
#include "net/TextCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString section = QStringLiteral("Geral");
const QByteArray scrambleKey = "!*73q8Wer5t06%&*2914zX3cV7bNmLkJhG8fD-s2ApOiUyT+rE51=9w!?()~Q";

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

// The characters of text Windows-1252 has no byte for, each once, in the order they come; a character
// beyond the first 65536 stays whole.
QString outsideCp1252(const QString &text)
{
    QString found;
    for (qsizetype i = 0; i < text.size();) {
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const QString character = text.mid(i, pair ? 2 : 1);
        if (!quivel::text::fitsCp1252(character) && !found.contains(character))
            found += character;
        i += character.size();
    }
    return found;
}

// The file holds the password, only scrambled: anyone who can read it can sign in as the station. It is
// made its owner's alone at every save with a password, whatever its mode was, since a copy or an
// administrator may have opened it. Its folder loses group write and all access of others, so nobody
// else finds the profile or plants files in it; the group keeps reading it, for the monitoring user
// reads the run records beside cfg.ini (the file itself it cannot read). Nothing is ever opened wider
// than it was. A file system without POSIX modes, or a folder of someone else's, refuses the change;
// the values are saved all the same, for refusing the save there would leave the station unable to sign
// in and protect nothing.
void keepToTheOwner([[maybe_unused]] const QString &iniPath)
{
#ifdef Q_OS_UNIX
    const QString folder = QFileInfo(iniPath).absolutePath();
    constexpr auto othersOrGroupWrite =
        QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions folderMode = QFileInfo(folder).permissions();
    if (folderMode & othersOrGroupWrite)
        QFile::setPermissions(folder, folderMode & ~othersOrGroupWrite);
    if (QFileInfo::exists(iniPath))
        QFile::setPermissions(iniPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

} // namespace

TUsuario::TUsuario(QString iniPath) : sEnderecoIni(std::move(iniPath)) {}

QByteArray TUsuario::EmbaralharSenha(const QByteArray &data)
{
    QByteArray out = data;
    const qsizetype keySize = scrambleKey.size();
    for (qsizetype i = 1; i <= out.size(); ++i)
        out[i - 1] = char(~scrambleKey.at(i % keySize) ^ out.at(i - 1));
    return out;
}

// The names and the city come from the service and are only shown: one cfg.ini cannot carry is kept with
// "?" for the characters it lacks, for refusing it would lock the station out for how the service spells
// its city, and the user could not mend it.
const std::array<TUsuario::Field, 13> TUsuario::fields{{
    {"Nome", &TUsuario::FNome, nullptr},
    {"Sobrenome", &TUsuario::FSobrenome, nullptr},
    {"Email", &TUsuario::FEmail,
     QT_TRANSLATE_NOOP("Profile", "The e-mail %1 cannot be saved in cfg.ini: it holds characters outside "
                                  "Windows-1252 (%2).")},
    {"Cidade", &TUsuario::FCidade, nullptr},
    {"Data", &TUsuario::FUltimaData,
     QT_TRANSLATE_NOOP("Profile", "The time of the last synchronisation %1 cannot be saved in cfg.ini: it "
                                  "holds characters outside Windows-1252 (%2).")},
    {"Hora", &TUsuario::FHora,
     QT_TRANSLATE_NOOP("Profile", "The daily time %1 cannot be saved in cfg.ini: it holds characters "
                                  "outside Windows-1252 (%2).")},
    {"Pasta", &TUsuario::FPasta,
     QT_TRANSLATE_NOOP("Profile", "The folder %1 cannot be saved in cfg.ini: it holds characters outside "
                                  "Windows-1252 (%2).")},
    // The password is never shown: its message names neither it nor its characters.
    {"ID", &TUsuario::FSenha,
     QT_TRANSLATE_NOOP("Profile", "The password cannot be saved in cfg.ini: it holds characters outside "
                                  "Windows-1252."),
     false, true},
    // Written as 0 or 1 here; a file edited by hand may say otherwise.
    {"ManterAnterior", &TUsuario::FManterAnterior, nullptr, true},
    {"Proxy", &TUsuario::FProxy,
     QT_TRANSLATE_NOOP("Profile", "The proxy %1 cannot be saved in cfg.ini: it holds characters outside "
                                  "Windows-1252 (%2)."),
     true},
    {"ProxyUsuario", &TUsuario::FProxyUsuario,
     QT_TRANSLATE_NOOP("Profile", "The proxy's user name %1 cannot be saved in cfg.ini: it holds characters "
                                  "outside Windows-1252 (%2)."),
     true},
    // Scrambled like ID, so that it is not read at a glance over the operator's shoulder; like ID, that is
    // no encryption, and the file is kept to its owner on POSIX.
    {"ProxySenha", &TUsuario::FProxySenha,
     QT_TRANSLATE_NOOP("Profile",
                       "The proxy's password cannot be saved in cfg.ini: it holds characters outside "
                       "Windows-1252."),
     true, true},
    // Written as digits here; a file edited by hand may say anything, which reads as no cap.
    {"LimiteKbps", &TUsuario::FLimiteKbps, nullptr, true},
}};

QString TUsuario::scrambled(const QString &value)
{
    return quivel::text::fromCp1252(EmbaralharSenha(quivel::text::toCp1252(value)));
}

void TUsuario::setProxy(const QString &v)
{
    using Mode = quivel::http::ProxyChoice::Mode;
    // The system's proxy chosen again is no change: a file without the key keeps saying it by its absence.
    if (quivel::http::ProxyChoice::fromText(FProxy).mode == Mode::System &&
        quivel::http::ProxyChoice::fromText(v).mode == Mode::System)
        return;
    FProxy = v;
    applyProxy();
}

void TUsuario::setProxyUsuario(const QString &v)
{
    FProxyUsuario = v;
    applyProxy();
}

void TUsuario::setProxySenha(const QString &v)
{
    FProxySenha = v;
    applyProxy();
}

void TUsuario::applyProxy()
{
    m_service.session().setProxy(quivel::http::ProxyChoice::fromText(FProxy, FProxyUsuario, FProxySenha));
}

bool TUsuario::ManterAnterior() const
{
    // As the Windows profile functions read a number: what does not read as one is the default, off.
    bool isNumber = false;
    const int value = FManterAnterior.toInt(&isNumber);
    return isNumber && value != 0;
}

void TUsuario::setManterAnterior(bool on)
{
    if (ManterAnterior() != on)
        FManterAnterior = on ? QStringLiteral("1") : QStringLiteral("0");
}

std::optional<qint64> TUsuario::limiteFromText(const QString &text)
{
    // Digits only: a sign, a unit or a fraction is a mistake to show as one, not a cap to guess at.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const qint64 value = text.toLongLong();
    if (value > maiorLimiteKbps)
        return std::nullopt;
    return value;
}

qint64 TUsuario::LimiteKbps() const
{
    return limiteFromText(FLimiteKbps).value_or(0);
}

void TUsuario::setLimiteKbps(qint64 kbitPerSecond)
{
    const qint64 cap = qBound<qint64>(0, kbitPerSecond, maiorLimiteKbps);
    if (LimiteKbps() == cap)
        return;
    // No cap is the empty text: a file that never had the key does not get one for it.
    FLimiteKbps = cap == 0 ? QString() : QString::number(cap);
}

const TUsuario::Field &TUsuario::fieldOf(QString TUsuario::*value)
{
    for (const Field &field : fields)
        if (field.value == value)
            return field;
    Q_UNREACHABLE();
}

void TUsuario::refuseIfNotCarried(const quivel::IniFile &ini, const Field &field, const QString &value)
{
    if (!field.notCarried)
        return;
    if (!field.scrambled) {
        if (!ini.carries(value))
            throw quivel::Failure(
                QCoreApplication::translate("Profile", field.notCarried)
                    .arg(field.value == &TUsuario::FPasta ? QDir::toNativeSeparators(value) : value,
                         outsideCp1252(value)));
        return;
    }
    // The password is scrambled byte by byte in Windows-1252, whatever the file's own encoding: a
    // character without a byte there would come back as another, and every sign-in would be refused.
    if (!quivel::text::fitsCp1252(value))
        throw quivel::Failure(QCoreApplication::translate("Profile", field.notCarried));
    // Scrambled, some passwords give a line break or NUL, which would cut the line: stored, they would
    // read back as another password.
    const QString id = scrambled(value);
    if (!carriable(id) || quivel::IniFile::valueAsRead(stored(id)) != id)
        throw quivel::Failure(
            field.value == &TUsuario::FSenha
                ? QCoreApplication::translate(
                      "Profile",
                      "The password cannot be saved in cfg.ini: scrambled as the file keeps it, it "
                      "gives a line break or NUL, which would cut its line. Choose another password.")
                : QCoreApplication::translate(
                      "Profile",
                      "The proxy's password cannot be saved in cfg.ini: scrambled as the file keeps "
                      "it, it gives a line break or NUL, which would cut its line."));
}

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
        else if (field.scrambled)
            saved[i] = scrambled(value.value_or(QString()));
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
    applyProxy();
    // A run pins the cap it starts with (RunSnapshot); this one serves the requests outside runs.
    m_service.session().setRateCap(LimiteKbps());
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
    applyProxy();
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
    if (!field.scrambled)
        return stored(this->*field.value);
    return stored(scrambled(this->*field.value));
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
        // A key written only when set is written again when emptied, once the file has it.
        const bool wanted = field.onlyWhenSet
                                ? changed && (!(this->*field.value).isEmpty() || ini.value(section, key))
                                : changed || !ini.value(section, key);
        if (wanted) {
            // Every key is looked at before the first is written: a value stored mangled would be taken
            // for the user's own at the next start (a folder that "no longer exists", a refused password).
            refuseIfNotCarried(ini, field, this->*field.value);
            keys.append({key, storedForm(field)});
        }
    }
    // Before the write, which keeps the file's modes: the new password never lands in an open file.
    if (!FSenha.isEmpty() || !FProxySenha.isEmpty())
        keepToTheOwner(sEnderecoIni);
    if (!keys.isEmpty())
        ini.writeStrings(section, keys);
    m_onFile = values();
}

bool TUsuario::Login(const QString &pEmail, const QString &pSenha)
{
    if (QFileInfo::exists(sEnderecoIni) && pEmail.isEmpty())
        return signInFromSavedProfile();
    // The service is not asked for an account this cfg.ini could not hold: the sign-in would succeed and
    // its save fail.
    const quivel::IniFile ini(sEnderecoIni);
    refuseIfNotCarried(ini, fieldOf(&TUsuario::FEmail), pEmail);
    refuseIfNotCarried(ini, fieldOf(&TUsuario::FSenha), pSenha);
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

QStringList TUsuario::getAudios(const quivel::FormatSettings &format)
{
    fillEmptyStamp();
    return m_service.listAudios(FEmail, FSenha, format.serviceStamp(FUltimaData)).names;
}
