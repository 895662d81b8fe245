/*
 * Keeps one saved file and its fixed path until it can be published. publish() first checks that
 * the file still qualifies, then hands both paths to the caller's Publish. A Failure keeps the
 * pair remembered for the next check.
 */
#include "sync/PendingPublication.h"

#include "base/Failure.h"
#include "record/OnAir.h"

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

PendingPublication::Result PendingPublication::publish(const QDate &today, const Publish &publishFile)
{
    if (!isPending())
        return Result::Gone;
    const QFileInfo saved(m_saved);
    // The day is read in local time, so a file written late yesterday counts as Gone today.
    if (!saved.isFile() || saved.lastModified().toLocalTime().date() != today ||
        !waitsToGoOnAir(saved.absolutePath(), saved.fileName())) {
        forget();
        return Result::Gone;
    }
    try {
        publishFile(m_saved, m_fixed);
    } catch (const Failure &) {
        return Result::StillHeld;
    }
    forget();
    return Result::Published;
}

} // namespace quivel
