#include "ui/MessageBox.h"

#include "ui/ModalShowing.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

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

// Flags in the manner of the original message boxes: the low nibble chooses the buttons, the next one
// the icon.
QMessageBox::Icon iconOf(int flags)
{
    switch (flags & 0xF0) {
    case 0x10:
        return QMessageBox::Critical;
    case 0x20:
        return QMessageBox::Question;
    case 0x30:
        return QMessageBox::Warning;
    case 0x40:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons buttonsOf(int flags)
{
    switch (flags & 0x0F) {
    case 4:
        return QMessageBox::Yes | QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

int resultOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Yes:
        return ID_YES;
    case QMessageBox::No:
        return ID_NO;
    default:
        return ID_OK;
    }
}

} // namespace

int messageBox(QWidget *parent, const QString &text, int flags)
{
    if (const Responder &responder = currentResponder())
        return responder(text, flags);

    QMessageBox box(iconOf(flags), QStringLiteral("QUIVEL PR"), text, buttonsOf(flags), parent);
    showModal(box);
    if (!box.clickedButton()) // closed without a button: a question's answer is then No
        return (flags & 0x0F) == 4 ? ID_NO : ID_OK;
    return resultOf(box.standardButton(box.clickedButton()));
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
    messageBox(owner, message, MB_ICONERROR);
}

void showNotice(const QString &text)
{
    if (const Responder &responder = currentResponder()) {
        responder(text, MB_ICONINFORMATION);
        return;
    }
    if (notice) {
        notice->setText(text);
        return;
    }
    // Not modal: it holds nothing up while the station goes on, and the next publication closes it.
    notice = new QMessageBox(QMessageBox::Information, QStringLiteral("QUIVEL PR"), text, QMessageBox::Ok,
                             failureOwner);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowModality(Qt::NonModal);
    notice->show();
    // Over the main window when it is on screen; centred on the screen while it waits in the tray.
    if (!failureOwner || !failureOwner->isVisible()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            notice->move(screen->availableGeometry().center() - notice->rect().center());
    }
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
