#include "base/FailureMessage.h"

#include "base/Failure.h"

#include <QCoreApplication>

namespace quivel {

QString failureMessage(const std::exception_ptr &failure)
{
    if (!failure)
        return QCoreApplication::translate("Failure", "An unexpected failure occurred.");
    try {
        std::rethrow_exception(failure);
    } catch (const Failure &f) {
        return f.message();
    } catch (const std::exception &e) {
        const QString text = QString::fromLocal8Bit(e.what()).trimmed();
        return text.isEmpty() ? QCoreApplication::translate("Failure", "An unexpected failure occurred.")
                              : text;
    } catch (...) {
        return QCoreApplication::translate("Failure", "An unexpected failure occurred.");
    }
}

} // namespace quivel
