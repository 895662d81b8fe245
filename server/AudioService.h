#pragma once

#include "server/Accounts.h"
#include "server/AudioFolder.h"
#include "server/HttpMessage.h"

#include <QDate>
#include <functional>

namespace quivel::server {

// The three resources of the service: sign-in, list of new audio files, and the audio files themselves.
class AudioService {
public:
    AudioService(Accounts accounts, AudioFolder folder);

    HttpResponse handle(const HttpRequest &request) const;

    void setToday(std::function<QDate()> today) { m_today = std::move(today); }
    // Off: the day code is not checked (for clients whose date is deliberately elsewhere).
    void setCheckDayCode(bool check) { m_checkDayCode = check; }

private:
    HttpResponse signIn(const QByteArray &query) const;
    HttpResponse listAudios(const QByteArray &query) const;
    HttpResponse audioFile(const QByteArray &encodedName) const;
    const Account *accountFor(const QMap<QString, QString> &values) const;

    Accounts m_accounts;
    AudioFolder m_folder;
    std::function<QDate()> m_today = [] { return QDate::currentDate(); };
    bool m_checkDayCode = true;
};

} // namespace quivel::server
