/*
 * Loads the account list from a JSON file and looks up accounts by e-mail and password. load
 * checks the whole array before building an Accounts, so a list either loads complete or not at
 * all. find then searches the stored list in order.
 */
#include "server/Accounts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quivel::server {

std::optional<Accounts> Accounts::load(const QString &path, QString *error)
{
    QFile file(path);
    // error must point to a string on every failure path; it is written without a check.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        *error = QStringLiteral("%1 is not a JSON array of accounts%2")
                     .arg(path, parseError.error != QJsonParseError::NoError
                                    ? QStringLiteral(": ") + parseError.errorString()
                                    : QString());
        return std::nullopt;
    }
    QList<Account> accounts;
    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // A non-object element yields an empty object here. The check below rejects it, so fields
        // read from it are never kept.
        const QJsonObject object = array.at(i).toObject();
        Account account{object.value(QLatin1String("email")).toString(),
                        object.value(QLatin1String("password")).toString(),
                        object.value(QLatin1String("nome")).toString(),
                        object.value(QLatin1String("sobrenome")).toString(),
                        object.value(QLatin1String("cidade")).toString(),
                        object.value(QLatin1String("ativo")).toBool()};
        // The first bad element stops the load and is numbered from 1 in the message. An empty
        // password is accepted as long as it is a string.
        if (!array.at(i).isObject() || account.email.isEmpty() ||
            !object.value(QLatin1String("password")).isString()) {
            *error =
                QStringLiteral("%1: account %2 needs an \"email\" and a \"password\"").arg(path).arg(i + 1);
            return std::nullopt;
        }
        accounts.append(account);
    }
    return Accounts(accounts);
}

const Account *Accounts::find(const QString &email, const QString &password) const
{
    // A linear search: with duplicate entries, the first match in file order wins.
    for (const Account &account : m_accounts)
        if (account.email.compare(email, Qt::CaseInsensitive) == 0 && account.password == password)
            return &account;
    return nullptr;
}

} // namespace quivel::server
