// quivel-line: a station's line between a client and a server on this machine, for benchmarks.
#include "line/SimulatedLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <optional>

using quivel::line::LineSettings;
using quivel::line::SimulatedLine;

namespace {

struct HostPort {
    QString host;
    quint16 port = 0;
};

// Splits at the last colon so that a bracketed IPv6 address works: "[::1]:8080" gives host "::1"
// and port 8080. Port 0 passes here, and each caller decides whether it allows it.
std::optional<HostPort> parseHostPort(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    // -1 means there is no colon, and 0 means the host before it is empty; both are rejected.
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    // toUInt fails on empty text, so "host:" is rejected, and so is anything after the port
    // number.
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535)
        return std::nullopt;
    return HostPort{host, quint16(port)};
}

// Accepts only a whole number no smaller than least: with least 1, "0", "1.5" and "12ms" all come
// back empty.
std::optional<qint64> parseCount(const QString &text, qint64 least)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < least)
        return std::nullopt;
    return value;
}

// Flushes each line so that a process reading stdout through a pipe sees the port and the pause
// messages at once, not when a buffer fills.
void writeOut(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Every bad option or failed setup makes main return exit status 2.
int fail(const QString &message)
{
    std::fprintf(stderr, "quivel-line: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quivel-line"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A station's line in user space: forwards every connection to UPSTREAM with a delay each way and one "
        "rate per direction shared by all connections. Prints the port it listens on as its first line."));
    parser.addHelpOption();
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("Address and port to listen on (port 0: any free)."),
                                          QStringLiteral("ADDR:PORT"), QStringLiteral("127.0.0.1:0"));
    const QCommandLineOption upstreamOption(QStringLiteral("upstream"),
                                            QStringLiteral("The server every connection goes on to."),
                                            QStringLiteral("HOST:PORT"));
    const QCommandLineOption rttOption(QStringLiteral("rtt-ms"),
                                       QStringLiteral("Round trip in milliseconds, half each way."),
                                       QStringLiteral("MS"), QStringLiteral("80"));
    const QCommandLineOption downOption(QStringLiteral("down-kbps"),
                                        QStringLiteral("Rate towards the clients, kbit/s."),
                                        QStringLiteral("KBPS"), QStringLiteral("40000"));
    const QCommandLineOption upOption(QStringLiteral("up-kbps"),
                                      QStringLiteral("Rate towards the server, kbit/s."),
                                      QStringLiteral("KBPS"), QStringLiteral("10000"));
    const QCommandLineOption windowsOption(
        QStringLiteral("windows-file"),
        QStringLiteral("Appends \"seconds_from_start bytes\" for every window of bytes delivered to the "
                       "clients, from the first window that holds any; seconds count from the start."),
        QStringLiteral("FILE"));
    const QCommandLineOption windowOption(QStringLiteral("window-ms"),
                                          QStringLiteral("Length of those windows in milliseconds."),
                                          QStringLiteral("MS"), QStringLiteral("2000"));
    const QCommandLineOption pauseAfterOption(
        QStringLiteral("pause-after-bytes"),
        QStringLiteral("Stops the line once, when this many bytes have been delivered to the clients."),
        QStringLiteral("BYTES"));
    const QCommandLineOption pauseOption(QStringLiteral("pause-ms"),
                                         QStringLiteral("How long that stop lasts, in milliseconds."),
                                         QStringLiteral("MS"), QStringLiteral("30000"));
    parser.addOptions({listenOption, upstreamOption, rttOption, downOption, upOption, windowsOption,
                       windowOption, pauseAfterOption, pauseOption});
    // process() handles --help itself and ends the program on an unknown option.
    parser.process(app);

    const std::optional<HostPort> listen = parseHostPort(parser.value(listenOption));
    QHostAddress listenAddress;
    if (!listen || !listenAddress.setAddress(listen->host))
        return fail(QStringLiteral("--listen wants ADDR:PORT, not %1").arg(parser.value(listenOption)));
    if (!parser.isSet(upstreamOption))
        return fail(QStringLiteral("--upstream HOST:PORT is required (see --help)"));
    const std::optional<HostPort> upstream = parseHostPort(parser.value(upstreamOption));
    // Port 0 means "any free port" only for --listen; the upstream has to name a real port.
    if (!upstream || upstream->port == 0)
        return fail(QStringLiteral("--upstream wants HOST:PORT, not %1").arg(parser.value(upstreamOption)));
    // A round trip of 0 is allowed, but rates and lengths must be at least 1. --pause-ms is
    // checked even when --pause-after-bytes is not set, because it always has a default.
    const std::optional<qint64> rtt = parseCount(parser.value(rttOption), 0);
    const std::optional<qint64> down = parseCount(parser.value(downOption), 1);
    const std::optional<qint64> up = parseCount(parser.value(upOption), 1);
    const std::optional<qint64> window = parseCount(parser.value(windowOption), 1);
    const std::optional<qint64> pause = parseCount(parser.value(pauseOption), 1);
    if (!rtt || !down || !up || !window || !pause)
        return fail(QStringLiteral("--rtt-ms, --down-kbps, --up-kbps, --window-ms and --pause-ms take "
                                   "whole numbers (rates and lengths above 0)"));
    std::optional<qint64> pauseAfter;
    if (parser.isSet(pauseAfterOption)) {
        // 0 is accepted: the watch below stops the line once the count is not below it, which 0
        // always satisfies.
        pauseAfter = parseCount(parser.value(pauseAfterOption), 0);
        if (!pauseAfter)
            return fail(QStringLiteral("--pause-after-bytes takes a whole number"));
    }

    LineSettings settings;
    settings.roundTrip = std::chrono::milliseconds(*rtt);
    settings.downKbps = *down;
    settings.upKbps = *up;
    SimulatedLine line(upstream->host, upstream->port, settings);
    // The window length has to be set before listen(), which comes later.
    line.setWindow(std::chrono::milliseconds(*window));

    QFile windows;
    if (parser.isSet(windowsOption)) {
        windows.setFileName(parser.value(windowsOption));
        if (!windows.open(QIODevice::WriteOnly | QIODevice::Append))
            return fail(QStringLiteral("cannot write %1: %2").arg(windows.fileName(), windows.errorString()));
        // started turns true at the first window with any bytes and stays true. Leading empty
        // windows are skipped, but later empty ones, such as during a pause, are still written.
        // With 2000 ms windows holding 0, 0, 5000 and 0 bytes, the file gets "4.000 5000" and
        // "6.000 0".
        bool started = false;
        QObject::connect(&line, &SimulatedLine::windowMeasured, &app,
                         [&windows, &started](qint64 startMs, qint64 bytes) {
                             started = started || bytes > 0;
                             if (!started)
                                 return;
                             // startMs is printed as seconds with three decimals, so 4000 becomes
                             // "4.000".
                             windows.write(QByteArray::number(double(startMs) / 1000.0, 'f', 3) + ' ' +
                                           QByteArray::number(bytes) + '\n');
                             // Flushed each time so the file can be read while the line runs.
                             windows.flush();
                         });
    }

    if (pauseAfter) {
        // Looked at every few milliseconds: the line delivers a few tens of kilobytes in between at most.
        QTimer *watch = new QTimer(&app);
        watch->setInterval(std::chrono::milliseconds(5));
        // The lambda holds line by reference, which stays valid because line lives in main until
        // app.exec() returns.
        QObject::connect(watch, &QTimer::timeout, &app, [&line, watch, after = *pauseAfter, ms = *pause] {
            if (line.deliveredDown() < after)
                return;
            // Stopping the watch first makes the pause happen only once, even though
            // deliveredDown() stays above the threshold afterwards.
            watch->stop();
            // The reported count can exceed the threshold by whatever was delivered since the
            // previous 5 ms check.
            writeOut(QStringLiteral("paused at %1 bytes for %2 ms").arg(line.deliveredDown()).arg(ms));
            line.pauseFor(std::chrono::milliseconds(ms));
        });
        // heldChanged(false) arrives when pauseFor's time runs out, and this prints the count at
        // which delivery goes on.
        QObject::connect(&line, &SimulatedLine::heldChanged, &app, [&line](bool held) {
            if (!held)
                writeOut(QStringLiteral("resumed at %1 bytes").arg(line.deliveredDown()));
        });
        watch->start();
    }

    // Signals are connected before listen() so that no window is missed, since windows count from
    // this call.
    if (!line.listen(listenAddress, listen->port))
        return fail(
            QStringLiteral("cannot listen on %1: %2").arg(parser.value(listenOption), line.errorString()));
    // Printed as the first line of stdout, this is the port actually bound, so a caller that asked
    // for port 0 can find it.
    writeOut(QString::number(line.port()));
    return app.exec();
}
