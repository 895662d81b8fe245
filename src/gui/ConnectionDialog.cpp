/*
 * Builds a frameless, fixed-size dialog that edits a ConnectionSettings held by reference for the
 * dialog's whole life. The constructor lays out controls at fixed pixel positions, and fill then
 * copies the settings into them. follow, run on every toggle, keeps the enabled state in step with
 * the choices. Only btnOkClick writes back, and only once a proxy address passes
 * http::proxyAddressProblem, so cancelling or a refused address leaves the settings untouched.
 * showEvent queues the shown signal so that its receivers run inside the dialog's modal loop.
 */
#include "gui/ConnectionDialog.h"

#include "account/U_Usuario.h"
#include "gui/HandlerBoundary.h"
#include "gui/MessageBox.h"
#include "net/ProxyRoute.h"
#include "widgets/BevelPanel.h"
#include "widgets/Look.h"
#include "widgets/WorkArea.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

namespace quivel::ui {

namespace {

using Mode = http::ProxyChoice::Mode;

// Narrower than the settings window it opens over, whose edges stay in sight around it.
constexpr int kWidth = 366;
constexpr int kButtonsTop = 250;
// The body is the buttons' top plus their 41-pixel height plus a 14-pixel margin: 250 + 41 + 14 =
// 305.
constexpr int kBodyHeight = kButtonsTop + 41 + 14;
const QColor kDimmedText(60, 110, 150);

// White on the body, as the settings window's captions; dimmed while what it names is not in use.
void paintWhite(QWidget *widget)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    // Only the Disabled group gets the dimmed colour, so a caption dims exactly when follow
    // disables it.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, kDimmedText);
    widget->setPalette(pal);
}

// A white field while it takes text; the style's own look while it does not, so that it shows.
void paintField(QWidget *widget)
{
    QPalette pal = widget->palette();
    // The Disabled group keeps the style's Base, so a disabled field looks different from an
    // active one.
    pal.setColor(QPalette::Active, QPalette::Base, Qt::white);
    pal.setColor(QPalette::Inactive, QPalette::Base, Qt::white);
    widget->setPalette(pal);
}

QLabel *whiteLabel(QWidget *parent, const char *name, const QString &text, QPoint at, const QFont &font)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    paintWhite(label);
    // Only a top-left point is given, so the label is sized to its text before it is moved.
    label->adjustSize();
    label->move(at);
    return label;
}

