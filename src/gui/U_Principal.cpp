#include "gui/U_Principal.h"

#include "account/U_Usuario.h"
#include "base/ProductTexts.h"
#include "base/QuitRequest.h"
#include "gui/HandlerBoundary.h"
#include "gui/HistoryWindow.h"
#include "gui/MessageBox.h"
#include "gui/ModalShowing.h"
#include "gui/RunFailureTexts.h"
#include "gui/TrayIcon.h"
#include "gui/TrayStatus.h"
#include "gui/U_Configuracoes.h"
#include "record/RunJournal.h"
#include "schedule/Schedule.h"
#include "schedule/ScheduleBeatWriter.h"
#include "sync/JournalRuns.h"
#include "sync/SyncRun.h"
#include "widgets/Look.h"
#include "widgets/ProgressBar.h"
#include "widgets/WorkArea.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace {

const QString applicationTitle = QStringLiteral("QUIVEL PR");
const QString closeQuestion = QStringLiteral("Deseja realmente fechar o sistema");

} // namespace

TFrmPrincipal::TFrmPrincipal(TUsuario &profile, PrincipalOptions options, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_profile(profile),
      m_options(std::move(options)), m_format(m_options.format.value_or(quivel::FormatSettings::fromSystem()))
{
    setWindowTitle(applicationTitle);
    setFont(quivel::ui::Look::font(11, false));
    setFixedSize(468, 314);
    quivel::ui::centreOnWorkArea(*this);

    m_run = std::make_unique<quivel::SyncRun>(m_profile);
    if (m_options.retryDelays)
        m_run->setRetryDelays(*m_options.retryDelays);
    if (m_options.clock)
        m_run->setClock(m_options.clock);
    // Every run leaves its record beside cfg.ini.
    m_journal = new quivel::RunJournal(quivel::Journal::pathBeside(m_profile.enderecoIni()),
                                       QStringLiteral("QuivelPR"), this);
    quivel::journalRuns(*m_run, *m_journal);
    if (m_options.clock)
        m_journal->setClock(m_options.clock);

    m_schedule = std::make_unique<quivel::Schedule>(m_profile, *m_run);
    m_schedule->setIntervals(m_options.primeiraVezInterval, m_options.buscarAudiosInterval);
    if (m_options.clock)
        m_schedule->setClock(m_options.clock);
    // Monitoring reads from it that a schedule runs, and when it tries next.
    m_scheduleBeat = std::make_unique<quivel::ScheduleBeatWriter>(
        *m_schedule, m_profile, quivel::ScheduleBeat::pathBeside(m_profile.enderecoIni()),
        QStringLiteral("QuivelPR"));
    if (m_options.clock)
        m_scheduleBeat->setClock(m_options.clock);
    connect(m_schedule.get(), &quivel::Schedule::tickFailed, this,
            quivel::ui::handler(this, &TFrmPrincipal::scheduledRunFailed));
    connect(m_schedule.get(), &quivel::Schedule::purged, m_journal, &quivel::RunJournal::notePurge);
    connect(m_schedule.get(), &quivel::Schedule::folderMissing, this,
            quivel::ui::handler(this, &TFrmPrincipal::folderMissing));
    // The fixed file in use is news, not a failure, and it is over once the file is published.
    connect(m_schedule.get(), &quivel::Schedule::fixedFileInUse, this, &quivel::ui::showNotice);
    connect(m_run.get(), &quivel::SyncRun::fixedFilePublished, this, &quivel::ui::closeNotice);
    // A failure box left open is over once a later run has gone through; another failure leaves it.
    connect(m_run.get(), &quivel::SyncRun::runEnded, this, [](const quivel::RunRecord &record) {
        if (record.failure.isEmpty())
            quivel::ui::closeRunFailure();
    });

    // The bar shows a transfer a few dozen times a second, however often pieces of it arrive.
    m_run->setProgressInterval(m_options.progressInterval);
    createControls();

    m_tray = new quivel::ui::TrayIcon(*this, this);
    using quivel::ui::handler;
    connect(m_tray, &quivel::ui::TrayIcon::clicked, this, handler(this, &TFrmPrincipal::trayIconClicked));
    connect(m_tray, &quivel::ui::TrayIcon::hideOrRestoreChosen, this,
            handler(this, &TFrmPrincipal::MenuOcultar_RestaurarClick));
    connect(m_tray, &quivel::ui::TrayIcon::closeChosen, this, handler(this, &TFrmPrincipal::MenuFecharClick));
    connect(m_tray, &quivel::ui::TrayIcon::historyChosen, this, handler(this, &TFrmPrincipal::showHistory));
    // The state where the operator looks: the icon's tip, its warning mark and notifications.
    m_status = new quivel::ui::TrayStatus(*m_tray, *m_run, *m_journal, m_profile, *this, this);
    if (m_options.clock)
        m_status->setClock(m_options.clock);

    connect(m_run.get(), &quivel::SyncRun::runningChanged, this,
            [this](bool running) { btnSincronizar->setEnabled(!running); });
    // The label belongs to the file, not to one try: a download cut off and tried again, or resumed,
    // keeps its name on screen until the file is done.
    connect(m_run.get(), &quivel::SyncRun::fileStarted, this,
            [this](const QString &nome) { quivel::ui::reportFailures([&] { showFileName(nome); }); });
    connect(m_run.get(), &quivel::SyncRun::fileFinished, this,
            [this] { quivel::ui::reportFailures([this] { showFileName(QString()); }); });
    // Only the downloads drive the display; the sign-in and list requests are not shown.
    connect(m_run.get(), &quivel::SyncRun::transferBegin, this,
            quivel::ui::handler(this, &TFrmPrincipal::onTransferBegin));
    connect(m_run.get(), &quivel::SyncRun::transferProgress, this,
            quivel::ui::handler(this, &TFrmPrincipal::onTransferProgress));
    connect(m_run.get(), &quivel::SyncRun::transferEnd, this,
            quivel::ui::handler(this, &TFrmPrincipal::onTransferEnd));
    btnSincronizar->setEnabled(!m_run->isRunning());

    applyFormat(m_format);

    quivel::ui::setFailureOwner(this);
    // Regional settings changed on the desktop reach the application object.
    qApp->installEventFilter(this);
}

TFrmPrincipal::~TFrmPrincipal()
{
    delete m_history; // a window of its own, gone with the main one
    qApp->removeEventFilter(this);
}

void TFrmPrincipal::applyFormat(const quivel::FormatSettings &format)
{
    m_format = format;
    m_run->setFormatSettings(format);
    m_schedule->setFormatSettings(format);
    if (m_status)
        m_status->setFormatSettings(format);
}

QSystemTrayIcon *TFrmPrincipal::trayIcon() const
{
    return m_tray->icon();
}

bool TFrmPrincipal::encerramentoPedido() const
{
    return quivel::QuitRequest::instance().isRequested();
}

bool TFrmPrincipal::folderExists() const
{
    const QString pasta = m_profile.Pasta();
    return !pasta.isEmpty() && QFileInfo(pasta).isDir();
}

// --- showing, the notification icon and its menu ---

void TFrmPrincipal::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    quivel::ui::reportFailures([this] { FormShow(); });
}

