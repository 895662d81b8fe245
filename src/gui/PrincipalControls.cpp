/*
 * Builds the main window's controls as children of one bevelled background panel: a coloured
 * header holding the logo picture and three flat icon buttons, and a coloured body below it
 * holding the file label, the progress bar and two captioned buttons. Every control is placed at
 * fixed coordinates and given an object name equal to its member's name. Each button's click is
 * routed through handler, so TFrmPrincipal's click methods run inside that boundary. The
 * background takes the window's rect(), so the window's size must be set before this runs.
 */
#include "gui/HandlerBoundary.h"
#include "gui/U_Principal.h"
#include "widgets/BevelPanel.h"
#include "widgets/Look.h"
#include "widgets/ProgressBar.h"
#include "widgets/SvgPicture.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

// The main window's controls, laid out at the fixed positions of its 468 x 314 form.

namespace {

// A flat, borderless header button that never takes keyboard focus, with its icon drawn glyph
// pixels square inside the geometry: 28 in the 30-pixel boxes, 40 in the 44-pixel one.
QToolButton *headerButton(QWidget *parent, const QString &icon, const QRect &geometry, int glyph)
{
    auto *button = new QToolButton(parent);
    button->setGeometry(geometry);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(glyph, glyph));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    return button;
}

} // namespace

void TFrmPrincipal::createControls()
{
    pnlFundo = new quivel::ui::BevelPanel(this);
    // The background covers the whole window; every later panel is placed inside it.
    pnlFundo->setGeometry(rect());

    // Header and body start 2 pixels in from each edge, so the bevel stays visible; the body
    // starts at 107, where the header (2 + 105) ends.
    pnlHeader = quivel::ui::colouredPanel(pnlFundo, quivel::ui::Look::headerColour(), QRect(2, 2, 464, 105));
    imgLogo = new quivel::ui::SvgPicture(QStringLiteral(":/images/header.svg"), pnlHeader);
    imgLogo->setGeometry(0, 4, 265, 97);
    // Minimise and close sit at the header's top right: 403 + 30 ends at 433, and close runs from
    // 434 to 464, the header's full width.
    btnMinimizar = headerButton(pnlHeader, QStringLiteral(":/icons/hide.svg"), QRect(403, 2, 30, 30), 28);
    btnFechar = headerButton(pnlHeader, QStringLiteral(":/icons/close.svg"), QRect(434, 2, 30, 30), 28);
    btnConfiguracoes =
        headerButton(pnlHeader, QStringLiteral(":/icons/settings.svg"), QRect(416, 54, 44, 44), 40);

    pnlBody = quivel::ui::colouredPanel(pnlFundo, quivel::ui::Look::bodyColour(), QRect(2, 107, 464, 205));
    lblArquivo = new QLabel(pnlBody);
    lblArquivo->move(8, 47);
    lblArquivo->setFont(quivel::ui::Look::font(13, true));
    // White text on the body's colour, with auto-fill painting that colour behind the label.
    QPalette rotulo = lblArquivo->palette();
    rotulo.setColor(QPalette::WindowText, Qt::white);
    rotulo.setColor(QPalette::Window, quivel::ui::Look::bodyColour());
    lblArquivo->setPalette(rotulo);
    lblArquivo->setAutoFillBackground(true);
    // A file name from the server is shown as it is, never read as markup.
    lblArquivo->setTextFormat(Qt::PlainText);
    lblArquivo->setText(QStringLiteral("Arquivo"));
    // Sized to the placeholder text "Arquivo".
    lblArquivo->adjustSize();

    barraProgresso = new quivel::ui::ProgressBar(pnlBody);
    // Spans the body but for the margins: 6 + 452 = 458 of 464 pixels.
    barraProgresso->setGeometry(6, 69, 452, 33);

    // Both body buttons share the row at 148: folder view on the left, sync on the right.
    btnVerPasta = quivel::ui::Look::bodyButton(pnlBody, QStringLiteral("Ver Arquivos"),
                                               QStringLiteral(":/icons/folder.svg"), QRect(8, 148, 177, 41));
    btnSincronizar =
        quivel::ui::Look::bodyButton(pnlBody, QStringLiteral("Sincronizar Agora"),
                                     QStringLiteral(":/icons/sync.svg"), QRect(240, 148, 210, 41));

    // Names are set in one pass after creation, so each control can be found by the same name its
    // member has.
    const std::initializer_list<std::pair<QWidget *, const char *>> nomes{
        {pnlFundo, "pnlFundo"},
        {pnlHeader, "pnlHeader"},
        {imgLogo, "imgLogo"},
        {btnMinimizar, "btnMinimizar"},
        {btnFechar, "btnFechar"},
        {btnConfiguracoes, "btnConfiguracoes"},
        {pnlBody, "pnlBody"},
        {lblArquivo, "lblArquivo"},
        {barraProgresso, "barraProgresso"},
        {btnVerPasta, "btnVerPasta"},
        {btnSincronizar, "btnSincronizar"}};
    for (const auto &[controle, nome] : nomes)
        controle->setObjectName(QLatin1String(nome));

    using quivel::ui::handler;
    // Each connection is bound to this window, so it ends when the window is destroyed.
    connect(btnMinimizar, &QToolButton::clicked, this, handler(this, &TFrmPrincipal::btnMinimizarClick));
    connect(btnFechar, &QToolButton::clicked, this, handler(this, &TFrmPrincipal::btnFecharClick));
    connect(btnConfiguracoes, &QToolButton::clicked, this,
            handler(this, &TFrmPrincipal::btnConfiguracoesClick));
    connect(btnVerPasta, &QPushButton::clicked, this, handler(this, &TFrmPrincipal::btnVerPastaClick));
    connect(btnSincronizar, &QPushButton::clicked, this, handler(this, &TFrmPrincipal::btnSincronizarClick));
}
