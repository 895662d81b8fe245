// Appends records to a journal as fast as it can, for the test of two processes appending at once:
// journal_writer PATH COUNT TAG LIMIT
#include "record/Journal.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const quivel::Journal journal(args.at(1), args.at(4).toLongLong());
    const int count = args.at(2).toInt();
    for (int i = 0; i < count; ++i) {
        quivel::RunRecord record;
        record.start = record.end = QDateTime::currentDateTime();
        record.program = args.at(3);
        // Long enough that a line cannot go out in one small piece by luck.
        for (int f = 0; f < 20; ++f)
            record.files.append({QStringLiteral("%1-%2-%3.mp3").arg(args.at(3)).arg(i).arg(f), 1000 + f,
                                 quivel::FileOutcome::Saved, QString()});
        if (!journal.append(record))
            return 1;
    }
    return 0;
}