void TFrmPrincipal::FormShow()
{
    if (!FPrimeiraExibicao)
        return;
    // Cleared first: showing the window again from the icon while the folder is being asked for must
    // not start a second first showing inside this one.
    FPrimeiraExibicao = false;

    m_schedule->limpezaInicial();
    LimparProgresso();
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    m_tray->show();
    m_status->refresh();

    if (m_profile.Email().isEmpty())
        return;
    // "Fechar" from the icon's menu closes the settings window and ends this loop; the start-up then
    // does not run the application's loop at all.
    while (!folderExists() && !encerramentoPedido())
        btnConfiguracoesClick();
    if (encerramentoPedido())
        return;
    m_schedule->start();
}

void TFrmPrincipal::trayIconClicked()
{
    if (isVisible() && !isMinimized())
        hideToTray();
    else
        showAgain();
}

void TFrmPrincipal::MenuOcultar_RestaurarClick()
{
    if (isVisible())
        btnMinimizarClick();
    else
        showAgain();
}

bool TFrmPrincipal::trayAvailable() const
{
    return m_options.trayAvailable ? m_options.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

QDateTime TFrmPrincipal::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTime();
}

void TFrmPrincipal::hideToTray()
{
    // Without a notification area a hidden window could not be found again.
    if (trayAvailable())
        hide();
    else
        showMinimized();
}

void TFrmPrincipal::showHistory()
{
    // One window, brought back and raised when asked for again; it follows the journal while open.
    if (!m_history) {
        m_history =
            new quivel::ui::HistoryWindow(m_journal->journal().path(), [this] { return m_profile.Pasta(); });
        m_history->setAttribute(Qt::WA_DeleteOnClose);
        if (m_options.clock)
            m_history->setClock(m_options.clock);
    }
    // A minimised one comes back as it was before.
    m_history->setWindowState(m_history->windowState() & ~Qt::WindowMinimized);
    m_history->show();
    m_history->raise();
    m_history->activateWindow();
}

void TFrmPrincipal::showAgain()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

// --- buttons ---

void TFrmPrincipal::MenuFecharClick()
{
    btnFecharClick();
}

