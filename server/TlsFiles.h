#pragma once

#include <QSslConfiguration>
#include <QString>
#include <optional>

namespace quivel::server {

// A server's TLS configuration from a PEM certificate file (the server's certificate first, then any
// intermediate ones) and a PEM private key file (RSA or EC, unencrypted).
std::optional<QSslConfiguration> loadTlsFiles(const QString &certificateFile, const QString &keyFile,
                                              QString *error);

} // namespace quivel::server
