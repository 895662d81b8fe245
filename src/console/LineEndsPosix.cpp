#include "console/LineEnds.h"

namespace quivel {

void keepLineEndsAsWritten() {}

} // namespace quivel
