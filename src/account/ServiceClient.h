#pragma once

#include "account/ServerAnswers.h"
#include "net/WaitingGet.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace quivel {

// The names the service lists as new, in its order, and the service's clock when it answered, when its
// answer said (the Date header).
struct AudioList {
    QStringList names;
    std::optional<QDateTime> serviceClock;
};

// The service's three resources: the sign-in, the list of new audio files and the audio file itself.
// It knows where the service is, how long to wait and which day it is; it holds no account: every
// request is handed the values it sends. A copy is a snapshot: a run keeps the one it started with.
// Failures are thrown as quivel::http::HttpFailure, unreadable answers as quivel::Failure.
//
// Its requests go on its own http::Session, which its copies share: a run's copy goes on with the
// connection and the cookies the profile's sign-in left, while a client made apart never takes them.
class ServiceClient {
public:
    ServiceClient(); // the configured server, the usual time-outs, today's date, a new session

    // The session of this client and its copies, for the requests made with its addresses (the audio
    // files). It lies outside the client's value: a const client still requests on it.
    http::Session &session() const { return *m_session; }

    const QUrl &server() const { return m_server; }
    void setServer(const QUrl &base) { m_server = base; }
    const http::Timeouts &timeouts() const { return m_timeouts; }
    void setTimeouts(const http::Timeouts &timeouts) { m_timeouts = timeouts; }
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

    // The day code every request carries: year + month + day - 2000 of today's date.
    QString getCodigoDia() const;

    // The sign-in request; what the answer says, or nothing when its body is empty.
    std::optional<SignInAnswer> signIn(const QString &email, const QString &password) const;
    // The names the service lists as new since the stamp since (an empty stamp asks for everything since
    // "01/01/2000").
    AudioList listAudios(const QString &email, const QString &password, const QString &since) const;
    // The address of one audio file: the server's "/Audios/" followed by the name as one path segment.
    QUrl audioUrl(const QString &nome) const;

private:
    // The server's address with path, and a query of every value encoded as the service reads it.
    http::Address requestTo(const QByteArray &path, const QList<std::pair<QString, QString>> &params) const;

    std::shared_ptr<http::Session> m_session;
    QUrl m_server;
    std::function<QDate()> m_today = [] { return QDate::currentDate(); };
    http::Timeouts m_timeouts;
};

} // namespace quivel
