/*
 * A frameless settings dialog. It shows the profile's account fields read-only and lets the user
 * change the destination folder, the daily time, the choice of keeping yesterday's audio and the
 * connection settings. The constructor builds the controls. Each show the program starts reloads
 * the profile and fills the controls through FormShow. Salvar checks the folder, writes the values
 * into the profile and saves cfg.ini; if any step throws, it puts the earlier values back and lets
 * the exception reach the handler's edge, otherwise it closes. Return, Enter and Escape are
 * swallowed, so only the buttons end the dialog.
 */
#include "gui/U_Configuracoes.h"

#include "account/U_Usuario.h"
#include "base/Failure.h"
#include "base/ProductTexts.h"
#include "gui/FolderDialog.h"
#include "gui/HandlerBoundary.h"
#include "gui/MessageBox.h"
#include "gui/ModalShowing.h"
#include "widgets/BevelPanel.h"
#include "widgets/Look.h"
#include "widgets/WorkArea.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimeEdit>
#include <QToolButton>

namespace {

// Grey background and dark text mark the account fields as not editable.
const QColor kReadOnlyBack(230, 230, 230);
// The row under the time that holds the choice of keeping the other day's audio; what lies below it moves
// down by as much.
constexpr int kChoiceRow = 30;
const QColor kReadOnlyText(58, 58, 58);

// Sized to its text before it is moved, so the label only needs a position.
QLabel *whiteLabel(QWidget *parent, const char *name, const QString &text, QPoint at, const QFont &font)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    label->adjustSize();
    label->move(at);
    return label;
}

// Every edit made here is read-only and out of the tab order; even the folder edit only changes
// through the picker.
QLineEdit *edit(QWidget *parent, const char *name, const QRect &geometry, const QColor &back,
                const QColor &text)
{
    auto *line = new QLineEdit(parent);
    line->setObjectName(QLatin1String(name));
    line->setGeometry(geometry);
    line->setReadOnly(true);
    line->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    line->setFont(quivel::ui::Look::font(15));
    QPalette pal = line->palette();
    pal.setColor(QPalette::Base, back);
    pal.setColor(QPalette::Text, text);
    line->setPalette(pal);
    return line;
}

// Look::bodyButton with the object name added, so the control can be found by name.
QPushButton *bodyButton(QWidget *parent, const char *name, const QString &caption, const QString &icon,
                        const QRect &geometry)
{
    QPushButton *button = quivel::ui::Look::bodyButton(parent, caption, icon, geometry);
    button->setObjectName(QLatin1String(name));
    return button;
}

