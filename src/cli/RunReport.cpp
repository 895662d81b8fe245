#include "cli/RunReport.h"

#include "account/U_Usuario.h"
#include "base/ProductTexts.h"
#include "cli/Commands.h"
#include "console/Console.h"
#include "net/WaitingGet.h"
#include "sync/JournalRuns.h"

#include <QCoreApplication>
#include <QDateTime>
#include <utility>

namespace quivel::cli {

namespace {
// Names and messages come from the server: a control character in them must neither break the one line
// per event nor reach the terminal as a command.
QString oneLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control) {
            out += c;
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else {
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        }
    }
    return out;
}
} // namespace

bool stderrIsTerminal()
{
    return isTerminal(stderr);
}

FormatSettings companionFormat()
{
    return FormatSettings::fromSystem();
}

ReportedRun::ReportedRun(TUsuario &profile,
                         const std::optional<QList<std::chrono::milliseconds>> &retryDelays)
    : run(profile), report(run, companionFormat(), stderrIsTerminal()),
      journal(Journal::pathBeside(profile.enderecoIni()), QStringLiteral("quivel-sync"))
{
    journalRuns(run, journal);
    QObject::connect(&journal, &RunJournal::journalUnwritable,
                     [](const QString &message) { printErr(message + u'\n'); });
    run.setFormatSettings(companionFormat());
    // A terminal line redrawn ten times a second follows a download well enough.
    run.setProgressInterval(std::chrono::milliseconds(100));
    if (retryDelays)
        run.setRetryDelays(*retryDelays);
}

std::optional<int> signInSilently(TUsuario &profile, SignInRetry retry, RunJournal &journal,
                                  RunTrigger trigger)
{
    if (!loadSavedProfile(profile))
        return Failed;
    // The wait may last minutes: a terminal that stays silent that long looks hung. Said once, at the
    // first failed try, with why it failed and when it tries again.
    QString firstFailure;
    const auto signIn = [&profile, &firstFailure] {
        try {
            return profile.signInFromSavedProfile();
        } catch (const http::HttpFailure &failure) {
            if (firstFailure.isEmpty())
                firstFailure = failure.message();
            throw;
        }
    };
    const QDateTime lastTry = QDateTime::currentDateTime().addMSecs(retry.limit.count());
    bool said = false;
    retry.waiting = [&firstFailure, lastTry, &said](std::chrono::milliseconds delay) {
        if (std::exchange(said, true))
            return;
        // The same 24-hour times as the watch's log lines, whatever the regional settings.
        const QString clock = QStringLiteral("HH:mm:ss");
        const QDateTime nextTry = QDateTime::currentDateTime().addMSecs(delay.count());
        printErr(QCoreApplication::translate(
                     "Cli", "%1 Waiting for the network: trying again at %2, for the last time at %3.")
                     .arg(oneLine(firstFailure), nextTry.toString(clock), lastTry.toString(clock)) +
                 u'\n');
    };
    const QDateTime start = QDateTime::currentDateTime();
    try {
        if (signInWaitingForNetwork(signIn, retry))
            return std::nullopt;
    } catch (const http::HttpFailure &failure) {
        journal.recordNotBegun(trigger, start, profile.Pasta(), oneLine(failure.message()));
        throw;
    }
    journal.recordNotBegun(trigger, start, profile.Pasta(), accessRefusedText());
    printErr(accessRefusedText() + u'\n');
    return Refused;
}

SignInRetry takeSignInRetry(QStringList &arguments)
{
    SignInRetry retry;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--network-wait")); at >= 0) {
        bool ok = false;
        const int seconds = at + 1 < arguments.size() ? arguments[at + 1].toInt(&ok) : -1;
        if (!ok || seconds < 0)
            throw UsageError{QCoreApplication::translate(
                "Cli", "--network-wait needs a number of seconds (0: do not wait)")};
        arguments.remove(at, 2);
        retry.limit = std::chrono::seconds(seconds);
    }
    const qsizetype at = arguments.indexOf(QStringLiteral("--sign-in-wait-ms"));
    if (at < 0)
        return retry;
    bool ok = false;
    const int ms = at + 1 < arguments.size() ? arguments[at + 1].toInt(&ok) : -1;
    if (!ok || ms < 0)
        throw UsageError{QStringLiteral("--sign-in-wait-ms needs a number of milliseconds")};
    arguments.remove(at, 2);
    retry.limit = std::chrono::milliseconds(ms);
    retry.firstDelay = std::min(retry.firstDelay, std::chrono::milliseconds(100));
    return retry;
}

