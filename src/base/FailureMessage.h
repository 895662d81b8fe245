#pragma once

#include <QString>
#include <exception>

namespace quivel {

// The message a person reads for any failure: a Failure's own message, another exception's text, or a
// plain sentence for a failure that carries no text.
QString failureMessage(const std::exception_ptr &failure);

} // namespace quivel
