/*
 * Turns a Range header into the part of a file to send and formats the matching Content-Range. Any
 * header it cannot serve as one range falls back to the whole file rather than an error.
 */
#include "server/ByteRange.h"

#include "base/PlainNumber.h"

#include <limits>
#include <optional>

namespace quivel::server {

QByteArray ByteRange::contentRange(qint64 size) const
{
    if (kind == Kind::Unsatisfiable)
        return "bytes */" + QByteArray::number(size);
    return "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
           QByteArray::number(size);
}

ByteRange byteRangeFor(const QByteArray &rangeHeader, qint64 size)
{
    const ByteRange whole;
    const QByteArray value = rangeHeader.trimmed();
    if (!value.startsWith("bytes="))
        return whole;
    const QByteArray spec = value.mid(6).trimmed();
    // Several ranges are served as the whole file.
    if (spec.contains(','))
        return whole;
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0)
        return whole;
    const QByteArray from = spec.left(dash).trimmed();
    const QByteArray to = spec.mid(dash + 1).trimmed();

    ByteRange range;
    range.kind = ByteRange::Kind::Part;
    if (from.isEmpty()) {
        // A suffix: the last n bytes.
        const std::optional<qint64> n = plainNumber(to);
        if (!n)
            return whole;
        // "bytes=-0", or any suffix of an empty file, cannot be met, so the answer is 416.
        if (*n == 0 || size == 0) {
            range.kind = ByteRange::Kind::Unsatisfiable;
            return range;
        }
        // A suffix longer than the file takes all of it. With size 1000, "-300" gives 700-999 and
        // "-5000" gives 0-999.
        range.first = size - qMin(*n, size);
        range.last = size - 1;
        return range;
    }
    const std::optional<qint64> first = plainNumber(from);
    // An open end runs to the last byte, whatever the size.
    const std::optional<qint64> last =
        to.isEmpty() ? std::optional<qint64>(std::numeric_limits<qint64>::max()) : plainNumber(to);
    // A reversed range such as "500-100" is treated as malformed and gets the whole file.
    if (!first || !last || *last < *first)
        return whole;
    // For size 1000, "1000-" gives 416, while "500-" gives 500-999 through the clamp below.
    if (*first >= size) {
        range.kind = ByteRange::Kind::Unsatisfiable;
        return range;
    }
    range.first = *first;
    range.last = qMin(*last, size - 1);
    return range;
}

} // namespace quivel::server
