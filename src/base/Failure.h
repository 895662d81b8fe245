#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace quivel {

// Every failure of the system reaches its caller as one of these, carrying a message a person can read.
class Failure : public std::exception {
public:
    explicit Failure(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace quivel