// This one template serves both radio buttons and the check box, since both are constructed from
// text and a parent.
template <typename Button>
Button *choice(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *button = new Button(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setFont(Look::font(13));
    paintWhite(button);
    button->setGeometry(geometry);
    return button;
}

QLineEdit *edit(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *line = new QLineEdit(parent);
    line->setObjectName(QLatin1String(name));
    line->setGeometry(geometry);
    line->setFont(Look::font(15));
    paintField(line);
    return line;
}

QPushButton *bodyButton(QWidget *parent, const char *name, const QString &caption, const QString &icon,
                        const QRect &geometry)
{
    QPushButton *button = Look::bodyButton(parent, caption, icon, geometry);
    // The object name is set here because Look::bodyButton is not given it.
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

ConnectionDialog::ConnectionDialog(ConnectionSettings &settings, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_settings(settings)
{
    setObjectName(QStringLiteral("ConnectionDialog"));
    setWindowTitle(QStringLiteral("Conexão com o serviço"));
    setFont(Look::font(11));
    // The height is 37 pixels above the body, the body, and 2 below: 37 + 305 + 2 = 344.
    setFixedSize(kWidth, 37 + kBodyHeight + 2);
    createControls();
    fill();
    // With no parent a null screen is passed, and centreOnWorkArea chooses the screen.
    centreOnWorkArea(*this, parent ? parent->screen() : nullptr);
}

void ConnectionDialog::createControls()
{
    pnlFundo = new BevelPanel(this);
    pnlFundo->setObjectName(QStringLiteral("pnlFundo"));
    pnlFundo->setGeometry(rect());
    QPalette face = pnlFundo->palette();
    // The back panel takes the Button colour as its Window colour, so the 2-pixel border around
    // body and header shows in that colour.
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    pnlFundo->setPalette(face);

    pnlBody = colouredPanel(pnlFundo, Look::bodyColour(), QRect(2, 37, kWidth - 4, kBodyHeight));
    pnlBody->setObjectName(QStringLiteral("pnlBody"));
    // The header covers the body's top six pixels, as the settings window's does.
    pnlHeader = colouredPanel(pnlFundo, Look::headerColour(), QRect(2, 2, kWidth - 4, 41));
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->raise();

    lblTitle = whiteLabel(pnlHeader, "lblTitle", QStringLiteral("Conexão com o serviço"), {16, 8},
                          Look::font(16, true));

    btnClose = new QToolButton(pnlHeader);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // The close button sits at the header's right end: x = 366 − 34 = 332, 30 pixels wide.
    btnClose->setGeometry(kWidth - 34, 2, 30, 30);
    btnClose->setAutoRaise(true);
    btnClose->setFocusPolicy(Qt::NoFocus);
    btnClose->setCursor(Qt::PointingHandCursor);
    btnClose->setIcon(QIcon(QStringLiteral(":/icons/close.svg")));
    btnClose->setIconSize(QSize(28, 28));
    // The close button goes through the same slot as Cancelar, so both reject.
    connect(btnClose, &QToolButton::clicked, this, handler(this, &ConnectionDialog::btnCancelClick));

    const QFont labelFont = Look::font(13, true);
    lblProxy = whiteLabel(pnlBody, "lblProxy", QStringLiteral("Proxy:"), {8, 8}, labelFont);
    optNoProxy =
        choice<QRadioButton>(pnlBody, "optNoProxy", QStringLiteral("Sem proxy"), {8, 28, kWidth - 16, 22});
    optSystemProxy = choice<QRadioButton>(
        pnlBody, "optSystemProxy", QStringLiteral("Usar o proxy do sistema"), {8, 52, kWidth - 16, 22});
    optThisProxy = choice<QRadioButton>(pnlBody, "optThisProxy", QStringLiteral("Usar este proxy:"),
                                        {8, 76, kWidth - 16, 22});
    // Grouping the three options keeps exactly one of them checked.
    auto *proxyChoice = new QButtonGroup(this);
    for (QRadioButton *option : {optNoProxy, optSystemProxy, optThisProxy})
        proxyChoice->addButton(option);
    edtProxy = edit(pnlBody, "edtProxy", {28, 100, kWidth - 36, 26});
    edtProxy->setPlaceholderText(QStringLiteral("endereço:porta, como 10.0.0.1:3128"));

    lblUser = whiteLabel(pnlBody, "lblUser", QStringLiteral("Usuário:"), {28, 132}, labelFont);
    lblPassword = whiteLabel(pnlBody, "lblPassword", QStringLiteral("Senha:"), {198, 132}, labelFont);
    edtUser = edit(pnlBody, "edtUser", {28, 150, 160, 26});
    edtPassword = edit(pnlBody, "edtPassword", {198, 150, 160, 26});
    edtPassword->setEchoMode(QLineEdit::Password);

    lblSpeed = whiteLabel(pnlBody, "lblSpeed", QStringLiteral("Velocidade:"), {8, 188}, labelFont);
    chkLimit =
        choice<QCheckBox>(pnlBody, "chkLimit", QStringLiteral("Limitar os downloads a"), {8, 210, 0, 24});
    // The check box is as wide as its text, so the spin box and the kbit/s label follow it however
    // long that text renders.
    chkLimit->resize(chkLimit->sizeHint().width(), 24);
    spnLimit = new QSpinBox(pnlBody);
    spnLimit->setObjectName(QStringLiteral("spnLimit"));
    // The spin box starts at 1 because "no cap" is expressed by unticking chkLimit, not by a value
    // of 0.
    spnLimit->setRange(1, int(TUsuario::maiorLimiteKbps));
    spnLimit->setFont(Look::font(15));
    // Wide enough for the largest cap in whichever face stands in for Tahoma.
    spnLimit->setGeometry(chkLimit->geometry().right() + 6, 209, qMax(100, spnLimit->sizeHint().width()), 26);
    paintField(spnLimit);
    lblKbps = whiteLabel(pnlBody, "lblKbps", QStringLiteral("kbit/s"),
                         {spnLimit->geometry().right() + 6, 213}, Look::font(13));

    btnCancel = bodyButton(pnlBody, "btnCancel", QStringLiteral("Cancelar"),
                           QStringLiteral(":/icons/undo.svg"), {8, kButtonsTop, 140, 41});
    connect(btnCancel, &QPushButton::clicked, this, handler(this, &ConnectionDialog::btnCancelClick));
    // x = 366 − 4 − 134 = 228 inside the 362-pixel body; 118 wide, the button ends 16 pixels short
    // of the body's right edge.
    btnOk = bodyButton(pnlBody, "btnOk", QStringLiteral("OK"), QStringLiteral(":/icons/ok.svg"),
                       {kWidth - 4 - 134, kButtonsTop, 118, 41});
    connect(btnOk, &QPushButton::clicked, this, handler(this, &ConnectionDialog::btnOkClick));

    // Toggled is connected before fill runs, so fill's setChecked calls already re-run follow;
    // switching between radio buttons fires it once for each of the two.
    for (QAbstractButton *option :
         std::initializer_list<QAbstractButton *>{optNoProxy, optSystemProxy, optThisProxy, chkLimit})
        connect(option, &QAbstractButton::toggled, this, &ConnectionDialog::follow);
    // The tab order follows the form from top to bottom instead of the order in which the controls
    // were created.
    setTabOrder(optNoProxy, optSystemProxy);
    setTabOrder(optSystemProxy, optThisProxy);
    setTabOrder(optThisProxy, edtProxy);
    setTabOrder(edtProxy, edtUser);
    setTabOrder(edtUser, edtPassword);
    setTabOrder(edtPassword, chkLimit);
    setTabOrder(chkLimit, spnLimit);
}

void ConnectionDialog::fill()
{
    // A setting cfg.ini holds that is no address (edited by hand) is shown as the address it meant to be,
    // for the operator to mend; OK refuses it until then.
    const http::ProxyChoice proxy = http::ProxyChoice::fromText(m_settings.proxy);
    optNoProxy->setChecked(proxy.mode == Mode::None);
    optSystemProxy->setChecked(proxy.mode == Mode::System);
    optThisProxy->setChecked(proxy.mode == Mode::Explicit || proxy.mode == Mode::Invalid);
    // The dialog opens on the choice in force, not on the first of them.
    for (QRadioButton *option : {optNoProxy, optSystemProxy, optThisProxy})
        if (option->isChecked())
            option->setFocus();
    // The address is shown only for an explicit or unreadable proxy, so no stale text sits in the
    // disabled field.
    edtProxy->setText(optThisProxy->isChecked() ? proxy.text : QString());
    edtUser->setText(m_settings.user);
    edtPassword->setText(m_settings.password);
    chkLimit->setChecked(m_settings.limitKbps > 0);
    // With no cap, the spin box offers suggestedLimitKbps (1000) for when the box is ticked; a
    // stored value above the range is clamped by QSpinBox.
    spnLimit->setValue(m_settings.limitKbps > 0 ? int(m_settings.limitKbps) : suggestedLimitKbps);
    // Called directly because setChecked emits nothing when a state does not change, as with
    // chkLimit staying unticked.
    follow();
}

void ConnectionDialog::follow()
{
    edtProxy->setEnabled(optThisProxy->isChecked());
    // The user name and password apply to the system's proxy as well as to an explicit one.
    const bool anyProxy = !optNoProxy->isChecked();
    for (QWidget *control : std::initializer_list<QWidget *>{lblUser, edtUser, lblPassword, edtPassword})
        control->setEnabled(anyProxy);
    spnLimit->setEnabled(chkLimit->isChecked());
}

void ConnectionDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shows from the window system, such as a restore after minimising, do not re-emit shown; only
    // a show started by code does.
    if (event->spontaneous())
        return;
    // Queued, so that whoever drives the dialog acts inside its running event loop.
    QPointer<ConnectionDialog> guard(this);
    // The QPointer skips the signal if the dialog was destroyed or hidden before the queued call
    // ran.
    QTimer::singleShot(0, this, [guard] {
        if (guard && guard->isVisible())
            emit guard->shown();
    });
}

void ConnectionDialog::btnOkClick()
{
    // Edits are made on a copy, so a refused address returns with m_settings untouched.
    ConnectionSettings chosen = m_settings;
    // The mode read before the edit decides whether the proxy text needs rewriting at all.
    const Mode before = http::ProxyChoice::fromText(m_settings.proxy).mode;
    if (optThisProxy->isChecked()) {
        const QString problem = http::proxyAddressProblem(edtProxy->text());
        if (!problem.isEmpty()) {
            messageBox(this, problem, MessageKind::Warning);
            edtProxy->setFocus();
            edtProxy->selectAll();
            return;
        }
        // The trimmed address is stored, while the check above ran on the text as typed.
        chosen.proxy = edtProxy->text().trimmed();
    } else if (optSystemProxy->isChecked()) {
        // The profile's own words stay when they already say so: an absent key says the system's too.
        if (before != Mode::System)
            chosen.proxy = QStringLiteral("sistema");
    } else if (before != Mode::None) {
        // A profile that already reads as no proxy keeps its own text; any other is rewritten as
        // "nenhum".
        chosen.proxy = QStringLiteral("nenhum");
    }
    chosen.user = edtUser->text();
    chosen.password = edtPassword->text();
    // An unticked cap stores 0, which ConnectionSettings reads as no cap.
    chosen.limitKbps = chkLimit->isChecked() ? spnLimit->value() : 0;
    // The settings are assigned whole, only after every check has passed.
    m_settings = chosen;
    accept();
}

void ConnectionDialog::btnCancelClick()
{
    reject();
}

} // namespace quivel::ui
