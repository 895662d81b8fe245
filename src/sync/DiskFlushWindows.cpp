#include "sync/DiskFlush.h"

#include <QFileDevice>
#include <io.h>
#include <windows.h>

namespace quivel {

bool flushToDisk(QFileDevice &file)
{
    if (!file.flush())
        return false;
    // Qt hands out a C runtime descriptor for the file's Windows handle.
    const int fd = file.handle();
    if (fd < 0)
        return true;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle);
}

} // namespace quivel
