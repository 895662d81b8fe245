#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace quivel::ui {

// The one way windows ask the user something: a QMessageBox with the caption "QUIVEL PR".
// Flags as the windows pass them: 0 plain (OK), 16 error icon (OK), 48 warning icon (OK), 64 information
// icon (OK), 36 Yes and No with the question icon. The result is the button pressed: 1 OK, 6 Yes, 7 No.
enum MessageFlags {
    MB_OK = 0,
    MB_ICONERROR = 16,
    MB_ICONWARNING = 48,
    MB_ICONINFORMATION = 64,
    MB_YESNO_QUESTION = 36
};
enum MessageResult { ID_OK = 1, ID_YES = 6, ID_NO = 7 };

int messageBox(QWidget *parent, const QString &text, int flags);

// Shows a failure that left a handler in an error box. At most one such box is open at a time: a
// failure reported while one is open is dropped, so repeated failures do not pile up boxes.
void showFailure(const QString &message);

// Tells something that needs no answer and is no failure (the fixed file is in use): an information box
// that does not wait, one at a time, over the main window. closeNotice closes it once what it tells is
// over; the user may close it earlier.
void showNotice(const QString &text);
void closeNotice();
// The notice on screen, or null.
QWidget *openNotice();

// The window a failure box belongs to when no modal window is open: the main window.
void setFailureOwner(QWidget *owner);

// Tests answer the boxes instead of a person: the responder gets every box's text and flags and
// returns the button. An empty responder restores the real boxes.
using Responder = std::function<int(const QString &text, int flags)>;
void setResponder(Responder responder);

} // namespace quivel::ui
