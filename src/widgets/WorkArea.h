#pragma once

class QScreen;
class QWidget;

namespace quivel::ui {

// Places a window at the centre of a screen's work area (the part the taskbar leaves free), so that none
// sits under the taskbar; by its own size, since a frameless window has no frame for Qt to guess. The
// screen is the primary one unless given.
void centreOnWorkArea(QWidget &window, const QScreen *screen = nullptr);

} // namespace quivel::ui
