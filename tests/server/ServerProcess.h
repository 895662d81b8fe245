#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

// A quivel-server started for a test on a free loopback port.
class ServerProcess {
public:
    ~ServerProcess();

    // Starts the server with these accounts file and audio folder; false when it did not come up.
    bool start(const QString &accountsFile, const QString &audioDir, const QStringList &extraArguments = {});
    QUrl baseUrl() const { return m_baseUrl; }
    quint16 port() const { return quint16(m_baseUrl.port()); }
    // Everything the server wrote on stdout so far (the event loop is run briefly to collect it).
    QByteArray output();
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
    QUrl m_baseUrl;
};

// One answer as seen on the wire.
struct RawAnswer {
    int status = 0;
    QByteArray head;
    QByteArray body;
    QByteArray header(const QByteArray &name) const;
};

// Sends bytes exactly as given (no URL normalisation) and reads until the server closes the connection.
QByteArray exchangeRaw(quint16 port, const QByteArray &request, int timeoutMs = 5000);
// Splits a byte stream holding one or more answers with Content-Length.
QList<RawAnswer> splitAnswers(QByteArray stream);
// A GET of target with "Connection: close".
RawAnswer getRaw(quint16 port, const QByteArray &target);
