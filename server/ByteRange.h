#pragma once

#include <QByteArray>

namespace quivel::server {

// What a request's Range header asks of a file of a given size, as static web servers answer it:
// one satisfiable range gives 206, a range that starts past the end gives 416, and anything this server
// does not serve in part (no header, another unit, several ranges, a malformed value) gives the whole file.
struct ByteRange {
    enum class Kind { Whole, Part, Unsatisfiable };
    Kind kind = Kind::Whole;
    qint64 first = 0;
    qint64 last = -1; // inclusive

    qint64 length() const { return last - first + 1; }
    // "bytes first-last/size" for a part, "bytes */size" for an unsatisfiable range.
    QByteArray contentRange(qint64 size) const;
};

ByteRange byteRangeFor(const QByteArray &rangeHeader, qint64 size);

} // namespace quivel::server
