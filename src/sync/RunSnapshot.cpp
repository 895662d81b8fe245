#include "sync/RunSnapshot.h"

#include "account/U_Usuario.h"

namespace quivel {

RunSnapshot RunSnapshot::take(const TUsuario &profile, const FormatSettings &format)
{
    // The service reads the stamp day first with a 24-hour time, whatever the regional settings.
    return RunSnapshot{profile.Pasta(),   profile.Email(),
                       profile.Senha(),   format.serviceStamp(profile.UltimaData()),
                       profile.service(), format};
}

} // namespace quivel
