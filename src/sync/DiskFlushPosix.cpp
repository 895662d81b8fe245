/*
 * Flushes Qt's buffer, then the kernel's cache of the file with fdatasync.
 */
#include "sync/DiskFlush.h"

#include <QFileDevice>
#include <unistd.h>

namespace quivel {

bool flushToDisk(QFileDevice &file)
{
    if (!file.flush())
        return false;
    const int fd = file.handle();
    // A device with no descriptor counts as flushed.
    return fd < 0 || ::fdatasync(fd) == 0;
}

} // namespace quivel
