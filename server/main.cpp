// quivel-server: the reference service for demos and end-to-end tests.
#include "console/LineEnds.h"
#include "server/AudioService.h"
#include "server/HttpServer.h"
#include "server/QuitOnSignal.h"
#include "server/RequestLog.h"
#include "server/TlsFiles.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <cstdio>

using namespace quivel::server;

namespace {

// The address and port the server listens on; port 0 leaves the choice of port to the system.
struct ListenAddress {
    QHostAddress address;
    quint16 port = 0;
};

std::optional<ListenAddress> parseListen(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0)
        return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    ListenAddress result;
    if (!ok || port > 65535 || !result.address.setAddress(host.isEmpty() ? QStringLiteral("0.0.0.0") : host))
        return std::nullopt;
    result.port = quint16(port);
    return result;
}

// Flushes after every write, so each log line reaches a pipe or a file at once rather than when
// the buffer fills.
void writeOut(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// Prints the message to stderr and returns exit status 2, which main returns for every setup
// error.
int fail(const QString &message)
{
    std::fprintf(stderr, "quivel-server: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    quivel::keepLineEndsAsWritten();
    QCoreApplication::setApplicationName(QStringLiteral("quivel-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reference service of QUIVEL PR: sign-in, list of new "
                                                    "audio files and the audio files themselves."));
    parser.addHelpOption();
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("Address and port to listen on (port 0: any free)."),
                                          QStringLiteral("ADDR:PORT"), QStringLiteral("127.0.0.1:8080"));
    const QCommandLineOption accountsOption(
        QStringLiteral("accounts"),
        QStringLiteral("JSON array of accounts: email, password, nome, sobrenome, cidade, ativo."),
        QStringLiteral("FILE"));
    const QCommandLineOption audioOption(
        QStringLiteral("audio"), QStringLiteral("Folder of the published MP3 files."), QStringLiteral("DIR"));
    const QCommandLineOption anyDayOption(
        QStringLiteral("any-day-code"),
        QStringLiteral("Accept any day code d (by default only yesterday's, today's and tomorrow's)."));
    const QCommandLineOption tlsCertOption(
        QStringLiteral("tls-cert"),
        QStringLiteral("Serve HTTPS with this PEM certificate (then its intermediate certificates)."),
        QStringLiteral("FILE"));
    const QCommandLineOption tlsKeyOption(QStringLiteral("tls-key"),
                                          QStringLiteral("The PEM private key of --tls-cert (unencrypted)."),
                                          QStringLiteral("FILE"));
    parser.addOptions({listenOption, accountsOption, audioOption, anyDayOption, tlsCertOption, tlsKeyOption});
    // process() handles --help and unknown options itself, ending the program.
    parser.process(app);

    // Setup is checked in order, and each failure ends with status 2 before any socket is opened.
    if (!parser.isSet(accountsOption) || !parser.isSet(audioOption))
        return fail(QStringLiteral("--accounts and --audio are required (see --help)"));
    const std::optional<ListenAddress> listen = parseListen(parser.value(listenOption));
    if (!listen)
        return fail(QStringLiteral("--listen wants ADDR:PORT, not %1").arg(parser.value(listenOption)));
    QString error;
    std::optional<Accounts> accounts = Accounts::load(parser.value(accountsOption), &error);
    if (!accounts)
        return fail(error);
    const QString audioDir = parser.value(audioOption);
    if (!QDir(audioDir).exists())
        return fail(QStringLiteral("the audio folder %1 does not exist").arg(audioDir));

    // A certificate without its key, or a key without its certificate, is refused rather than
    // falling back to plain HTTP.
    if (parser.isSet(tlsCertOption) != parser.isSet(tlsKeyOption))
        return fail(QStringLiteral("--tls-cert and --tls-key go together"));
    std::optional<QSslConfiguration> tls;
    if (parser.isSet(tlsCertOption)) {
        tls = loadTlsFiles(parser.value(tlsCertOption), parser.value(tlsKeyOption), &error);
        if (!tls)
            return fail(error);
    }

    // The audio folder is made absolute before the service gets it.
    AudioService service(std::move(*accounts), AudioFolder(QDir(audioDir).absolutePath()));
    // Day codes other than yesterday's, today's and tomorrow's are refused unless --any-day-code
    // is set.
    service.setCheckDayCode(!parser.isSet(anyDayOption));
    // The handler holds service by reference, so service must outlive server; both live until main
    // returns. Each finished exchange is logged to stdout with the current local time.
    HttpServer server(
        [&service](const HttpRequest &request) { return service.handle(request); },
        [](const ExchangeRecord &record) { writeOut(logLine(QDateTime::currentDateTime(), record)); });
    // Without this call the server stays on plain HTTP.
    if (tls)
        server.useTls(*tls);
    if (!server.listen(listen->address, listen->port))
        return fail(
            QStringLiteral("cannot listen on %1: %2").arg(parser.value(listenOption), server.errorString()));

    const QString host = server.address().protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + server.address().toString() + u']'
                             : server.address().toString();
    // The port goes in a second arg() call, which fills the %3 that the first call leaves.
    writeOut(QStringLiteral("listening on %1://%2:%3\n")
                 .arg(server.usesTls() ? QStringLiteral("https") : QStringLiteral("http"), host)
                 .arg(server.port())
                 .toUtf8());

    // Signal handling is installed only once listening has succeeded; app.exec() then runs until a
    // stop request quits the loop, and its result becomes the exit status.
    quitOnTerminationSignals();
    return app.exec();
}
