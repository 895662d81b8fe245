#include "line/SimulatedLine.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

namespace quivel::line {

namespace {

// The line wakes up this often to release what it owes: slices of a few kilobytes at 40 Mbit/s.
constexpr std::chrono::milliseconds tickInterval{2};
// The kernel buffers of the line's own sockets: small, so that what the line writes reaches the reader
// soon and a reader that stops soon stops the line.
constexpr int socketBuffer = 64 * 1024;
// What Qt reads ahead from a sender into a socket's buffer before it leaves the rest to the kernel.
constexpr qint64 readAhead = 64 * 1024;
// Qt's buffer of a socket the line writes to; beyond it, the line waits for the reader.
constexpr qint64 writeAhead = 32 * 1024;
// The router's queue ahead of the rate, as time at the rate, and at least a few packets.
constexpr qint64 routerQueueUs = 20'000;
constexpr qint64 minRouterQueue = 4 * 1500;
// What the rate may still owe after a late wake-up; more would come out as a burst.
constexpr qint64 burstUs = 20'000;
constexpr qint64 minBurst = 2 * 1500;

} // namespace

// Bytes past the rate on their way, arriving at due (line time); end: the sender's close, after them.
struct SimulatedLine::Slice {
    qint64 due = 0;
    QByteArray bytes;
    bool end = false;
};

// One direction of one connection.
struct SimulatedLine::Flow {
    QTcpSocket *from = nullptr;
    QTcpSocket *to = nullptr;
    QByteArray queue; // read from the sender, waiting for the rate
    std::deque<Slice> onTheWay;
    qint64 onTheWayBytes = 0;
    bool sourceClosed = false;
    bool endSent = false;         // the sender's close is on its way
    bool destinationGone = false; // whatever is sent this way is lost
    qint64 held() const { return queue.size() + onTheWayBytes; }
};

struct SimulatedLine::Connection {
    int id = 0;
    QTcpSocket *client = nullptr;
    QTcpSocket *upstream = nullptr;
    Flow down, up;
    qint64 openAt = 0;          // line time when the handshake's round trip is over
    bool closingClient = false; // the line closes the client's end (the server closed first)
    bool upstreamTried = false; // its connection was under way or made
    bool finished = false;
};

// One direction of the whole line: its rate, shared by every connection.
struct SimulatedLine::Direction {
    qint64 kbps = 0;
    double owed = 0; // bytes the rate lets through now
    qint64 lastRefill = 0;
    qint64 delivered = 0;
    size_t nextIntake = 0, nextPass = 0; // round-robin starting points
    double bytesPerUs() const { return double(kbps) * 1000.0 / 8.0 / 1e6; }
    qint64 routerQueue() const { return std::max(minRouterQueue, qint64(bytesPerUs() * routerQueueUs)); }
};

SimulatedLine::SimulatedLine(const QString &upstreamHost, quint16 upstreamPort, const LineSettings &settings,
                             QObject *parent)
    : QObject(parent), m_upstreamHost(upstreamHost), m_upstreamPort(upstreamPort),
      m_roundTrip(settings.roundTrip), m_server(std::make_unique<QTcpServer>()),
      m_down(std::make_unique<Direction>()), m_up(std::make_unique<Direction>())
{
    m_down->kbps = std::max<qint64>(1, settings.downKbps);
    m_up->kbps = std::max<qint64>(1, settings.upKbps);
    m_clock.start();
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(tickInterval);
    connect(&m_tick, &QTimer::timeout, this, &SimulatedLine::tick);
    m_resume.setSingleShot(true);
    m_resume.setTimerType(Qt::PreciseTimer); // a coarse one may end a stop of 30 s 1.5 s early
    connect(&m_resume, &QTimer::timeout, this, &SimulatedLine::resume);
    m_windowTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_windowTimer, &QTimer::timeout, this, &SimulatedLine::closeWindows);
    connect(m_server.get(), &QTcpServer::newConnection, this, &SimulatedLine::accept);
}

