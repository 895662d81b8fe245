#pragma once

#include "base/FormatSettings.h"
#include "gui/TrayTip.h"
#include "record/Journal.h"
#include "record/RunRecord.h"
#include "record/RunState.h"

#include <QDateTime>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <functional>

class QWidget;
class TUsuario;

namespace quivel {
class RunJournal;
class SyncRun;
} // namespace quivel

namespace quivel::ui {

class TrayIcon;

// Keeps the tray icon telling the state: the tip, the warning mark, and notifications ("Novo áudio no
// ar: …" when DORVENTILA.MP3 changes, the failure of a run nobody was watching), not more than one a
// minute. It reads the journal's last record once, then follows the run.
class TrayStatus : public QObject {
    Q_OBJECT
public:
    TrayStatus(TrayIcon &tray, SyncRun &run, RunJournal &journal, TUsuario &profile, QWidget &window,
               QObject *parent = nullptr);

    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setFormatSettings(const FormatSettings &settings) { m_format = settings; }

    // Looks at the folder again and updates the tip and the mark.
    void refresh();
    // Tells a failure of a run that the schedule started. The same failure again, before a run has
    // gone well, is not news: the tip and the mark keep saying it.
    void notifyRunFailure(const QString &failure);

private:
    void show();
    // False when the last notification was less than a minute ago and this one was dropped.
    bool notify(const QString &text, QSystemTrayIcon::MessageIcon kind = QSystemTrayIcon::Information);
    void recorded(const RunRecord &record);
    // The companion's runs reach the journal too: its newest record, when the file changed.
    void readJournalIfChanged();

    TrayIcon &m_tray;
    const Journal &m_journal;
    QDateTime m_journalModified;
    qint64 m_journalSize = -1;
    TUsuario &m_profile;
    QWidget &m_window;
    FormatSettings m_format = FormatSettings::fromSystem();
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    QList<RunRecord> m_records; // the journal's, as last read, and the runs recorded since
    StationFacts m_facts;
    RunProgress m_progress;
    QString m_onAirSeen;   // the file on air at the last look; a change is news
    QString m_runNotice;   // what the run just recorded did not save, said with its news
    QString m_failureSaid; // the run failure last notified, until a run goes well
    bool m_looked = false;
    QDateTime m_lastNotice;
    QTimer m_refresh;
};

} // namespace quivel::ui
