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

// A box that tells something and does not wait for it to be read: the station goes on, and the code
// closes it once what it tells is over (the operator may close it earlier). One of each at a time.
class StandingBox {
public:
    explicit StandingBox(MessageKind kind) : m_kind(kind) {}

    void show(const QString &message, Qt::WindowModality modality)
    {
        const QString text = boundedLines(message);
        if (const Responder &responder = currentResponder()) {
            responder(text, m_kind);
            return;
        }
        if (QMessageBox *box = open()) {
            box->setText(text);
            return;
        }
        // One closed a moment ago is only waiting to be deleted: telling again needs a new one.
        m_box =
            new QMessageBox(iconOf(m_kind), QStringLiteral("QUIVEL PR"), text, QMessageBox::Ok, failureOwner);
        m_box->setAttribute(Qt::WA_DeleteOnClose);
        m_box->setWindowModality(modality);
        m_box->show();
        // Over the main window when it is on screen; centred on the work area while it waits in the
        // tray.
        if (!failureOwner || !failureOwner->isVisible())
            centreOnWorkArea(*m_box);
    }

    void close()
    {
        if (m_box)
            m_box->close();
    }

    QMessageBox *open() const { return m_box && m_box->isVisible() ? m_box.data() : nullptr; }

private:
    MessageKind m_kind;
    QPointer<QMessageBox> m_box;
};

StandingBox &notice()
{
    static StandingBox box(MessageKind::Information);
    return box;
}

StandingBox &runFailure()
{
    static StandingBox box(MessageKind::Error);
    return box;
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
    notice().show(text, Qt::NonModal);
}

void closeNotice()
{
    notice().close();
}

QWidget *openNotice()
{
    return notice().open();
}

void showRunFailure(const QString &text, bool holdMainWindow)
{
    runFailure().show(text, holdMainWindow ? Qt::WindowModal : Qt::NonModal);
}

void closeRunFailure()
{
    runFailure().close();
}

QWidget *openRunFailure()
{
    return runFailure().open();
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