SimulatedLine::~SimulatedLine()
{
    m_server->close();
    for (const std::unique_ptr<Connection> &connection : m_connections) {
        for (QTcpSocket *socket : {connection->client, connection->upstream}) {
            socket->disconnect(this);
            socket->abort();
            delete socket;
        }
    }
}

bool SimulatedLine::listen(const QHostAddress &address, quint16 port)
{
    if (!m_server->listen(address, port))
        return false;
    m_windowOrigin = wallNow();
    m_windowTimer.start(std::chrono::milliseconds(std::max<qint64>(1, m_windowUs / 1000)));
    return true;
}

quint16 SimulatedLine::port() const
{
    return m_server->serverPort();
}

QString SimulatedLine::errorString() const
{
    return m_server->errorString();
}

void SimulatedLine::setDownRate(qint64 kbps)
{
    refill(*m_down, lineNow());
    m_down->kbps = std::max<qint64>(1, kbps);
}

void SimulatedLine::setUpRate(qint64 kbps)
{
    refill(*m_up, lineNow());
    m_up->kbps = std::max<qint64>(1, kbps);
}

qint64 SimulatedLine::downRate() const
{
    return m_down->kbps;
}

qint64 SimulatedLine::upRate() const
{
    return m_up->kbps;
}

void SimulatedLine::pauseFor(std::chrono::milliseconds duration)
{
    silence();
    m_resume.start(duration);
}

void SimulatedLine::silence()
{
    if (m_held)
        return;
    for (Direction *direction : {m_down.get(), m_up.get()})
        refill(*direction, lineNow());
    m_heldSince = wallNow();
    m_held = true;
    emit heldChanged(true);
}

void SimulatedLine::resume()
{
    m_resume.stop();
    if (!m_held)
        return;
    m_heldTotal += wallNow() - m_heldSince;
    m_held = false;
    emit heldChanged(false);
}

qint64 SimulatedLine::deliveredDown() const
{
    return m_down->delivered;
}

qint64 SimulatedLine::deliveredUp() const
{
    return m_up->delivered;
}

void SimulatedLine::setWindow(std::chrono::milliseconds length)
{
    m_windowUs = std::max<qint64>(1000, length.count() * 1000);
}

qint64 SimulatedLine::wallNow() const
{
    return m_clock.nsecsElapsed() / 1000;
}

qint64 SimulatedLine::lineNow() const
{
    return (m_held ? m_heldSince : wallNow()) - m_heldTotal;
}

qint64 SimulatedLine::oneWay() const
{
    return qint64(m_roundTrip.count()) * 1000 / 2;
}

void SimulatedLine::accept()
{
    while (QTcpSocket *client = m_server->nextPendingConnection()) {
        client->setParent(this);
        auto connection = std::make_unique<Connection>();
        Connection &c = *connection;
        c.id = ++m_lastId;
        c.client = client;
        c.upstream = new QTcpSocket(this);
        c.down.from = c.upstream;
        c.down.to = c.client;
        c.up.from = c.client;
        c.up.to = c.upstream;
        c.openAt = lineNow() + 2 * oneWay();
        for (QTcpSocket *socket : {c.client, c.upstream})
            socket->setReadBufferSize(readAhead);
        const auto tune = [](QTcpSocket *socket) {
            // Slices of a few hundred bytes go out at once, not when the kernel has gathered more.
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, socketBuffer);
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, socketBuffer);
        };
        tune(c.client);
        connect(c.upstream, &QTcpSocket::connected, this, [tune, socket = c.upstream] { tune(socket); });
        for (QTcpSocket *socket : {c.client, c.upstream})
            connect(socket, &QAbstractSocket::stateChanged, this,
                    [this, &c, socket](QAbstractSocket::SocketState state) {
                        if (state == QAbstractSocket::UnconnectedState)
                            socketClosed(c, socket);
                    });
        c.upstreamTried = true;
        c.upstream->connectToHost(m_upstreamHost, m_upstreamPort);
        m_connections.push_back(std::move(connection));
        ensureTicking();
        emit connectionOpened(c.id);
        // The client may have gone already; its close is seen like any other.
        if (client->state() == QAbstractSocket::UnconnectedState)
            socketClosed(c, client);
    }
}