std::optional<QList<std::chrono::milliseconds>> takeRetryDelays(QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--retry-delays-ms"));
    if (at < 0)
        return std::nullopt;
    if (at + 1 >= arguments.size())
        throw UsageError{
            QCoreApplication::translate("Cli", "--retry-delays-ms needs a list of milliseconds")};
    QList<std::chrono::milliseconds> delays;
    for (const QString &item : arguments[at + 1].split(u',')) {
        bool ok = false;
        const int ms = item.toInt(&ok);
        if (!ok || ms < 0)
            throw UsageError{QCoreApplication::translate(
                                 "Cli", "--retry-delays-ms: \"%1\" is not a number of milliseconds")
                                 .arg(item)};
        delays.append(std::chrono::milliseconds(ms));
    }
    arguments.remove(at, 2);
    return delays;
}

RunReport::RunReport(SyncRun &run, FormatSettings format, bool progressOnTerminal, QObject *parent)
    : QObject(parent), m_format(std::move(format)), m_progress(progressOnTerminal)
{
    connect(&run, &SyncRun::runStarted, this, [this] {
        if (m_announceRuns)
            say(QCoreApplication::translate("Cli", "synchronisation started") + u'\n');
    });
    // Why a run failed, then its sum on one line, so that a log read from its end tells what the last run
    // did.
    connect(&run, &SyncRun::runEnded, this, [this](const RunRecord &record) {
        m_lastRun = record;
        if (!m_announceRuns)
            return;
        if (!record.failure.isEmpty())
            say(QCoreApplication::translate("Cli", "failure: %1").arg(oneLine(record.failure)) + u'\n');
        QString line = QCoreApplication::translate("Cli", "synchronisation ended: %n saved", nullptr,
                                                   record.savedCount());
        QStringList notSaved;
        for (const FileRecord &file : record.files)
            if (file.result != FileOutcome::Saved)
                notSaved << file.name;
        if (!notSaved.isEmpty())
            line += QCoreApplication::translate("Cli", ", not saved: %1")
                        .arg(oneLine(notSaved.join(QStringLiteral(", "))));
        say(line + u'\n');
    });
    connect(&run, &SyncRun::fileStarted, this, [this](const QString &nome) {
        m_file = nome;
        m_total = -1;
        m_fileOpen = true;
    });
    // A file that waited for DORVENTILA.MP3 to be released goes on air outside the file's own lines: at the
    // minute's check, or at the end of a later run.
    connect(&run, &SyncRun::fixedFilePublished, this, [this](const QString &nome) {
        if (m_announceRuns && !m_fileOpen)
            say(QCoreApplication::translate("Cli", "%1 published as DORVENTILA.MP3").arg(oneLine(nome)) +
                u'\n');
    });
    connect(&run, &SyncRun::transferBegin, this, [this](qint64 total) {
        m_total = total;
        drawProgress(0);
    });
    connect(&run, &SyncRun::transferProgress, this, [this](qint64 received) { drawProgress(received); });
    connect(&run, &SyncRun::transferEnd, this, &RunReport::clearProgress);
    connect(
        &run, &SyncRun::fileFinished, this,
        [this](const QString &nome, FileOutcome outcome, const QString &reason) {
            clearProgress();
            m_fileOpen = false;
            switch (outcome) {
            case FileOutcome::Saved:
                say(QCoreApplication::translate("Cli", "saved %1").arg(oneLine(nome)) + u'\n');
                // A saved file is also the one on air now, unless it waits for the fixed file's release
                // (the reason of a saved file says why it is not on air).
                if (!reason.isEmpty())
                    say(QCoreApplication::translate("Cli", "%1 waits for DORVENTILA.MP3 to be released")
                            .arg(oneLine(nome)) +
                        u'\n');
                else if (m_announceRuns)
                    say(QCoreApplication::translate("Cli", "%1 published as DORVENTILA.MP3")
                            .arg(oneLine(nome)) +
                        u'\n');
                break;
            case FileOutcome::Failed:
                say(QCoreApplication::translate("Cli", "failed %1: %2").arg(oneLine(nome), oneLine(reason)) +
                    u'\n');
                break;
            case FileOutcome::Refused:
                say(QCoreApplication::translate("Cli", "refused %1: %2").arg(oneLine(nome), oneLine(reason)) +
                    u'\n');
                break;
            }
        });
}

void RunReport::say(const QString &line) const
{
    // The watch's log says when each thing happened, also where no journal adds the time.
    if (m_announceRuns)
        printOut(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss ")) + line);
    else
        printOut(line);
}

void RunReport::drawProgress(qint64 received)
{
    if (!m_progress)
        return;
    const QString line = oneLine(m_file) + QStringLiteral("  ") + m_format.progressText(received, m_total);
    // Blanks over whatever remains of a longer earlier line.
    const QString padding(qMax<qsizetype>(0, m_drawnWidth - line.size()), u' ');
    // Drawn over the line it drew before: the carriage returns are the only raw ones to reach the terminal.
    writeText(stderr, u'\r' + line + padding);
    m_drawnWidth = line.size();
}

void RunReport::clearProgress()
{
    if (!m_progress || m_drawnWidth == 0)
        return;
    writeText(stderr, u'\r' + QString(m_drawnWidth, u' ') + u'\r');
    m_drawnWidth = 0;
}

} // namespace quivel::cli
