#include "gui/TrayStatus.h"

#include "account/U_Usuario.h"
#include "base/BoundedText.h"
#include "gui/RunFailureTexts.h"
#include "gui/TrayIcon.h"
#include "record/Journal.h"
#include "record/RunJournal.h"
#include "sync/SyncRun.h"

#include <QFileInfo>
#include <QWidget>

namespace quivel::ui {

namespace {

// "Não foi salvo: b.mp3 (why)", or how many and which.
QString notSavedText(const RunRecord &record)
{
    QStringList names;
    QString reason;
    for (const FileRecord &file : record.files) {
        if (file.result == FileOutcome::Saved)
            continue;
        names.append(file.name);
        reason = reasonText(file.reason);
    }
    if (names.size() == 1)
        return boundedLine(reason.isEmpty()
                               ? QStringLiteral("Não foi salvo: %1").arg(names.first())
                               : QStringLiteral("Não foi salvo: %1 (%2)").arg(names.first(), reason));
    return boundedLine(QStringLiteral("%1 arquivos não foram salvos: %2")
                           .arg(names.size())
                           .arg(names.join(QStringLiteral(", "))));
}

} // namespace

TrayStatus::TrayStatus(TrayIcon &tray, SyncRun &run, RunJournal &journal, TUsuario &profile, QWidget &window,
                       QObject *parent)
    : QObject(parent), m_tray(tray), m_journal(journal.journal()), m_profile(profile), m_window(window)
{
    readJournalIfChanged();

    connect(&run, &SyncRun::runStarted, this, [this] {
        m_progress = RunProgress{true, {}, 0, -1};
        show();
    });
    connect(&run, &SyncRun::fileStarted, this, [this](const QString &nome) {
        m_progress.file = nome;
        m_progress.received = 0;
        m_progress.total = -1;
        show();
    });
    connect(&run, &SyncRun::transferBegin, this, [this](qint64 total) {
        m_progress.total = total;
        show();
    });
    // Paced by the run; the icon changes its tip only when the text does (a whole percentage).
    connect(&run, &SyncRun::transferProgress, this, [this](qint64 received) {
        m_progress.received = received;
        show();
    });
    connect(&journal, &RunJournal::recorded, this, &TrayStatus::recorded);
    // A file that waited for DORVENTILA.MP3 to be released went on air: news, and the end of the warning.
    connect(&journal, &RunJournal::publicationNoted, this, &TrayStatus::refresh);
    connect(&journal, &RunJournal::journalUnwritable, this,
            [this](const QString &message) { notify(message); });

    m_refresh.setInterval(std::chrono::seconds(60));
    connect(&m_refresh, &QTimer::timeout, this, &TrayStatus::refresh);
    m_refresh.start();
}

void TrayStatus::recorded(const RunRecord &record)
{
    m_progress = RunProgress();
    // The same run again (the service still down, files failing alike every few minutes) is no news.
    const bool repeated = !m_records.isEmpty() && record.repeatsFailureOf(m_records.last());
    appendFolding(m_records, record);
    // A failure is told by whoever started the run: a box for the operator's, notifyRunFailure for the
    // schedule's.
    if (record.result != RunResult::Failed)
        m_failureSaid.clear();
    // Files that were not saved are said with the news of the run, not hidden behind it.
    if (record.result == RunResult::Partial && !repeated && !m_window.isVisible())
        m_runNotice = notSavedText(record);
    refresh();
    m_runNotice.clear();
}

void TrayStatus::readJournalIfChanged()
{
    const QFileInfo file(m_journal.path());
    const qint64 size = file.exists() ? file.size() : -1;
    if (size == m_journalSize && file.lastModified() == m_journalModified)
        return;
    m_journalSize = size;
    m_journalModified = file.lastModified();
    m_records = m_journal.read();
}

void TrayStatus::refresh()
{
    readJournalIfChanged();
    m_facts = gatherFacts(true, m_profile.Email(), m_profile.Pasta(), m_format.parseTime(m_profile.Hora()),
                          m_records, m_now());
    // News only when it changed since an earlier look: not at start, and not a purge (nothing on air).
    const QString name = m_facts.onAir.name;
    if (m_looked && !name.isEmpty() && name != m_onAirSeen)
        notify(m_runNotice.isEmpty() ? QStringLiteral("Novo áudio no ar: %1").arg(name)
                                     : QStringLiteral("Novo áudio no ar: %1. %2").arg(name, m_runNotice));
    else if (!m_runNotice.isEmpty())
        notify(m_runNotice);
    m_onAirSeen = name;
    m_looked = true;
    show();
}

void TrayStatus::show()
{
    if (m_progress.running)
        m_facts.now = m_now();
    const TrayState state = trayState(m_facts, m_progress);
    m_tray.setState(state.tip, state.warning);
}

void TrayStatus::notifyRunFailure(const QString &failure)
{
    if (failure == m_failureSaid)
        return;
    // The warning's icon, as the mark on the tray icon: not news like a new audio.
    if (notify(runFailureNotification(failure, m_now()), QSystemTrayIcon::Warning))
        m_failureSaid = failure;
}

bool TrayStatus::notify(const QString &text, QSystemTrayIcon::MessageIcon kind)
{
    const QDateTime now = m_now();
    if (m_lastNotice.isValid() && m_lastNotice.secsTo(now) < 60)
        return false;
    m_lastNotice = now;
    m_tray.notify(text, kind);
    return true;
}

} // namespace quivel::ui
