#pragma once

#include "account/ServiceClient.h"
#include "base/FormatSettings.h"

#include <QString>

class TUsuario;

namespace quivel {

// What one synchronisation run works with, read from the profile once, when the run starts. A run waits
// with the event loop running (requests, retry waits, the folder lock), so the settings window may save
// another folder meanwhile: that change is for the next run, and this one finishes where it began.
struct RunSnapshot {
    QString folder;
    QString email;
    QString password;
    QString since; // the last run's stamp as the list request sends it
    ServiceClient service;
    FormatSettings format;
    qint64 rateCapKbps = 0; // the profile's LimiteKbps: the cap of every answer of the run; 0 for none

    // Also hands the cap to the run's session: a cap saved during the run is the next run's, as a folder is.
    static RunSnapshot take(const TUsuario &profile, const FormatSettings &format);
};

} // namespace quivel
