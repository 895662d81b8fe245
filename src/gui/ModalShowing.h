#pragma once

class QDialog;

namespace quivel::ui {

// The one way a window or message box is shown modally. It blocks only the window it belongs to (its
// parent), never the whole application, so the notification icon, its menu and the timers keep
// working while it is open. A requested quit closes it, and none opens once a quit was requested.
// Returns the dialog's result; QDialog::Rejected when it was closed by the quit or never shown.
int showModal(QDialog &dialog);

} // namespace quivel::ui
