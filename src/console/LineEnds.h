#pragma once

namespace quivel {

// Standard output and error carry "\n" as written, on Windows too (whose C runtime would turn it into
// "\r\n"): a log piped to a file or a reading program is the same on every system. Call at start.
void keepLineEndsAsWritten();

} // namespace quivel
