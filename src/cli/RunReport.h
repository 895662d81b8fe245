#pragma once

#include "account/SilentSignIn.h"
#include "base/FormatSettings.h"
#include "record/RunJournal.h"
#include "sync/SyncRun.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

class TUsuario;

namespace quivel::cli {

// Tells what a synchronisation run does: one flushed line on stdout per listed file ("salvo NAME",
// "falhou NAME: REASON", "ignorado NAME: REASON"), a second one for a saved file that waits for
// DORVENTILA.MP3 to be released, and, when stderr is a terminal, a progress line there redrawn in place
// while a file downloads.
class RunReport : public QObject {
    Q_OBJECT
public:
    RunReport(SyncRun &run, FormatSettings format, bool progressOnTerminal, QObject *parent = nullptr);

    // Also a line when a run starts, ends or fails, and which file went on air, each line with its date
    // and time (the watch's log).
    void setAnnounceRuns(bool announce) { m_announceRuns = announce; }
    // One line of the report, with its date and time when runs are announced.
    void say(const QString &line) const;

    // The record the last run ended with.
    const RunRecord &lastRun() const { return m_lastRun; }

private:
    void drawProgress(qint64 received);
    void clearProgress();

    FormatSettings m_format;
    bool m_progress;
    bool m_announceRuns = false;
    RunRecord m_lastRun;
    QString m_file;
    bool m_fileOpen = false; // between a file's start and its end
    qint64 m_total = -1;
    qsizetype m_drawnWidth = 0;
};

// A run over the profile as the companion's commands set it up: the companion's regional settings, the
// retry delays asked for, its report, and its record in the profile's journal (a journal that cannot be
// written is said once on stderr).
struct ReportedRun {
    ReportedRun(TUsuario &profile, const std::optional<QList<std::chrono::milliseconds>> &retryDelays);
    SyncRun run;
    RunReport report;
    RunJournal journal;
};

// True when stderr is a terminal a person is watching.
bool stderrIsTerminal();

// The system's regional settings; without any (the C locale, as under a service manager) the Brazilian
// ones, so the stamp is still a date the service reads rather than one that makes it list everything.
FormatSettings companionFormat();

// Signs in with the saved profile, waiting for the network as the application's start does, and saying
// on stderr, once, that it waits and when it tries again. The exit code when that did not let the account
// in; a failure to reach the server is thrown. A sign-in that fails either way is recorded in journal as
// a run of trigger that could not begin.
std::optional<int> signInSilently(TUsuario &profile, SignInRetry retry, RunJournal &journal,
                                  RunTrigger trigger);

// How long the sign-in waits for the network: --network-wait SECONDS (0: not at all), and the hidden
// --sign-in-wait-ms, for tests only, which also makes the first delay short; other arguments are left.
SignInRetry takeSignInRetry(QStringList &arguments);

// The hidden --retry-delays-ms option ("2000,10000"), for tests only; other arguments are left.
std::optional<QList<std::chrono::milliseconds>> takeRetryDelays(QStringList &arguments);

} // namespace quivel::cli
