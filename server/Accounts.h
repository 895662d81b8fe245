#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace quivel::server {

struct Account {
    QString email, password, nome, sobrenome, cidade;
    bool ativo = false;
};

class Accounts {
public:
    // Reads a JSON array of {"email","password","nome","sobrenome","cidade","ativo": true/false}.
    // nullopt with a message in error when the file cannot be read or is not such an array.
    static std::optional<Accounts> load(const QString &path, QString *error);

    explicit Accounts(QList<Account> accounts = {}) : m_accounts(std::move(accounts)) {}

    // The account with this e-mail (letter case aside) and exactly this password, active or not.
    const Account *find(const QString &email, const QString &password) const;

private:
    QList<Account> m_accounts;
};

} // namespace quivel::server
