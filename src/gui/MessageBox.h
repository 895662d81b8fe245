#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace quivel::ui {

// What a box shows: no icon, the error, warning or information icon with one OK button, or the question icon
// with Yes and No.
enum class MessageKind { Plain, Error, Warning, Information, Question };
// The button pressed. A question closed without a button (Esc, the title bar) answers No.
enum class Answer { Ok, Yes, No };

// The one way windows ask the user something: a QMessageBox with the caption "QUIVEL PR".
Answer messageBox(QWidget *parent, const QString &text, MessageKind kind);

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

// A failed run's error box, closed the same way as the notice: it does not wait, one at a time (a later
// failure while it is open gives it the new text), and closeRunFailure closes it once a later run has
// succeeded. holdMainWindow makes it modal to the main window, for the run the operator started there;
// otherwise nothing waits for it.
void showRunFailure(const QString &text, bool holdMainWindow);
void closeRunFailure();
// The run's failure box on screen, or null.
QWidget *openRunFailure();

// The window a failure box belongs to when no modal window is open: the main window.
void setFailureOwner(QWidget *owner);

// Tests answer the boxes instead of a person: the responder gets every box's text and kind and
// returns the button. An empty responder restores the real boxes.
using Responder = std::function<Answer(const QString &text, MessageKind kind)>;
void setResponder(Responder responder);

} // namespace quivel::ui
