#include "sync/RunSnapshot.h"

#include "account/U_Usuario.h"
#include "net/Session.h"

namespace quivel {

RunSnapshot RunSnapshot::take(const TUsuario &profile, const FormatSettings &format)
{
    // The service reads the stamp day first with a 24-hour time, whatever the regional settings.
    RunSnapshot snapshot{
        profile.Pasta(),   profile.Email(), profile.Senha(),     format.serviceStamp(profile.UltimaData()),
        profile.service(), format,          profile.LimiteKbps()};
    snapshot.service.session().setRateCap(snapshot.rateCapKbps);
    return snapshot;
}

} // namespace quivel