// Characters of code 32 and below, stripped from both ends.
QString stripped(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

// Frameless, so the header's own close button stands in for the title bar.
TFrmConfiguracoes::TFrmConfiguracoes(TUsuario &profile, const quivel::FormatSettings &format, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_profile(profile), m_format(format)
{
    setObjectName(QStringLiteral("FrmConfiguracoes"));
    setWindowTitle(QStringLiteral("Configurações"));
    setFont(quivel::ui::Look::font(11));
    // The form's 386 × 409, and one row more for the choice of keeping the other day's audio.
    setFixedSize(386, 409 + kChoiceRow);
    createControls();

    // Centred on the work area of the parent's screen; with no parent, a null screen is passed.
    quivel::ui::centreOnWorkArea(*this, parent ? parent->screen() : nullptr);
}

void TFrmConfiguracoes::createControls()
{
    auto *fundo = new quivel::ui::BevelPanel(this);
    pnlFundo = fundo;
    pnlFundo->setObjectName(QStringLiteral("pnlFundo"));
    pnlFundo->setGeometry(rect());
    QPalette face = pnlFundo->palette();
    // The background's window colour is set to the palette's button colour.
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    pnlFundo->setPalette(face);

    // The body runs from 37 to 37 + 400 = 437, leaving 2 pixels of bevel at the 439-pixel bottom.
    pnlBody = quivel::ui::colouredPanel(pnlFundo, quivel::ui::Look::bodyColour(),
                                        QRect(2, 37, 382, 370 + kChoiceRow));
    pnlBody->setObjectName(QStringLiteral("pnlBody"));
    // The header covers the body's top six pixels.
    pnlHeader = quivel::ui::colouredPanel(pnlFundo, quivel::ui::Look::headerColour(), QRect(2, 2, 382, 41));
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    // Raised so the header, drawn from 2 to 43, covers the body's top pixels from 37.
    pnlHeader->raise();

    lblTitle = whiteLabel(pnlHeader, "lblTitle", QStringLiteral("Configurações"), {16, 8},
                          quivel::ui::Look::font(16, true));

    btnFechar = new QToolButton(pnlHeader);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    btnFechar->setGeometry(352, 2, 30, 30);
    btnFechar->setAutoRaise(true);
    btnFechar->setFocusPolicy(Qt::NoFocus);
    btnFechar->setCursor(Qt::PointingHandCursor);
    btnFechar->setIcon(QIcon(QStringLiteral(":/icons/close.svg")));
    btnFechar->setIconSize(QSize(28, 28));
    connect(btnFechar, &QToolButton::clicked, this,
            quivel::ui::handler(this, &TFrmConfiguracoes::btnFecharClick));

    const QFont labelFont = quivel::ui::Look::font(13, true);
    lblEmail = whiteLabel(pnlBody, "lblEmail", QStringLiteral("E-mail:"), {8, 8}, labelFont);
    lblNome = whiteLabel(pnlBody, "lblNome", QStringLiteral("Nome:"), {8, 58}, labelFont);
    lblSobrenome = whiteLabel(pnlBody, "lblSobrenome", QStringLiteral("Sobrenome:"), {8, 108}, labelFont);
    lblCidade = whiteLabel(pnlBody, "lblCidade", QStringLiteral("Cidade:"), {8, 158}, labelFont);
    lblPasta = whiteLabel(pnlBody, "lblPasta", QStringLiteral("Pasta:"), {8, 208}, labelFont);
    lblHora = whiteLabel(pnlBody, "lblHora", QStringLiteral("Hora:"), {8, 258}, labelFont);

    edtEmail = edit(pnlBody, "edtEmail", QRect(8, 26, 370, 26), kReadOnlyBack, kReadOnlyText);
    edtNome = edit(pnlBody, "edtNome", QRect(8, 76, 370, 26), kReadOnlyBack, kReadOnlyText);
    edtSobrenome = edit(pnlBody, "edtSobrenome", QRect(8, 126, 370, 26), kReadOnlyBack, kReadOnlyText);
    edtCidade = edit(pnlBody, "edtCidade", QRect(8, 176, 370, 26), kReadOnlyBack, kReadOnlyText);
    // Narrower (342) to leave room for the "..." button at 349, and white with normal text, unlike
    // the grey account fields, although it is still read-only.
    edtPasta = edit(pnlBody, "edtPasta", QRect(8, 226, 342, 26), Qt::white,
                    QGuiApplication::palette().color(QPalette::Text));

    edtHora = new QTimeEdit(pnlBody);
    edtHora->setObjectName(QStringLiteral("edtHora"));
    edtHora->setGeometry(8, 276, 89, 26);
    // Shows hours and minutes only; the saved time's seconds are kept apart in m_seconds.
    edtHora->setDisplayFormat(QStringLiteral("HH:mm"));
    edtHora->setCalendarPopup(false);
    edtHora->setFont(quivel::ui::Look::font(15));
    QPalette horaPal = edtHora->palette();
    horaPal.setColor(QPalette::Base, Qt::white);
    edtHora->setPalette(horaPal);

    btnBuscarPasta = new QPushButton(QStringLiteral("..."), pnlBody);
    btnBuscarPasta->setObjectName(QStringLiteral("btnBuscarPasta"));
    btnBuscarPasta->setGeometry(349, 225, 29, 28);
    btnBuscarPasta->setFont(quivel::ui::Look::font(16));
    // Not auto-default, so the button is never made the dialog's default button.
    btnBuscarPasta->setAutoDefault(false);
    connect(btnBuscarPasta, &QPushButton::clicked, this,
            quivel::ui::handler(this, &TFrmConfiguracoes::btnBuscarPastaClick));
    setTabOrder(edtHora, btnBuscarPasta);

    chkManterAnterior =
        new QCheckBox(QStringLiteral("Manter o áudio de ontem no ar até chegar o de hoje"), pnlBody);
    chkManterAnterior->setObjectName(QStringLiteral("chkManterAnterior"));
    chkManterAnterior->setGeometry(8, 312, 370, 24);
    chkManterAnterior->setFont(quivel::ui::Look::font(13));
    QPalette choicePal = chkManterAnterior->palette();
    choicePal.setColor(QPalette::WindowText, Qt::white);
    chkManterAnterior->setPalette(choicePal);
    setTabOrder(btnBuscarPasta, chkManterAnterior);

    // On the time's row, right-aligned with "...": nothing of the window moves for it.
    btnConexao = new QPushButton(QStringLiteral("Conexão..."), pnlBody);
    btnConexao->setObjectName(QStringLiteral("btnConexao"));
    btnConexao->setGeometry(258, 276, 120, 26);
    btnConexao->setFont(quivel::ui::Look::font(13));
    btnConexao->setAutoDefault(false);
    connect(btnConexao, &QPushButton::clicked, this,
            quivel::ui::handler(this, &TFrmConfiguracoes::btnConexaoClick));
    setTabOrder(chkManterAnterior, btnConexao);

    btnSalvar = bodyButton(pnlBody, "btnSalvar", QStringLiteral("Salvar"), QStringLiteral(":/icons/save.svg"),
                           QRect(248, 315 + kChoiceRow, 118, 41));
    connect(btnSalvar, &QPushButton::clicked, this,
            quivel::ui::handler(this, &TFrmConfiguracoes::btnSalvarClick));
    btnCancelar = bodyButton(pnlBody, "btnCancelar", QStringLiteral("Cancelar"),
                             QStringLiteral(":/icons/undo.svg"), QRect(8, 315 + kChoiceRow, 140, 41));
    connect(btnCancelar, &QPushButton::clicked, this,
            quivel::ui::handler(this, &TFrmConfiguracoes::btnCancelarClick));

    // Execute returns true when a folder was picked, and Directory then gives it.
    dlgPasta = new TFolderDialog(this);
    dlgPasta->setObjectName(QStringLiteral("dlgPasta"));
    dlgPasta->setTitle(QStringLiteral("QUIVEL PR"));
    dlgPasta->setOptions({TFolderDialog::fdoNewDialogStyle});
    dlgPasta->setDialogPosition(TFolderDialog::fdpScreenCenter);
    dlgPasta->setDialogX(0);
    dlgPasta->setDialogY(0);
    dlgPasta->setCaption(QString());
}

void TFrmConfiguracoes::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shows the window system raises by itself, such as a restore, do not refill the controls, so
    // edits in progress survive. A Failure thrown by FormShow is reported by reportFailures.
    if (event->spontaneous())
        return;
    quivel::ui::reportFailures([this] { FormShow(); });
}

void TFrmConfiguracoes::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    // QDialog would otherwise close on Escape and press the default button on Enter; accepting the
    // keys here leaves saving and closing to the buttons.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TFrmConfiguracoes::FormShow()
{
    // The companion may have saved another folder or time since this profile last read cfg.ini.
    m_profile.reloadSaved();
    edtEmail->setText(m_profile.Email());
    edtNome->setText(m_profile.Nome());
    edtSobrenome->setText(m_profile.Sobrenome());
    edtCidade->setText(m_profile.Cidade());

    // A saved time that does not parse falls back to 08:00, read in the same format. If even that
    // fails, a Failure is thrown, and the folder, choice and connection are left unfilled.
    std::optional<QTime> hora = m_format.parseTime(m_profile.Hora());
    if (!hora) {
        const QString padrao = QStringLiteral("08:00");
        hora = m_format.parseTime(padrao);
        if (!hora)
            throw quivel::Failure(
                QCoreApplication::translate("Settings", "'%1' is not a valid time").arg(padrao));
    }
    // Kept because the edit shows no seconds: with 06:00:30 saved and 07:15 picked, Salvar writes
    // 07:15:30.
    m_seconds = hora->second();
    edtHora->setTime(*hora);

    edtPasta->setText(m_profile.Pasta());
    chkManterAnterior->setChecked(m_profile.ManterAnterior());
    // The connection dialog receives this copy; Salvar writes m_connection into the profile.
    m_connection = {m_profile.Proxy(), m_profile.ProxyUsuario(), m_profile.ProxySenha(),
                    m_profile.LimiteKbps()};
}

void TFrmConfiguracoes::btnBuscarPastaClick()
{
    // The picker opens at the destination folder in the edit when it exists, else where it last was.
    const QString pasta = edtPasta->text();
    // The picker is only moved to a folder that exists as a directory.
    if (!pasta.isEmpty() && QFileInfo(pasta).isDir())
        dlgPasta->setDirectory(pasta);
    if (dlgPasta->Execute())
        edtPasta->setText(dlgPasta->Directory());
}

void TFrmConfiguracoes::btnConexaoClick()
{
    // The dialog lives on the stack, so the pointer passed with connectionDialogShown is valid
    // only while showModal runs.
    quivel::ui::ConnectionDialog dialog(m_connection, this);
    connect(&dialog, &quivel::ui::ConnectionDialog::shown, this,
            [this, &dialog] { emit connectionDialogShown(&dialog); });
    quivel::ui::showModal(dialog);
}

void TFrmConfiguracoes::btnSalvarClick()
{
    const QString pasta = edtPasta->text();
    // A blank or whitespace-only folder is refused with a warning, and the dialog stays open.
    if (stripped(pasta).isEmpty()) {
        quivel::ui::messageBox(this, QStringLiteral("A Pasta para salvar arquivos deve ser informada."),
                               quivel::ui::MessageKind::Warning);
        return;
    }
    // The folder must exist as a directory at the moment of saving.
    if (!QFileInfo(pasta).isDir()) {
        quivel::ui::messageBox(this, quivel::folderNotFoundText(), quivel::ui::MessageKind::Warning);
        return;
    }
    const QTime picked = edtHora->time();
    // The earlier values are captured before any setter runs, so a failed save can put them all
    // back.
    const QString horaAnterior = m_profile.Hora();
    const QString pastaAnterior = m_profile.Pasta();
    const bool manterAnterior = m_profile.ManterAnterior();
    const quivel::ui::ConnectionSettings conexaoAnterior{m_profile.Proxy(), m_profile.ProxyUsuario(),
                                                         m_profile.ProxySenha(), m_profile.LimiteKbps()};
    const auto setConexao = [this](const quivel::ui::ConnectionSettings &conexao) {
        m_profile.setProxy(conexao.proxy);
        m_profile.setProxyUsuario(conexao.user);
        m_profile.setProxySenha(conexao.password);
        m_profile.setLimiteKbps(conexao.limitKbps);
    };
    try {
        // The picked hour and minute plus the seconds kept from FormShow, written as text in the
        // format's time style.
        m_profile.setHora(m_format.timeText(QTime(picked.hour(), picked.minute(), m_seconds)));
        m_profile.setPasta(pasta);
        m_profile.setManterAnterior(chkManterAnterior->isChecked());
        setConexao(m_connection);
        // Written last, after every value is set in the profile, so the file gets the whole set at
        // once.
        m_profile.SalvarArquivoIni();
    } catch (...) {
        // What was not saved is not in force either: the runs keep the settings cfg.ini holds.
        m_profile.setHora(horaAnterior);
        m_profile.setPasta(pastaAnterior);
        m_profile.setManterAnterior(manterAnterior);
        setConexao(conexaoAnterior);
        // Reported at the handler's edge; the window stays open, so the user can pick another folder or
        // cancel.
        throw;
    }
    // Reached only when the save succeeded.
    close();
}

void TFrmConfiguracoes::btnCancelarClick()
{
    // Closes without writing. The edits are dropped, and the next show refills the controls from
    // the profile.
    close();
}

void TFrmConfiguracoes::btnFecharClick()
{
    // Same as Cancelar: the header's close button discards the edits.
    close();
}
