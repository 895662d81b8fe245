#pragma once

#include <QtGlobal>

class QFileDevice;

namespace quivel {

// Hands the kernel the bytes of file from `from` on (`length` of them, 0 for all) to write to disk now,
// without waiting for them: a sync that comes later then finds them written, or on their way. Only a hint,
// and nothing where the system has no such call; the sync is what makes them durable.
void startWriteback(QFileDevice &file, qint64 from = 0, qint64 length = 0);

} // namespace quivel
