#include "account/U_Usuario.h"
#include "cli/Commands.h"
#include "record/Journal.h"

#include <QCoreApplication>
#include <QDir>

namespace quivel::cli {

namespace {

// A date ("2026-12-01", from its midnight) or a time ("2026-12-01T06:00"), in ISO 8601.
QDateTime sinceOf(const QString &text)
{
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
        return QDateTime(date, QTime(0, 0));
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
    if (moment.isValid())
        return moment;
    throw UsageError{
        QCoreApplication::translate("Cli", "--since: \"%1\" is not a date (YYYY-MM-DD)").arg(text)};
}

// One run on one line: when, what started it, the result, the files, what is on air, the failure, the
// purge that came before it.
QString lineOf(const RunRecord &run)
{
    QStringList parts{run.start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                      triggerText(run.trigger), resultText(run.result)};
    if (run.repeats > 1)
        parts << QCoreApplication::translate("Cli", "%n times, the last ending at %1", nullptr, run.repeats)
                     .arg(run.end.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    QStringList files;
    for (const FileRecord &file : run.files) {
        // A saved file that waited says so, or since when it is on air; any other file why it was not saved.
        QString why = publicationText(file);
        if (why.isEmpty() && !file.reason.isEmpty())
            why = reasonText(file.reason);
        files << QStringLiteral("%1 %2").arg(fileOutcomeText(file.result), file.name) +
                     (why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
    }
    parts << (files.isEmpty() ? QCoreApplication::translate("Cli", "no files")
                              : files.join(QStringLiteral(", ")));
    if (!run.onAir.isEmpty())
        parts << QCoreApplication::translate("Cli", "on air: %1").arg(run.onAir);
    if (!run.failure.isEmpty())
        parts << QCoreApplication::translate("Cli", "failure: %1").arg(run.failure);
    if (run.purged)
        parts << QCoreApplication::translate("Cli", "purged before: the audio of %1 (files removed: %n)",
                                             nullptr, run.purged->files)
                     .arg(run.purged->day.toString(Qt::ISODate));
    // A text from the server must neither break the one line per run nor reach the terminal as a command.
    QString line = parts.join(QStringLiteral(" | "));
    for (QChar &c : line) {
        if (c.category() == QChar::Other_Control)
            c = c == u'\n' || c == u'\r' || c == u'\t' ? u' ' : u'?';
    }
    return line;
}

} // namespace

int runLog(ProcessProfile &processProfile, const QStringList &commandArguments)
{
    QStringList arguments = commandArguments;
    const bool asJson = arguments.removeAll(QStringLiteral("--json")) > 0;
    QDateTime since;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--since")); at >= 0) {
        if (at + 1 >= arguments.size())
            throw UsageError{QCoreApplication::translate("Cli", "--since needs a date (YYYY-MM-DD)")};
        since = sinceOf(arguments.at(at + 1));
        arguments.remove(at, 2);
    }
    if (!arguments.isEmpty())
        throw UsageError{
            QCoreApplication::translate("Cli", "log: unexpected argument \"%1\"").arg(arguments.first())};

    TUsuario &profile = processProfile.open(ProfileUse::Reading);
    const Journal journal(Journal::pathBeside(profile.enderecoIni()));
    QString out;
    for (const RunRecord &run : journal.read(since))
        out += asJson ? QString::fromUtf8(run.toJsonLine()) : lineOf(run) + u'\n';
    printOut(out);
    return Success;
}

} // namespace quivel::cli
