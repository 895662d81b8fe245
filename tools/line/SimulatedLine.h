#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace quivel::line {

// What a station's line is like: far from the service, and narrow, one rate per direction for all of the
// station's connections together. Rates are in kbit/s of 1000 bits.
struct LineSettings {
    std::chrono::milliseconds roundTrip{80}; // half of it each way
    qint64 downKbps = 40000;                 // towards the client
    qint64 upKbps = 10000;                   // towards the server
};

// A station's line in user space, for tests and benchmarks on machines whose kernel cannot delay or shape
// traffic (no netem). It listens on a port and forwards every connection it accepts to one upstream
// server: each byte waits for its turn at the direction's rate, which all connections share, then takes
// half the round trip to arrive, released in small slices every few milliseconds rather than in bursts.
// A new connection carries the client's first bytes only after a round trip, as a TCP handshake would.
//
// Like a real line it holds little: a router's queue ahead of the rate and what is on the way; while
// that is full it reads nothing more from the sender, and it writes to a receiver only as fast as the
// receiver reads, its own sockets having small kernel buffers. So a client that reads slowly slows the
// server down instead of making bytes pile up inside the line.
//
// It does not model TCP's own behaviour over a long path (slow start, a window smaller than the
// bandwidth-delay product): each end's TCP talks to the line over loopback. Nor does it lose packets:
// a line that stops holds what is on the way and goes on with it.
class SimulatedLine : public QObject {
    Q_OBJECT
public:
    SimulatedLine(const QString &upstreamHost, quint16 upstreamPort, const LineSettings &settings = {},
                  QObject *parent = nullptr);
    ~SimulatedLine() override;

    // Port 0: any free one (see port()). Delivery windows count from here.
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    QString errorString() const;

    void setDownRate(qint64 kbps);
    void setUpRate(qint64 kbps);
    qint64 downRate() const;
    qint64 upRate() const;

    // No byte moves either way, for duration or until resume(); connections stay open, what is on the
    // way waits, and new connections wait for their handshake. Then the line goes on where it stopped.
    void pauseFor(std::chrono::milliseconds duration);
    void silence();
    void resume();
    bool isHeld() const { return m_held; }

    qint64 deliveredDown() const;                    // bytes written to clients so far
    qint64 deliveredUp() const;                      // bytes written to the upstream server so far
    int connectionCount() const { return m_lastId; } // accepted so far

    // The length of the windows windowMeasured reports (2 s unless told); set it before listen().
    void setWindow(std::chrono::milliseconds length);

signals:
    void connectionOpened(int id);
    // The client closed its end of connection id before the line closed it: it is done with it, or gave up.
    void clientLeft(int id);
    // Both ends of connection id are closed and the line holds nothing of it any more.
    void connectionFinished(int id);
    void heldChanged(bool held);
    // Bytes written to clients during the window [startMs, startMs + window length) since listen(),
    // reported in order once each window is over, the empty ones too.
    void windowMeasured(qint64 startMs, qint64 bytes);

private:
    struct Slice;
    struct Flow;
    struct Connection;
    struct Direction;

    void accept();
    void socketClosed(Connection &connection, QTcpSocket *socket);
    void tick();
    void ensureTicking();
    void refill(Direction &direction, qint64 now);
    void takeIn(Direction &direction, Flow Connection::*flow, qint64 now);
    void pass(Direction &direction, Flow Connection::*flow, qint64 now);
    void deliver(Direction &direction, Flow Connection::*flow, qint64 now);
    void removeFinished();
    void countDown(qint64 bytes);
    void closeWindows();
    qint64 wallNow() const;
    qint64 lineNow() const; // microseconds of the line's own clock, which stands still while it is held
    qint64 oneWay() const;  // microseconds

    const QString m_upstreamHost;
    const quint16 m_upstreamPort;
    const std::chrono::milliseconds m_roundTrip;
    std::unique_ptr<QTcpServer> m_server;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::unique_ptr<Direction> m_down, m_up;
    int m_lastId = 0;

    QElapsedTimer m_clock;
    bool m_held = false;
    qint64 m_heldSince = 0; // wall microseconds
    qint64 m_heldTotal = 0; // microseconds the line stood still so far
    QTimer m_tick;
    QTimer m_resume;

    qint64 m_windowUs = 2'000'000;
    qint64 m_windowOrigin = 0;    // wall microseconds at listen()
    qint64 m_firstOpenWindow = 0; // index of m_windowBytes.front()
    std::deque<qint64> m_windowBytes;
    QTimer m_windowTimer;
};

} // namespace quivel::line
