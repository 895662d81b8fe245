#include "gui/MessageBox.h"

#include "base/BoundedText.h"
#include "gui/ModalShowing.h"
#include "widgets/WorkArea.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace quivel::ui {

namespace {

Responder &currentResponder()
{
    static Responder responder;
    return responder;
}

bool failureBoxOpen = false;
QPointer<QWidget> failureOwner;
QPointer<QMessageBox> notice;

QMessageBox::Icon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Question:
        return QMessageBox::Question;
    case MessageKind::Plain:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons buttonsOf(MessageKind kind)
{
    return kind == MessageKind::Question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
}

Answer answerOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Ok;
    }
}

} // namespace

Answer messageBox(QWidget *parent, const QString &message, MessageKind kind)
{
    // A failure may quote what the service or the system said: a box never grows with it.
    const QString text = boundedLines(message);
    if (const Responder &responder = currentResponder())
        return responder(text, kind);

    QMessageBox box(iconOf(kind), QStringLiteral("QUIVEL PR"), text, buttonsOf(kind), parent);
    showModal(box);
    if (!box.clickedButton()) // closed without a button: a question's answer is then No
        return kind == MessageKind::Question ? Answer::No : Answer::Ok;
    return answerOf(box.standardButton(box.clickedButton()));
}

void showFailure(const QString &message)
{
    // While the user has not closed the box of an earlier failure, later ones are dropped: a server
    // that stays down must not stack a new box every minute.
    if (failureBoxOpen)
        return;
    failureBoxOpen = true;
    struct Reopen {
        ~Reopen() { failureBoxOpen = false; }
    } reopen;
    // Modal to the window in front, or to the main window: never to whatever happens to be active,
    // which may be the notification icon's own window.
    QWidget *owner = QApplication::activeModalWidget();
    if (!owner)
        owner = failureOwner;
    messageBox(owner, message, MessageKind::Error);
}

void showNotice(const QString &text)
{
    if (const Responder &responder = currentResponder()) {
        responder(text, MessageKind::Information);
        return;
    }
    if (notice) {
        notice->setText(boundedLines(text));
        return;
    }
    // Not modal: it holds nothing up while the station goes on, and the next publication closes it.
    notice = new QMessageBox(QMessageBox::Information, QStringLiteral("QUIVEL PR"), boundedLines(text),
                             QMessageBox::Ok, failureOwner);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowModality(Qt::NonModal);
    notice->show();
    // Over the main window when it is on screen; centred on the work area while it waits in the
    // tray.
    if (!failureOwner || !failureOwner->isVisible())
        centreOnWorkArea(*notice);
}

void closeNotice()
{
    if (notice)
        notice->close();
}

QWidget *openNotice()
{
    return notice;
}

void setFailureOwner(QWidget *owner)
{
    failureOwner = owner;
}

void setResponder(Responder responder)
{
    currentResponder() = std::move(responder);
}

} // namespace quivel::ui
