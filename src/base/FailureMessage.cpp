#include "base/FailureMessage.h"

#include "base/Failure.h"

#include <QCoreApplication>
#include <QStringDecoder>

namespace quivel {

namespace {

// Our own and Qt's exception texts are UTF-8; the C library's may be in the local code page, which on
// Windows is not UTF-8. A text that does not read as UTF-8 is taken as the local code page's.
QString exceptionText(const char *what)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(QByteArrayView(what));
    return utf8.hasError() ? QString::fromLocal8Bit(what) : text;
}

} // namespace

QString failureMessage(const std::exception_ptr &failure)
{
    if (!failure)
        return QCoreApplication::translate("Failure", "An unexpected failure occurred.");
    try {
        std::rethrow_exception(failure);
    } catch (const Failure &f) {
        return f.message();
    } catch (const std::exception &e) {
        const QString text = exceptionText(e.what()).trimmed();
        return text.isEmpty() ? QCoreApplication::translate("Failure", "An unexpected failure occurred.")
                              : text;
    } catch (...) {
        return QCoreApplication::translate("Failure", "An unexpected failure occurred.");
    }
}

} // namespace quivel