void TFrmPrincipal::btnFecharClick()
{
    if (quivel::ui::messageBox(this, closeQuestion, quivel::ui::MessageKind::Question) !=
        quivel::ui::Answer::Yes)
        return;
    quivel::QuitRequest::instance().request();
}

void TFrmPrincipal::btnMinimizarClick()
{
    hideToTray();
}

void TFrmPrincipal::btnConfiguracoesClick()
{
    // One settings window at a time: a tick or the icon's menu must not stack a second one on it.
    if (m_settingsOpen)
        return;
    m_settingsOpen = true;
    quivel::ui::reportFailures([this] {
        // A child of this window: modal to it alone, so the icon and its menu stay usable.
        TFrmConfiguracoes FrmConfiguracoes(m_profile, m_format, this);
        quivel::ui::showModal(FrmConfiguracoes);
    });
    m_settingsOpen = false;
}

void TFrmPrincipal::btnVerPastaClick()
{
    // The folder the companion may have saved since is the one the station means.
    m_profile.reloadSaved();
    if (folderExists()) {
        const QUrl url = QUrl::fromLocalFile(m_profile.Pasta());
        if (m_options.openUrl)
            m_options.openUrl(url);
        else
            QDesktopServices::openUrl(url);
        return;
    }
    folderMissing();
}

void TFrmPrincipal::folderMissing()
{
    // The minute's check finds the folder missing again while the user still reads the last warning.
    if (m_folderWarningOpen)
        return;
    m_folderWarningOpen = true;
    quivel::ui::messageBox(this, quivel::folderMissingText(), quivel::ui::MessageKind::Warning);
    btnConfiguracoesClick();
    m_folderWarningOpen = false;
}

void TFrmPrincipal::btnSincronizarClick()
{
    Sincronizar();
}

// --- the run and the schedule, kept in the core ---

void TFrmPrincipal::Sincronizar()
{
    try {
        m_run->Sincronizar();
    } catch (const quivel::FolderMissing &) {
        folderMissing();
    } catch (const quivel::PublishedFileInUse &inUse) {
        quivel::ui::showNotice(inUse.message());
    } catch (...) {
        // The operator pressed the button and waits for the answer: the box, over the main window.
        quivel::ui::showRunFailure(
            quivel::ui::runFailureBoxText(quivel::failureMessage(std::current_exception()), now()), true);
    }
}

void TFrmPrincipal::scheduledRunFailed(const QString &message)
{
    // Nobody asked for this run and nobody may be at the screen: the tray tells it, and its tip and mark
    // keep saying it. A box would sit in the middle of the screen of a program living in the tray.
    if (trayAvailable()) {
        m_status->notifyRunFailure(message);
        return;
    }
    // Without a tray no notification is seen: a box, but one that holds nothing up.
    quivel::ui::showRunFailure(quivel::ui::runFailureBoxText(message, now()), false);
}

void TFrmPrincipal::tmrBuscarAudiosTimer()
{
    quivel::ui::reportFailures([&] { m_schedule->tmrBuscarAudiosTimer(); });
}

// --- the progress display ---

void TFrmPrincipal::onTransferBegin(qint64 total)
{
    m_transferTotal = total;
    barraProgresso->setMaximum64(total);
    barraProgresso->setPosition64(0);
}

void TFrmPrincipal::onTransferProgress(qint64 count)
{
    // The text first: moving the bar repaints it at once, and must show the new text with it.
    barraProgresso->setBarText(m_format.progressText(count, m_transferTotal));
    barraProgresso->setPosition64(count);
}

void TFrmPrincipal::onTransferEnd()
{
    // The end of one try: the file's name stays until the file is done (fileFinished).
    emptyBar();
}

void TFrmPrincipal::LimparProgresso()
{
    emptyBar();
    showFileName(QString());
}

void TFrmPrincipal::emptyBar()
{
    // The text goes before the bar empties: the bar repaints at once, and an emptied bar must not
    // show the last "100,00%".
    barraProgresso->setBarText(QString());
    barraProgresso->setPosition64(0);
}

void TFrmPrincipal::showFileName(const QString &nome)
{
    lblArquivo->setText(nome);
    lblArquivo->adjustSize();
}

// --- events ---

void TFrmPrincipal::followSystemFormat()
{
    // Settings a test chose stay as chosen.
    if (!m_options.format)
        applyFormat(quivel::FormatSettings::fromSystem());
}

void TFrmPrincipal::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        followSystemFormat();
}

void TFrmPrincipal::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // A close that comes from the desktop rather than our buttons ends the application without asking.
    if (event->spontaneous())
        quivel::QuitRequest::instance().request();
}

bool TFrmPrincipal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::LocaleChange)
        quivel::ui::reportFailures([this] { followSystemFormat(); });
    return QWidget::eventFilter(watched, event);
}
