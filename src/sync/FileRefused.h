#pragma once

#include "base/Failure.h"

namespace quivel {

// A listed file given up on for good: a name that cannot be a file of the folder, a 4xx answer other
// than 408 and 429, a body that is not audio. Asking again gets the same answer, so it does not hold the
// run's stamp back.
class FileRefused : public Failure {
public:
    using Failure::Failure;
};

} // namespace quivel