// Only marks what the close means: the next tick, not this signal (which may come from inside the
// tick's own writes), changes what the flows hold.
void SimulatedLine::socketClosed(Connection &connection, QTcpSocket *socket)
{
    Flow &outOf = socket == connection.client ? connection.up : connection.down;
    Flow &into = socket == connection.client ? connection.down : connection.up;
    const bool first = !outOf.sourceClosed;
    outOf.sourceClosed = true;
    into.destinationGone = true;
    ensureTicking();
    if (first && socket == connection.client && !connection.closingClient)
        emit clientLeft(connection.id);
}

void SimulatedLine::ensureTicking()
{
    if (!m_tick.isActive())
        m_tick.start();
}

void SimulatedLine::tick()
{
    if (!m_held) {
        const qint64 now = lineNow();
        const std::pair<Direction *, Flow Connection::*> directions[] = {{m_down.get(), &Connection::down},
                                                                         {m_up.get(), &Connection::up}};
        for (const auto &[direction, flow] : directions) {
            refill(*direction, now);
            takeIn(*direction, flow, now);
            pass(*direction, flow, now);
            deliver(*direction, flow, now);
        }
    }
    removeFinished();
    if (m_connections.empty())
        m_tick.stop();
}

void SimulatedLine::refill(Direction &direction, qint64 now)
{
    const qint64 elapsed = std::max<qint64>(0, now - direction.lastRefill);
    direction.lastRefill = now;
    const double most = std::max(double(minBurst), direction.bytesPerUs() * burstUs);
    direction.owed = std::min(most, direction.owed + direction.bytesPerUs() * double(elapsed));
}

// Reads from the senders what the router's queue has room for, in turn, so that no connection takes all
// of it; a flow holds no more than its share of the line (what is on the way and the router's queue).
void SimulatedLine::takeIn(Direction &direction, Flow Connection::*flow, qint64 now)
{
    const size_t count = m_connections.size();
    if (count == 0)
        return;
    const qint64 routerQueue = direction.routerQueue();
    const qint64 capacity =
        qint64(direction.bytesPerUs() * double(m_roundTrip.count()) * 1000.0) + routerQueue;
    qint64 queued = 0;
    std::vector<Flow *> readers;
    for (size_t i = 0; i < count; ++i) {
        Connection &c = *m_connections[(direction.nextIntake + i) % count];
        Flow &f = c.*flow;
        queued += f.queue.size();
        if (f.from->bytesAvailable() <= 0)
            continue;
        if (f.destinationGone) {
            f.from->readAll(); // nobody is left to receive it
            continue;
        }
        // The client's bytes leave once its handshake has gone there and back.
        if (flow == &Connection::up && now < c.openAt)
            continue;
        readers.push_back(&f);
    }
    direction.nextIntake = (direction.nextIntake + 1) % count;
    qint64 room = routerQueue - queued;
    for (size_t i = 0; i < readers.size() && room > 0; ++i) {
        Flow &f = *readers[i];
        const qint64 share = std::max<qint64>(1, room / qint64(readers.size() - i));
        const qint64 take = std::min({f.from->bytesAvailable(), share, capacity - f.held()});
        if (take <= 0)
            continue;
        f.queue += f.from->read(take);
        room -= take;
    }
}

