/*
 * Centres a window on a screen's available geometry, falling back to the primary screen, and does
 * nothing when there is none.
 */
#include "widgets/WorkArea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace quivel::ui {

void centreOnWorkArea(QWidget &window, const QScreen *screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        window.move(screen->availableGeometry().center() - window.rect().center());
}

} // namespace quivel::ui
