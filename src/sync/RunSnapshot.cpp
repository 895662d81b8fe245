#include "sync/RunSnapshot.h"

#include "account/U_Usuario.h"

namespace quivel {

RunSnapshot RunSnapshot::take(const TUsuario &profile, const FormatSettings &format)
{
    return RunSnapshot{profile.Pasta(),      profile.Email(),   profile.Senha(),
                       profile.UltimaData(), profile.service(), format};
}

} // namespace quivel
