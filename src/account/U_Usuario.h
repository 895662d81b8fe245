#pragma once

#include "account/ServiceClient.h"
#include "base/FormatSettings.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace quivel {
class IniFile;
}

// The subscriber's profile, persisted in cfg.ini. Each program's main owns the process's one profile, over
// the cfg.ini that profileIniPath chooses (see ProfileLocation.h), and hands it by reference to whatever
// serves it. Its sign-in and its list of new audio files go through its service client, which knows where
// the service is. Failures are thrown as quivel::Failure (requests as quivel::http::HttpFailure).
class TUsuario {
public:
    // A profile over the given cfg.ini; constructing it neither reads nor writes the file.
    explicit TUsuario(QString iniPath);

    QString Nome() const { return FNome; }
    void setNome(const QString &v) { FNome = v; }
    QString Sobrenome() const { return FSobrenome; }
    void setSobrenome(const QString &v) { FSobrenome = v; }
    QString Email() const { return FEmail; }
    void setEmail(const QString &v) { FEmail = v; }
    QString Cidade() const { return FCidade; }
    void setCidade(const QString &v) { FCidade = v; }
    QString Senha() const { return FSenha; }
    void setSenha(const QString &v) { FSenha = v; }
    QString UltimaData() const { return FUltimaData; }
    void setUltimaData(const QString &v) { FUltimaData = v; }
    QString Hora() const { return FHora; }
    void setHora(const QString &v) { FHora = v; }
    QString Pasta() const { return FPasta; }
    void setPasta(const QString &v) { FPasta = v; }
    // Whether the day change keeps the other day's DORVENTILA.MP3 on air until the new day's first file
    // is published, and purges the other days' audio only then. Off unless cfg.ini says a number other
    // than 0, as an old file without the key does.
    bool ManterAnterior() const;
    // Changes the text only when the choice changes, so an unchanged choice is never written back.
    void setManterAnterior(bool on);

    // The proxy the service is reached through: "sistema" (the system's, also when cfg.ini has no Proxy),
    // "nenhum", or "host:port"; and the user name and password a proxy asking for them gets. Each setter
    // hands the choice to the service's session at once, as loading the profile does.
    QString Proxy() const { return FProxy; }
    void setProxy(const QString &v);
    QString ProxyUsuario() const { return FProxyUsuario; }
    void setProxyUsuario(const QString &v);
    QString ProxySenha() const { return FProxySenha; }
    void setProxySenha(const QString &v);

    // The most the downloads may take of the station's line, in kbit/s; 0 for no cap (also when cfg.ini
    // has no LimiteKbps, or one that does not read as a cap). The session gets it when the profile is
    // loaded and when a run starts (RunSnapshot), never in the middle of a run.
    qint64 LimiteKbps() const;
    // Changes the text only when the cap changes, so an unchanged cap is never written back.
    void setLimiteKbps(qint64 kbitPerSecond);
    // The largest cap: more than any station's line, and far from where a count of bytes a second would
    // overflow.
    static constexpr qint64 maiorLimiteKbps = 10'000'000;
    // The cap a text gives: a whole number of kbit/s from 0 (no cap) to maiorLimiteKbps, in ASCII digits
    // and nothing else; nothing for any other text (an empty one too).
    static std::optional<qint64> limiteFromText(const QString &text);

    const QString &enderecoIni() const { return sEnderecoIni; }

