#pragma once

#include "base/FormatSettings.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class TUsuario;

namespace quivel {
class RunJournal;
class Schedule;
class ScheduleBeatWriter;
class SyncRun;
namespace ui {
class BevelPanel;
class ProgressBar;
class SvgPicture;
class TrayIcon;
class TrayStatus;
class HistoryWindow;
} // namespace ui
} // namespace quivel

// What the main window takes from outside; the defaults are the application's own.
struct PrincipalOptions {
    // Regional settings for texts; unset, the system's are taken and followed when they change.
    std::optional<quivel::FormatSettings> format;
    std::chrono::milliseconds primeiraVezInterval{10000};
    std::chrono::milliseconds buscarAudiosInterval{60000};
    // How often at most the run tells of a running transfer (the bar and the tip follow it).
    std::chrono::milliseconds progressInterval{50};
    // Waits before the retries of a download; unset, the run's own.
    std::optional<QList<std::chrono::milliseconds>> retryDelays;
    // The clock of the schedule and of the run's stamp; unset, the system clock.
    std::function<QDateTime()> clock;
    // Opens a folder in the file manager; unset, QDesktopServices::openUrl.
    std::function<bool(const QUrl &)> openUrl;
    // Whether the desktop has a notification area, where hiding goes and the schedule's failures are
    // notified; unset, asked of QSystemTrayIcon.
    std::function<bool()> trayAvailable;
};

// The main window: header with the settings, hide and close buttons, the running download's name and
// progress, "Ver Arquivos" and "Sincronizar Agora". It lives in the notification area, owns the
// synchronisation run and the schedule, and only shows what they do.
class TFrmPrincipal : public QWidget {
    Q_OBJECT
public:
    explicit TFrmPrincipal(TUsuario &profile, PrincipalOptions options = {}, QWidget *parent = nullptr);
    ~TFrmPrincipal() override; // FormDestroy

    quivel::SyncRun &run() { return *m_run; }
    quivel::Schedule &schedule() { return *m_schedule; }
    // The icon appears at the first showing; until then trayIcon() is null.
    quivel::ui::TrayIcon &tray() { return *m_tray; }
    QSystemTrayIcon *trayIcon() const;
    // True once a quit was requested; the first showing then stops asking for a folder.
    bool encerramentoPedido() const;

    quivel::ui::BevelPanel *pnlFundo = nullptr;
    QWidget *pnlBody = nullptr;
    quivel::ui::ProgressBar *barraProgresso = nullptr;
    QWidget *pnlHeader = nullptr;
    QToolButton *btnConfiguracoes = nullptr;
    quivel::ui::SvgPicture *imgLogo = nullptr;
    QToolButton *btnMinimizar = nullptr;
    QToolButton *btnFechar = nullptr;
    QPushButton *btnVerPasta = nullptr;
    QPushButton *btnSincronizar = nullptr;
    QLabel *lblArquivo = nullptr;

public slots:
    void FormShow();
    void MenuOcultar_RestaurarClick();
    void MenuFecharClick();
    void btnFecharClick();
    void btnMinimizarClick();
    void btnConfiguracoesClick();
    void btnVerPastaClick();
    void btnSincronizarClick();

    void Sincronizar();
    void tmrBuscarAudiosTimer();

    void onTransferBegin(qint64 total);
    void onTransferProgress(qint64 count);
    void onTransferEnd();
    void LimparProgresso();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void applyFormat(const quivel::FormatSettings &format);
    void followSystemFormat();
    void folderMissing();
    // A run the schedule started failed (or its tick did).
    void scheduledRunFailed(const QString &message);
    bool folderExists() const;
    bool trayAvailable() const;
    // The clock of the schedule and of the run.
    QDateTime now() const;
    void trayIconClicked();
    void hideToTray();
    void showAgain();
    void emptyBar();
    void showFileName(const QString &nome);
    void showHistory();

    TUsuario &m_profile;
    PrincipalOptions m_options;
    quivel::FormatSettings m_format;
    std::unique_ptr<quivel::SyncRun> m_run;
    std::unique_ptr<quivel::Schedule> m_schedule;
    // After the schedule, so that it says "stopped" while the schedule still exists.
    std::unique_ptr<quivel::ScheduleBeatWriter> m_scheduleBeat;
    quivel::RunJournal *m_journal = nullptr;
    quivel::ui::TrayStatus *m_status = nullptr;
    QPointer<quivel::ui::HistoryWindow> m_history;
    quivel::ui::TrayIcon *m_tray = nullptr;
    qint64 m_transferTotal = 0;
    bool FPrimeiraExibicao = true;
    bool m_settingsOpen = false;
    bool m_folderWarningOpen = false;
};
