#pragma once

class QFileDevice;

namespace quivel {

// Writes out Qt's buffer and then the system's cache of file, so that its bytes are on the disk before
// it is renamed over a published name: a power cut never leaves an empty or partial file under it.
// False when either step fails (full disk, a device error); errorString() tells why when Qt's part failed.
bool flushToDisk(QFileDevice &file);

} // namespace quivel
