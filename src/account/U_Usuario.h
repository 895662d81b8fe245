#pragma once

#include "account/DefaultServer.h"
#include "net/WaitingGet.h"
#include "sync/FormatSettings.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// The subscriber's profile, shared by the whole process, persisted in cfg.ini (see ProfileLocation.h).
// It also makes the two requests of the service: the sign-in and the list of new audio files.
// Failures are thrown as quivel::Failure (requests as quivel::http::HttpFailure).
class TUsuario {
public:
    // The process's profile, created on first use over the cfg.ini that profileIniPath chooses.
    static TUsuario *getInstance();
    // For tests and the headless companion only: the cfg.ini of the profile getInstance will create.
    // Has no effect once the profile exists.
    static void setInstanceIniPath(const QString &path);

    // A profile of its own over the given cfg.ini; the application uses getInstance.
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

    const QString &enderecoIni() const { return sEnderecoIni; }

    // Writes the eight keys of [Geral], in order. Throws "Unable to write to <path>".
    void SalvarArquivoIni();
    // Signs in; with an empty e-mail and an existing cfg.ini, from the saved profile. True when the
    // account is active. Saves the profile whenever the answer could be read.
    bool Login(const QString &pEmail, const QString &pSenha);
    // The names of the audio files the server lists as new since UltimaData, which goes to the server
    // day first with a 24-hour time whatever the regional settings.
    QStringList getAudios();
    // Loads the saved profile as the silent sign-in does, without signing in. False when there is no
    // cfg.ini (the profile is then left as it was).
    bool carregarPerfil();

    // Where the service is, when today is, and how long to wait: injected by tests and the companion.
    const QUrl &servidor() const { return m_servidor; }
    void setServidor(const QUrl &base) { m_servidor = base; }
    void setHoje(std::function<QDate()> today) { m_hoje = std::move(today); }
    // The regional settings UltimaData and Hora are written with.
    void setFormatSettings(const quivel::FormatSettings &format) { m_format = format; }
    const quivel::http::Timeouts &timeouts() const { return m_timeouts; }
    void setTimeouts(const quivel::http::Timeouts &t) { m_timeouts = t; }

    // The address of one audio file: the server's "/Audios/" followed by the name as one path segment.
    QUrl urlAudio(const QString &nome) const;

private:
    void carregar(); // loads the eight keys from cfg.ini
    QString getCodigoDia() const;
    static QByteArray EmbaralharSenha(const QByteArray &data);

    QString sEnderecoIni;
    QString FNome, FSobrenome, FEmail, FCidade, FSenha, FUltimaData, FHora, FPasta;

    QUrl m_servidor{quivel::defaultServerUrl()};
    std::function<QDate()> m_hoje = [] { return QDate::currentDate(); };
    quivel::FormatSettings m_format = quivel::FormatSettings::fromSystem();
    quivel::http::Timeouts m_timeouts;
};