// The rate lets through what it owes, shared in turn among the flows with something queued; each slice
// arrives half a round trip later. A sender's close follows its last byte.
void SimulatedLine::pass(Direction &direction, Flow Connection::*flow, qint64 now)
{
    const size_t count = m_connections.size();
    if (count == 0)
        return;
    const qint64 due = now + oneWay();
    std::vector<Flow *> waiting;
    for (size_t i = 0; i < count; ++i) {
        Flow &f = (*m_connections[(direction.nextPass + i) % count]).*flow;
        if (f.destinationGone) {
            f.queue.clear();
            f.onTheWay.clear();
            f.onTheWayBytes = 0;
        } else if (!f.queue.isEmpty()) {
            waiting.push_back(&f);
        }
    }
    direction.nextPass = (direction.nextPass + 1) % count;
    while (direction.owed >= 1.0 && !waiting.empty()) {
        const qint64 share = std::max<qint64>(1, qint64(direction.owed) / qint64(waiting.size()));
        for (auto it = waiting.begin(); it != waiting.end() && direction.owed >= 1.0;) {
            Flow &f = **it;
            const qint64 n = std::min({share, f.queue.size(), qint64(direction.owed)});
            if (f.onTheWay.empty() || f.onTheWay.back().due != due || f.onTheWay.back().end)
                f.onTheWay.push_back({due, {}, false});
            f.onTheWay.back().bytes += f.queue.left(n);
            f.queue.remove(0, n);
            f.onTheWayBytes += n;
            direction.owed -= double(n);
            it = f.queue.isEmpty() ? waiting.erase(it) : it + 1;
        }
    }
    for (const std::unique_ptr<Connection> &c : m_connections) {
        Flow &f = (*c).*flow;
        if (f.sourceClosed && !f.endSent && !f.destinationGone && f.queue.isEmpty() &&
            f.from->bytesAvailable() <= 0) {
            f.onTheWay.push_back({due, {}, true});
            f.endSent = true;
        }
    }
}

// Writes what has arrived, as fast as each receiver takes it.
void SimulatedLine::deliver(Direction &direction, Flow Connection::*flow, qint64 now)
{
    for (const std::unique_ptr<Connection> &c : m_connections) {
        Flow &f = (*c).*flow;
        while (!f.destinationGone && !f.onTheWay.empty() && f.onTheWay.front().due <= now) {
            if (f.onTheWay.front().end) {
                f.onTheWay.pop_front();
                if (f.to == c->client)
                    c->closingClient = true;
                f.to->disconnectFromHost();
                break;
            }
            if (f.to->state() != QAbstractSocket::ConnectedState)
                break;
            const qint64 room = writeAhead - f.to->bytesToWrite();
            if (room <= 0)
                break;
            Slice &slice = f.onTheWay.front();
            const qint64 n = std::min<qint64>(room, slice.bytes.size());
            f.to->write(slice.bytes.constData(), n);
            f.onTheWayBytes -= n;
            direction.delivered += n;
            if (flow == &Connection::down)
                countDown(n);
            if (n == slice.bytes.size())
                f.onTheWay.pop_front();
            else
                slice.bytes.remove(0, n);
        }
    }
}

void SimulatedLine::removeFinished()
{
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        Connection &c = **it;
        // An upstream connection that failed closes the way a server's close does.
        if (c.client->state() != QAbstractSocket::UnconnectedState ||
            c.upstream->state() != QAbstractSocket::UnconnectedState) {
            ++it;
            continue;
        }
        const int id = c.id;
        for (QTcpSocket *socket : {c.client, c.upstream}) {
            socket->disconnect(this);
            socket->deleteLater();
        }
        it = m_connections.erase(it);
        emit connectionFinished(id);
    }
}

void SimulatedLine::countDown(qint64 bytes)
{
    const qint64 index = (wallNow() - m_windowOrigin) / m_windowUs;
    if (index < m_firstOpenWindow)
        return;
    while (qint64(m_windowBytes.size()) <= index - m_firstOpenWindow)
        m_windowBytes.push_back(0);
    m_windowBytes[size_t(index - m_firstOpenWindow)] += bytes;
}

void SimulatedLine::closeWindows()
{
    const qint64 current = (wallNow() - m_windowOrigin) / m_windowUs;
    while (m_firstOpenWindow < current) {
        const qint64 bytes = m_windowBytes.empty() ? 0 : m_windowBytes.front();
        if (!m_windowBytes.empty())
            m_windowBytes.pop_front();
        emit windowMeasured(m_firstOpenWindow * m_windowUs / 1000, bytes);
        ++m_firstOpenWindow;
    }
}

} // namespace quivel::line
