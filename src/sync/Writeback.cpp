/*
 * Starts the kernel's write of a file range to disk on Linux through sync_file_range, without
 * waiting; elsewhere it does nothing.
 */
#include "sync/Writeback.h"

#include <QFileDevice>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace quivel {

void startWriteback([[maybe_unused]] QFileDevice &file, [[maybe_unused]] qint64 from,
                    [[maybe_unused]] qint64 length)
{
#ifdef Q_OS_LINUX
    if (file.handle() >= 0)
        ::sync_file_range(file.handle(), from, length, SYNC_FILE_RANGE_WRITE);
#endif
}

} // namespace quivel