    // Writes the keys of [Geral] changed since this profile last read or wrote cfg.ini, and any of the
    // eight the file lacks (a new file gets all eight, in order): what another program saved meanwhile in
    // the other keys stands. ManterAnterior, which older files lack, is written only once it was set here
    // and differs from the file's, so a save adds nothing to a file that never had it; so are Proxy,
    // ProxyUsuario, ProxySenha (scrambled as ID is) and LimiteKbps. A value the user gave
    // that the file cannot carry as it is (a text outside Windows-1252 in an 8-bit file, a password whose
    // scrambled form would not read back) fails the save, naming the value, before anything is written; the
    // service's names are kept with "?" instead. Throws "Unable to write to <path>" when the write fails. On
    // POSIX a save that holds a password makes the file its owner's alone (0600) and closes its folder to
    // others.
    void SalvarArquivoIni();
    // Takes up what another program (the companion, the application) saved in cfg.ini since this profile
    // last read or wrote it; a value changed here and not saved yet is kept. Nothing changes while there
    // is no readable cfg.ini.
    void reloadSaved();
    // The stamp a list request sends for an empty one ("01/01/2000"), kept in the profile.
    void fillEmptyStamp();
    // Signs in with the given e-mail and password. An empty e-mail while cfg.ini exists means the saved
    // profile, as the login window has always done; other callers say so with signInFromSavedProfile.
    // True when the account is active. Saves the profile whenever the answer could be read. An e-mail or
    // password cfg.ini could not carry fails, as SalvarArquivoIni would, before the service is asked.
    bool Login(const QString &pEmail, const QString &pSenha);
    // Signs in with the e-mail and password saved in cfg.ini, loading the whole profile from it first;
    // without a cfg.ini, with what the profile holds (nothing, on a new installation).
    bool signInFromSavedProfile();
    // The names of the audio files the server lists as new since UltimaData, read in format (the regional
    // settings it was saved with) and sent day first with a 24-hour time whatever they are.
    QStringList getAudios(const quivel::FormatSettings &format = quivel::FormatSettings::fromSystem());
    // Loads the saved profile as the silent sign-in does, without signing in. False when there is no
    // cfg.ini (the profile is then left as it was).
    bool carregarPerfil();

    // Where the service is, when today is, and how long to wait: injected by tests and the companion.
    quivel::ServiceClient &service() { return m_service; }
    const quivel::ServiceClient &service() const { return m_service; }

private:
    // The keys of [Geral] in the order a new cfg.ini gets them, and the field each one holds; ID and
    // ProxySenha hold their passwords scrambled. The eight first ones every file gets; the later ones only
    // when set.
    struct Field {
        const char *key;
        QString TUsuario::*value;
        // The failure of a value outside Windows-1252 (%1 the value, %2 why); none for the service's names,
        // which are kept with "?" instead.
        const char *notCarried;
        // Written only when set here: absent, the key reads as the empty text, its default.
        bool onlyWhenSet = false;
        // Kept scrambled with EmbaralharSenha, as the password is.
        bool scrambled = false;
    };
    static const std::array<Field, 13> fields;
    using Values = std::array<QString, 13>;
    // Every field as cfg.ini holds it now, with the defaults of a missing key; nothing when it cannot be
    // read.
    std::optional<Values> readSaved() const;
    Values values() const;
    QString storedForm(const Field &field) const;
    static const Field &fieldOf(QString TUsuario::*value);
    // Throws the failure that names the value and says why, when ini cannot carry value in field's key.
    static void refuseIfNotCarried(const quivel::IniFile &ini, const Field &field, const QString &value);

    void carregar(); // loads the keys of [Geral] from cfg.ini
    bool signIn();   // the sign-in request with FEmail and FSenha
    static QByteArray EmbaralharSenha(const QByteArray &data);
    static QString scrambled(const QString &value);
    // Hands the proxy fields to the service's session.
    void applyProxy();

    QString sEnderecoIni;
    QString FNome, FSobrenome, FEmail, FCidade, FSenha, FUltimaData, FHora, FPasta;
    QString FManterAnterior; // the text of cfg.ini's ManterAnterior; empty when the file has none
    QString FProxy, FProxyUsuario, FProxySenha; // empty when the file has none: the system's proxy
    QString FLimiteKbps; // the text of cfg.ini's LimiteKbps; empty when the file has none: no cap
    // What cfg.ini held when this profile last read or wrote it; nothing before it did either.
    std::optional<Values> m_onFile;

    quivel::ServiceClient m_service;
};
