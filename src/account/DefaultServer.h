#pragma once

#include <QString>

namespace quivel {

// The service's address this build was configured with (QUIVEL_SERVER_URL). It lives in one generated
// source, so that changing it rebuilds that file alone.
QString defaultServerUrl();

} // namespace quivel
