#include "sync/PendingPublication.h"

#include "base/Failure.h"
#include "sync/SafeSave.h"

#include <QDateTime>
#include <QFileInfo>

namespace quivel {

QString PendingPublication::savedName() const
{
    return m_saved.isEmpty() ? QString() : QFileInfo(m_saved).fileName();
}

void PendingPublication::remember(const QString &savedPath, const QString &fixedPath)
{
    m_saved = savedPath;
    m_fixed = fixedPath;
}

void PendingPublication::forget()
{
    m_saved.clear();
    m_fixed.clear();
}

PendingPublication::Result PendingPublication::publish(const QDate &today)
{
    if (!isPending())
        return Result::Gone;
    const QFileInfo saved(m_saved);
    if (!saved.isFile() || saved.lastModified().toLocalTime().date() != today) {
        forget();
        return Result::Gone;
    }
    try {
        publishCopy(m_saved, m_fixed);
    } catch (const Failure &) {
        return Result::StillHeld;
    }
    forget();
    return Result::Published;
}

} // namespace quivel
