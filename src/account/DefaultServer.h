#pragma once

#include <QString>

namespace quivel {

// The service this build was configured with (QUIVEL_SERVER_URL, QUIVEL_SERVER_CA). It lives in one
// generated source, so that changing it rebuilds that file alone.

QString defaultServerUrl();

// A service whose https:// certificate comes from a private authority: a build configured with that
// authority trusts it too, beside the system's, in every later TLS connection of the process. Does
// nothing for a build without one.
void trustDefaultServerAuthority();

} // namespace quivel
