/*
 * Reads both PEM files, parses the certificate chain and the private key, and packs them into a
 * server configuration; each failure writes a message into *error and returns nullopt.
 */
#include "server/TlsFiles.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

namespace quivel::server {

namespace {

// Sets *error only on failure, and dereferences it unconditionally, so error must not be null.
std::optional<QByteArray> readAll(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

std::optional<QSslConfiguration> loadTlsFiles(const QString &certificateFile, const QString &keyFile,
                                              QString *error)
{
    if (!QSslSocket::supportsSsl()) {
        *error = QStringLiteral("this build of Qt has no TLS support");
        return std::nullopt;
    }
    const std::optional<QByteArray> certificates = readAll(certificateFile, error);
    if (!certificates)
        return std::nullopt;
    const std::optional<QByteArray> keyBytes = readAll(keyFile, error);
    if (!keyBytes)
        return std::nullopt;

    const QList<QSslCertificate> chain = QSslCertificate::fromData(*certificates, QSsl::Pem);
    if (chain.isEmpty()) {
        *error = QStringLiteral("%1 holds no PEM certificate").arg(certificateFile);
        return std::nullopt;
    }
    // The key bytes are tried as RSA first, then as EC; a file that parses as neither, or is
    // encrypted (no passphrase is given), is refused.
    QSslKey key(*keyBytes, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(*keyBytes, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        *error = QStringLiteral("%1 holds no unencrypted PEM RSA or EC private key").arg(keyFile);
        return std::nullopt;
    }

    // Starting from the default configuration keeps its protocol and cipher settings; only the
    // local identity and the peer verification are changed here.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients are not asked for certificates
    return configuration;
}

} // namespace quivel::server
