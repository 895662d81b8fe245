/*
 * Signs in with the typed e-mail and password through a frameless, see-through window whose shape
 * and picture both come from one SVG. Grey placeholder labels sit over the two fields and hide
 * once a field holds text. Every close path (done, accept, reject, Escape, Enter in the password
 * field, the enter button) goes through requestClose, which runs FormClose. That calls
 * m_profile.Login and closes the dialog as Accepted only when Login returns true, keeping it open
 * after a failure or refusal. The close button alone bypasses this, marking m_endApplication and
 * ending with Rejected.
 */
#include "gui/U_Login.h"

#include "account/U_Usuario.h"
#include "base/FailureMessage.h"
#include "base/ProductTexts.h"
#include "gui/HandlerBoundary.h"
#include "gui/MessageBox.h"
#include "widgets/WorkArea.h"

#include <QBitmap>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScopeGuard>
#include <QSvgRenderer>
#include <QToolButton>
#include <exception>

namespace {

// The mask in the constructor and paintEvent both use this rectangle, so the window's shape lines
// up with the drawn picture.
const QRect pictureArea(5, 5, 510, 314);

// MS Sans Serif where the system has it; Qt falls back to another sans-serif face elsewhere.
QFont font13px()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(13);
    return f;
}

// The label is NoFocus, so Tab skips it. A click on it reaches the field through the dialog's
// event filter.
QLabel *makePlaceholder(const QString &text, const QRect &geometry, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setFont(font13px());
    label->setStyleSheet(QStringLiteral("QLabel { background-color: white; color: grey; border: none; }"));
    label->setFocusPolicy(Qt::NoFocus);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

QLineEdit *makeField(const QRect &geometry, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setGeometry(geometry);
    edit->setFrame(false);
    edit->setFont(font13px());
    edit->setStyleSheet(
        QStringLiteral("QLineEdit { border: none; background-color: palette(base); color: black; }"));
    return edit;
}

// NoFocus keeps the buttons out of the Tab cycle, leaving the two fields as the only focus stops.
QToolButton *makeImageButton(const QString &icon, const QSize &glyph, const QRect &geometry, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setGeometry(geometry);
    button->setIcon(QIcon(icon));
    button->setIconSize(glyph);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

bool isEnterKey(const QKeyEvent *e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

} // namespace

TFrmLogin::TFrmLogin(TUsuario &profile, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_profile(profile)
{
    setWindowTitle(QStringLiteral("QUIVEL PR"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(518, 321);
    quivel::ui::centreOnWorkArea(*this);

    // Without a compositor the translucent pixels would come out black: the mask keeps the shape.
    m_picture = new QSvgRenderer(QStringLiteral(":/images/login.svg"), this);
    // If the SVG does not load, no mask is set and paintEvent draws nothing.
    if (m_picture->isValid()) {
        QImage shape(pictureArea.size(), QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        QPainter p(&shape);
        m_picture->render(&p);
        p.end();
        // The alpha mask keeps only the painted pixels. Translating by the top-left corner (5, 5)
        // places the region where paintEvent renders the picture.
        const QRegion region =
            QRegion(QBitmap::fromImage(shape.createAlphaMask())).translated(pictureArea.topLeft());
        // A picture with no opaque pixels leaves the window unmasked.
        if (!region.isEmpty())
            setMask(region);
    }

    EdUsuario = makeField(QRect(207, 116, 276, 34), this);
    EdSenha = makeField(QRect(207, 163, 276, 34), this);
    EdSenha->setEchoMode(QLineEdit::Password);
    lblUsuario = makePlaceholder(QStringLiteral("E-mail"), QRect(211, 124, 42, 20), this);
    lblSenha = makePlaceholder(QStringLiteral("Senha"), QRect(211, 172, 43, 20), this);
    setTabOrder(EdUsuario, EdSenha);

    btnEntrar = makeImageButton(QStringLiteral(":/icons/login-enter.svg"), QSize(120, 40),
                                QRect(280, 228, 124, 36), this);
    SBFechar = makeImageButton(QStringLiteral(":/icons/login-close.svg"), QSize(35, 35),
                               QRect(474, 9, 38, 38), this);

    connect(EdUsuario, &QLineEdit::textChanged, this, &TFrmLogin::EdUsuarioPropertiesChange);
    connect(EdSenha, &QLineEdit::textChanged, this, &TFrmLogin::EdSenhaPropertiesChange);
    connect(btnEntrar, &QToolButton::clicked, this, quivel::ui::handler(this, &TFrmLogin::btnEntrarClick));
    connect(SBFechar, &QToolButton::clicked, this, quivel::ui::handler(this, &TFrmLogin::SBFecharClick));
    // The labels are watched for clicks and the fields for Enter and Escape.
    for (QObject *o : {static_cast<QObject *>(EdUsuario), static_cast<QObject *>(EdSenha),
                       static_cast<QObject *>(lblUsuario), static_cast<QObject *>(lblSenha)})
        o->installEventFilter(this);
}

TFrmLogin::~TFrmLogin() = default;

void TFrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (EdUsuario->isEnabled())
        EdUsuario->setFocus(Qt::OtherFocusReason);
}

void TFrmLogin::paintEvent(QPaintEvent *)
{
    // Only the picture is drawn: everything around it stays see-through.
    QPainter p(this);
    if (m_picture->isValid())
        m_picture->render(&p, pictureArea);
}

void TFrmLogin::EdUsuarioPropertiesChange()
{
    // Typing "a" hides the placeholder, and erasing back to empty shows it again.
    lblUsuario->setVisible(EdUsuario->text().isEmpty());
}

void TFrmLogin::EdSenhaPropertiesChange()
{
    lblSenha->setVisible(EdSenha->text().isEmpty());
}

void TFrmLogin::lblUsuarioClick()
{
    if (EdUsuario->isEnabled())
        EdUsuario->setFocus(Qt::MouseFocusReason);
}

void TFrmLogin::lblSenhaClick()
{
    if (EdSenha->isEnabled())
        EdSenha->setFocus(Qt::MouseFocusReason);
}

bool TFrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *m = static_cast<QMouseEvent *>(event);
        auto *label = qobject_cast<QLabel *>(watched);
        // A release counts only inside the label, so a press dragged off it focuses nothing.
        if (label && m->button() == Qt::LeftButton && label->rect().contains(m->position().toPoint())) {
            if (label == lblUsuario)
                lblUsuarioClick();
            else if (label == lblSenha)
                lblSenhaClick();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && (watched == EdUsuario || watched == EdSenha)) {
        // Enter and Escape typed into a field belong to that field: they must not reach the window,
        // where Escape would be an attempt and Enter would move the focus.
        auto *k = static_cast<QKeyEvent *>(event);
        if (isEnterKey(k)) {
            if (watched == EdUsuario) {
                if (EdSenha->isEnabled())
                    EdSenha->setFocus(Qt::OtherFocusReason);
            } else {
                // Enter in the password field makes the sign-in attempt.
                btnEntrarClick();
            }
            return true;
        }
        if (k->key() == Qt::Key_Escape)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmLogin::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape that reaches the window is an attempt, not a cancel.
        requestClose();
        return;
    }
    if (isEnterKey(event)) {
        // The fields are the only focusable children, so Enter here moves between them.
        focusNextChild();
        return;
    }
    // QWidget's handler is used rather than QDialog's, so QDialog's own Enter and Escape handling
    // never runs.
    QWidget::keyPressEvent(event);
}

void TFrmLogin::btnEntrarClick()
{
    requestClose();
}

void TFrmLogin::SBFecharClick()
{
    // QDialog::done is called directly to skip the overridden done. Because the flag is set first,
    // any later requestClose returns at once and FormClose shows no message.
    m_endApplication = true;
    QDialog::done(QDialog::Rejected);
}

// The result code is ignored: whatever asks to close, the outcome depends only on the attempt.
void TFrmLogin::done(int)
{
    requestClose();
}

void TFrmLogin::accept()
{
    requestClose();
}

void TFrmLogin::reject()
{
    requestClose();
}

void TFrmLogin::requestClose()
{
    // The waiting request runs the event loop: a second close request meanwhile starts nothing.
    if (m_attemptRunning || m_endApplication)
        return;
    // m_endApplication is checked again because the close button may be pressed while Login waits.
    // In that case the dialog has already ended as Rejected and must not be re-ended as Accepted.
    if (FormClose() && !m_endApplication)
        QDialog::done(QDialog::Accepted);
}

bool TFrmLogin::FormClose()
{
    m_attemptRunning = true;
    // The guard clears the flag on every return path, so a later close request can start a new
    // attempt.
    const auto attemptEnds = qScopeGuard([this] { m_attemptRunning = false; });
    const QString password = EdSenha->text();
    const QString email = EdUsuario->text();
    bool active = false;
    std::exception_ptr failure;
    try {
        active = m_profile.Login(email, password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // No message is shown once the application is ending.
        if (!m_endApplication)
            quivel::ui::showFailure(quivel::failureMessage(failure));
        return false;
    }
    if (active)
        return true;
    // Login returned false without throwing: the access is refused and the window stays open.
    if (!m_endApplication)
        quivel::ui::messageBox(this, quivel::accessRefusedText(), quivel::ui::MessageKind::Plain);
    return false;
}
