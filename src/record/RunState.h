#pragma once

#include "record/OnAir.h"
#include "record/RunRecord.h"
#include "record/ScheduleBeat.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <chrono>
#include <optional>

namespace quivel {

// The state of a station as monitoring tools read it; the words and the exit codes (0 to 3) are those
// of the Nagios/Icinga plugins.
enum class Health { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

// What the state is judged from; gathered from the profile, the folder and the journal.
struct StationFacts {
    bool profileSaved = false; // cfg.ini holds a profile
    QString account;           // empty: never signed in
    QString folder;
    bool folderExists = false;
    std::optional<QTime> dailyTime;   // nullopt when cfg.ini holds no time that reads as one
    std::optional<RunRecord> lastRun; // the journal's newest record
    // Files listed today that failed or were refused and were not saved by a later run of today, in the
    // order they first failed.
    QStringList notArrivedToday;
    QDateTime lastOkRunEnd; // the end of the newest run that saved every listed file; invalid when none
    int savedToday = 0;     // files saved by today's runs
    OnAir onAir;
    // A file saved today that waits for DORVENTILA.MP3 to be released (awaitingRelease); empty when none.
    QString awaitingRelease;
    // What the running schedule last said of itself; nullopt when no schedule ever ran on this profile.
    std::optional<ScheduleBeat> schedule;
    QDateTime now;

    // DORVENTILA.MP3 is there and dates from today.
    bool todayOnAir() const;
    bool pastDailyTime() const;
    // The next run of the daily time after now.
    QDateTime nextDailyRun() const;
    // A schedule has run here and no longer does (it ended, or has not looked when it said it would).
    bool scheduleStopped() const;
};

// Which rule decided the state: the tray picks its words by it, so that its tip and its mark always tell
// the same judgement.
enum class Finding {
    NoProfile,
    NoAccount,
    NoFolder,
    FolderGone,
    FolderUnwritable,
    NothingTodayLastFailed,  // the last run failed and nothing of today is on air
    NothingTodayFilesFailed, // the last run had failed files and nothing of today is on air
    NothingTodayPastTime,    // past the daily time, nothing of today on air
    ScheduleStopped,
    AwaitingRelease, // new audio saved, and DORVENTILA.MP3 held by another program
    LastFailed,      // with today's audio on air, or before the daily time
    FilesFailed,     // likewise
    FilesNotArrived, // a file listed today has not arrived
    TodayOnAir,
    WaitingForTheDailyTime,
};

struct StationState {
    Health health = Health::Unknown;
    QString summary; // the text after "OK - "; the window program shows its Portuguese
    Finding finding = Finding::NoProfile;
};

// The rules, in order: unknown without a profile or an account; critical when the folder is missing or
// the schedule's user cannot write it, when the daily time has passed with no audio of today on air, or
// when the last run failed or had failed files and nothing of today is on air, unless new audio waits for
// DORVENTILA.MP3 to be released; a warning when the schedule that ran here stopped, while new audio waits
// for that release, when the last run had failures, or while a file listed today has not arrived (a later
// run that listed nothing does not clear it); otherwise ok.
StationState judgeStation(const StationFacts &facts);

// Thresholds a monitoring check may set on the age of the last run that saved every listed file.
struct AgeThresholds {
    std::optional<std::chrono::seconds> warning;
    std::optional<std::chrono::seconds> critical;
};

// The state made worse, never better, by the thresholds: past the critical age it is critical, past the
// warning age at least a warning; with no good run recorded, every threshold given is past. An unknown
// state stays unknown.
StationState withAgeThresholds(const StationState &state, const StationFacts &facts,
                               const AgeThresholds &thresholds);

// "ok", "warning", "critical", "unknown"; and "OK", "WARNING", … for the plugin's first line.
QString healthKey(Health health);
QString healthWord(Health health);

// The files listed on day that failed or were refused and that no later run of that day saved, in the
// order they first failed: what the day still lacks.
QStringList notArrivedOn(const QList<RunRecord> &records, const QDate &day);

// The saved file of folder that waits for DORVENTILA.MP3 to be released: the one the records say waits,
// while the folder still holds it and nothing as new is on air. Empty when none.
QString awaitingRelease(const QList<RunRecord> &records, const QString &folder);

// The facts as they are now for a profile's folder, daily time and the journal's records.
StationFacts gatherFacts(bool profileSaved, const QString &account, const QString &folder,
                         std::optional<QTime> dailyTime, const QList<RunRecord> &records,
                         const QDateTime &now);
// The same, reading the journal at journalPath.
StationFacts gatherFacts(bool profileSaved, const QString &account, const QString &folder,
                         std::optional<QTime> dailyTime, const QString &journalPath, const QDateTime &now);

} // namespace quivel
