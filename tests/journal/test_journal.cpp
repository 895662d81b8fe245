#include "HttpFixture.h"
#include "TestFiles.h"
#include "account/U_Usuario.h"
#include "base/BoundedText.h"
#include "record/Journal.h"
#include "record/OnAir.h"
#include "record/RunJournal.h"
#include "record/RunRecord.h"
#include "record/RunState.h"
#include "sync/JournalRuns.h"
#include "sync/SyncRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;
using quivel::FileOutcome;
using quivel::FileRecord;
using quivel::Journal;
using quivel::RunRecord;
using quivel::RunResult;
using quivel::RunTrigger;
using Answer = HttpFixture::Answer;

Q_DECLARE_METATYPE(quivel::RunTrigger)
Q_DECLARE_METATYPE(QList<quivel::RunRecord>)

namespace {

const QByteArray listPath = "/Get/AplicativoAudios.aspx";
const QString secret = QStringLiteral("Senha-Secreta-42");
const QDateTime startTime(QDate(2026, 12, 13), QTime(6, 0, 0));

Answer audio(const QByteArray &tag)
{
    Answer answer;
    answer.body = "ID3" + tag.repeated(100);
    answer.contentType = "audio/mpeg";
    return answer;
}

// "audio", "html" (refused: not audio), "500" (failed after its retries), "404" (refused for good).
Answer answerOf(const QString &kind, const QByteArray &tag)
{
    if (kind == u"audio")
        return audio(tag);
    if (kind == u"html")
        return HttpFixture::status(200, "<html>erro</html>", "text/html");
    return HttpFixture::status(kind.toInt(), "x");
}

QByteArray listBody(const QStringList &names)
{
    QJsonArray array;
    for (const QString &name : names)
        array.append(QJsonObject{{QStringLiteral("arquivo"), name}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// A profile over a temporary cfg.ini and folder, a run, and its journal beside cfg.ini.
struct Setup {
    QTemporaryDir root;
    QString pasta;
    HttpFixture server;
    std::unique_ptr<TUsuario> perfil;
    std::unique_ptr<quivel::SyncRun> run;
    std::unique_ptr<quivel::RunJournal> journal;
    int tick = 0;

    explicit Setup(const QString &journalPath = {})
    {
        pasta = root.filePath(QStringLiteral("destino"));
        QDir().mkpath(pasta);
        perfil = std::make_unique<TUsuario>(root.filePath(QStringLiteral("cfg.ini")));
        perfil->service().setServer(server.baseUrl());
        perfil->setEmail(QStringLiteral("radio@example.com"));
        perfil->setSenha(secret);
        perfil->setPasta(pasta);
        perfil->setUltimaData(QStringLiteral("01/01/2000 00:00:00"));
        perfil->service().setTimeouts({2000ms, 300ms});
        run = std::make_unique<quivel::SyncRun>(*perfil);
        run->setFormatSettings(quivel::FormatSettings::fromLocale(QLocale(QStringLiteral("pt_BR"))));
        run->setRetryDelays({5ms, 5ms});
        journal = std::make_unique<quivel::RunJournal>(
            journalPath.isEmpty() ? Journal::pathBeside(perfil->enderecoIni()) : journalPath,
            QStringLiteral("QuivelPR"));
        quivel::journalRuns(*run, *journal);
        // Each reading of the run's clock a minute later: the start and the end are told apart.
        run->setClock([this] { return startTime.addSecs(60 * tick++); });
    }

    QString runCatching(RunTrigger trigger)
    {
        try {
            run->Sincronizar(trigger);
        } catch (const quivel::Failure &failure) {
            return failure.message();
        }
        return {};
    }
};

RunRecord record(const QString &program, int files = 0)
{
    RunRecord r;
    r.start = r.end = startTime;
    r.program = program;
    for (int i = 0; i < files; ++i)
        r.files.append({QStringLiteral("f%1.mp3").arg(i), 1234, FileOutcome::Saved, QString()});
    return r;
}

// The lines that hold something: an append that looks at the file's last byte while another process's
// append is still being copied in may start its record on a line of its own, leaving a blank line that
// readers skip.
QList<QByteArray> linesOf(const QString &path)
{
    QList<QByteArray> lines = readAll(path).split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

} // namespace

class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void recordOfEachRun_data();
    void recordOfEachRun();
    void recordReadsBack();
    void journalBesideTheProfile_data();
    void journalBesideTheProfile();
    void onAirIsTheSavedFileItWasPublishedFrom();
    void identicalFilesAreNamedByThePublication();
    void twoProcessesAppendAtOnce_data();
    void twoProcessesAppendAtOnce();
    void tornLineCostsThatRecordOnly();
    void rotationKeepsTwoFiles();
    void busyRotationLockAppendsWithoutRotating();
    void unwritableJournalDoesNotFailTheRun();
    void journalThatCannotTurnOverIsSaidOnce();
    void readSince();
    void repeatedFailuresReadAsOne_data();
    void reasonsSayWhatTheServiceMeant_data();
    void reasonsSayWhatTheServiceMeant();
    void repeatedFailuresReadAsOne();
    void boundedLine_data();
    void boundedLine();
    void whatTheServiceSaysIsRecordedBounded();
    void anUnboundedRecordReadsBackBounded();
    void waitingFileReadsBackAndOlderLinesStillRead();
    void laterSavedFileEndsTheWait_data();
    void laterSavedFileEndsTheWait();
    void publicationOfAWaitingFileIsNoted();
};

void TestJournal::boundedLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    const QString ellipsis(QChar(0x2026));
    QTest::newRow("short") << "falhou"
                           << "falhou";
    QTest::newRow("exactly the limit") << QString(300, u'a') << QString(300, u'a');
    QTest::newRow("one more") << QString(301, u'a') << QString(299, u'a') + ellipsis;
    QTest::newRow("a megabyte") << QString(1 << 20, u'a') << QString(299, u'a') + ellipsis;
    QTest::newRow("line breaks") << "a\r\nb\nc"
                                 << "a  b c";
    QTest::newRow("escape sequence") << "\x1b[2J\x1b]0;x\x07ok"
                                     << " [2J ]0;x ok";
    QTest::newRow("C1 control") << QStringLiteral("a\u009bb\u0085c") << "a b c";
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << "a b";
    QTest::newRow("cut before half a character")
        << QString(298, u'a') + QStringLiteral("\U0001F3B5\U0001F3B5") << QString(298, u'a') + ellipsis;
}

void TestJournal::boundedLine()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(quivel::boundedLine(text), line);
    if (text.contains(u'\n'))
        return;
    // Several lines: each bounded, at most ten, and one more says that some were left out.
    const QString many = QStringList(12, text).join(u'\n');
    QStringList expected(10, line);
    expected << QString(QChar(0x2026));
    QCOMPARE(quivel::boundedLines(many), expected.join(u'\n'));
}

void TestJournal::whatTheServiceSaysIsRecordedBounded()
{
    Setup s;
    // A broken list answer (the parser quotes it) and, in the next run, a name no folder can hold.
    s.server.route(listPath, HttpFixture::json("[\"" + QByteArray(512 * 1024, 'x')));
    const QString failure = s.runCatching(RunTrigger::Check);
    QVERIFY(!failure.isEmpty());
    const QString longName = QString(100000, u'n') + QStringLiteral(".mp3");
    s.server.route(listPath, HttpFixture::json(listBody({longName})));
    QCOMPARE(s.runCatching(RunTrigger::Check), QString());

    const QList<QByteArray> lines = linesOf(Journal::pathBeside(s.perfil->enderecoIni()));
    QCOMPARE(lines.size(), 2);
    for (const QByteArray &line : lines)
        QVERIFY2(line.size() < 2000, qPrintable(QString::number(line.size())));
    const QJsonObject failed = QJsonDocument::fromJson(lines.at(0)).object();
    QVERIFY(failed.value("failure").toString().startsWith("The server's answer could not be read"));
    QVERIFY(!failed.value("failure").toString().contains(u'\n'));
    const QJsonObject refused = QJsonDocument::fromJson(lines.at(1)).object();
    const QJsonObject file = refused.value("files").toArray().at(0).toObject();
    QCOMPARE(file.value("outcome").toString(), QStringLiteral("refused"));
    QCOMPARE(file.value("name").toString(), quivel::cutToLength(longName));
}

void TestJournal::anUnboundedRecordReadsBackBounded()
{
    RunRecord written = record(QStringLiteral("quivel-sync"), 1);
    written.result = quivel::RunResult::Failed;
    written.failure = QString(1 << 20, u'f') + QStringLiteral("\x1b[2J");
    written.files.first().name = QString(5000, u'n');
    written.files.first().reason = QStringList(50, QStringLiteral("motivo")).join(u'\n');
    const std::optional<RunRecord> read = RunRecord::fromJsonLine(written.toJsonLine());
    QVERIFY(read);
    QCOMPARE(read->failure, quivel::boundedLines(written.failure));
    QVERIFY(read->failure.size() <= quivel::boundedTextLength);
    QCOMPARE(read->files.first().name.size(), quivel::boundedTextLength);
    QCOMPARE(read->files.first().reason.count(u'\n'), 10);
}

void TestJournal::recordOfEachRun_data()
{
    QTest::addColumn<RunTrigger>("trigger");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("answers"); // per name; "list500" as the first: the list request fails
    QTest::addColumn<bool>("folderMissing");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<QString>("onAir");
    QTest::addColumn<bool>("failed");

    QTest::newRow("daily, all saved")
        << RunTrigger::Daily << QStringList{"a.mp3", "b.mp3"} << QStringList{"audio", "audio"} << false
        << "ok" << QStringList{"saved", "saved"} << "b.mp3" << false;
    QTest::newRow("check, one refused as not audio")
        << RunTrigger::Check << QStringList{"a.mp3", "erro.mp3"} << QStringList{"audio", "html"} << false
        << "partial" << QStringList{"saved", "refused"} << "a.mp3" << false;
    QTest::newRow("button, one failed")
        << RunTrigger::Button << QStringList{"a.mp3", "b.mp3"} << QStringList{"audio", "500"} << false
        << "partial" << QStringList{"saved", "failed"} << "a.mp3" << false;
    QTest::newRow("button, refused for good (404)")
        << RunTrigger::Button << QStringList{"x.mp3"} << QStringList{"404"} << false << "partial"
        << QStringList{"refused"} << "" << false;
    QTest::newRow("companion, list request fails")
        << RunTrigger::Companion << QStringList{} << QStringList{"list500"} << false << "failed"
        << QStringList{} << "" << true;
    QTest::newRow("daily, folder missing") << RunTrigger::Daily << QStringList{} << QStringList{} << true
                                           << "failed" << QStringList{} << "" << true;
    QTest::newRow("check, nothing new") << RunTrigger::Check << QStringList{} << QStringList{} << false
                                        << "ok" << QStringList{} << "" << false;
}

void TestJournal::recordOfEachRun()
{
    QFETCH(RunTrigger, trigger);
    QFETCH(QStringList, names);
    QFETCH(QStringList, answers);
    QFETCH(bool, folderMissing);
    QFETCH(QString, result);
    QFETCH(QStringList, outcomes);
    QFETCH(QString, onAir);
    QFETCH(bool, failed);

    Setup s;
    if (answers.value(0) == u"list500")
        s.server.route(listPath, HttpFixture::status(500, "x"));
    else
        s.server.route(listPath, HttpFixture::json(listBody(names)));
    for (qsizetype i = 0; i < names.size(); ++i)
        s.server.route("/Audios/" + names.at(i).toUtf8(), answerOf(answers.at(i), names.at(i).toUtf8()));
    if (folderMissing)
        QVERIFY(QDir(s.pasta).removeRecursively());

    QSignalSpy recorded(s.journal.get(), &quivel::RunJournal::recorded);
    const QString failure = s.runCatching(trigger);
    QCOMPARE(!failure.isEmpty(), failed);
    QCOMPARE(recorded.size(), 1);

    const QString path = QDir(s.root.path()).filePath(QStringLiteral("journal.jsonl"));
    const QList<QByteArray> lines = linesOf(path);
    QCOMPARE(lines.size(), 1);
    const QJsonObject object = QJsonDocument::fromJson(lines.first()).object();
    QCOMPARE(object.value("trigger").toString(), quivel::triggerKey(trigger));
    QCOMPARE(object.value("program").toString(), QStringLiteral("QuivelPR"));
    QCOMPARE(object.value("result").toString(), result);
    QCOMPARE(object.value("failure").toString(), failure);
    QCOMPARE(object.value("onAir").toString(), onAir);
    QCOMPARE(QDateTime::fromString(object.value("start").toString(), Qt::ISODate), startTime);
    // The end is the run's last look at its clock.
    QCOMPARE(QDateTime::fromString(object.value("end").toString(), Qt::ISODate),
             startTime.addSecs(60 * (s.tick - 1)));
    // The offset is written: the time reads back the same in another zone.
    QVERIFY(QRegularExpression(QStringLiteral("(Z|[+-]\\d\\d:\\d\\d)$"))
                .match(object.value("start").toString())
                .hasMatch());

    const QJsonArray files = object.value("files").toArray();
    QCOMPARE(files.size(), outcomes.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QJsonObject file = files.at(i).toObject();
        QCOMPARE(file.value("name").toString(), names.at(i));
        QCOMPARE(file.value("outcome").toString(), outcomes.at(i));
        QCOMPARE(file.value("reason").toString().isEmpty(), outcomes.at(i) == u"saved");
        if (outcomes.at(i) == u"saved")
            QCOMPARE(file.value("bytes").toInteger(), QFileInfo(s.pasta + u'/' + names.at(i)).size());
    }

    // Nothing secret: neither the password nor its scrambled form in cfg.ini.
    QVERIFY(!lines.first().contains(secret.toUtf8()));
    const QByteArray ini = readAll(s.perfil->enderecoIni());
    const qsizetype id = ini.indexOf("ID=");
    if (id >= 0) {
        const QByteArray scrambled = ini.mid(id + 3, ini.indexOf('\r', id) - id - 3).trimmed();
        QVERIFY(scrambled.isEmpty() || !lines.first().contains(scrambled));
    }
}

void TestJournal::recordReadsBack()
{
    RunRecord written;
    written.start = startTime;
    written.end = startTime.addSecs(75);
    written.trigger = RunTrigger::Check;
    written.program = QStringLiteral("quivel-sync");
    written.folder = QStringLiteral("D:\\Rádio\\Áudios");
    written.result = RunResult::Partial;
    written.failure = QStringLiteral("linha um\nlinha dois");
    written.files = {{QStringLiteral("manhã.mp3"), 5000, FileOutcome::Saved, {}},
                     {QStringLiteral("b\".mp3"), 10, FileOutcome::Failed, QStringLiteral("sem conexão")}};
    written.onAir = QStringLiteral("manhã.mp3");
    written.purged = quivel::PurgeRecord{startTime.addSecs(-5), 4, startTime.date().addDays(-1)};
    const QByteArray line = written.toJsonLine();
    QCOMPARE(line.count('\n'), 1); // a line break in a text cannot split the record
    QVERIFY(line.endsWith('\n'));

    const std::optional<RunRecord> read = RunRecord::fromJsonLine(line);
    QVERIFY(read);
    QCOMPARE(read->start, written.start);
    QCOMPARE(read->end, written.end);
    QCOMPARE(read->trigger, written.trigger);
    QCOMPARE(read->program, written.program);
    QCOMPARE(read->folder, written.folder);
    QCOMPARE(read->result, written.result);
    QCOMPARE(read->failure, written.failure);
    QCOMPARE(read->onAir, written.onAir);
    QCOMPARE(read->files.size(), 2);
    QCOMPARE(read->files.at(1).name, written.files.at(1).name);
    QCOMPARE(read->files.at(1).bytes, 10);
    QCOMPARE(read->files.at(1).result, FileOutcome::Failed);
    QCOMPARE(read->files.at(1).reason, written.files.at(1).reason);
    QVERIFY(read->purged);
    QCOMPARE(read->purged->at, written.purged->at);
    QCOMPARE(read->purged->files, 4);
    QCOMPARE(read->purged->day, written.purged->day);
    // A record without a purge has none.
    written.purged.reset();
    QVERIFY(!RunRecord::fromJsonLine(written.toJsonLine())->purged);

    QVERIFY(!RunRecord::fromJsonLine(line.left(line.size() / 2)));
    QVERIFY(!RunRecord::fromJsonLine("{\"start\":\"ontem\"}"));
    QVERIFY(!RunRecord::fromJsonLine("[]"));
}

void TestJournal::journalBesideTheProfile_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("journal");
    QTest::newRow("cfg.ini") << "perfil/cfg.ini"
                             << "perfil/journal.jsonl";
    QTest::newRow("CFG.INI") << "perfil/CFG.INI"
                             << "perfil/journal.jsonl";
    QTest::newRow("another profile's name") << "perfil/estudio2.ini"
                                            << "perfil/estudio2.journal.jsonl";
}

void TestJournal::journalBesideTheProfile()
{
    QFETCH(QString, ini);
    QFETCH(QString, journal);
    QCOMPARE(Journal::pathBeside(ini), journal);
    QCOMPARE(Journal(journal).olderPath(), journal.chopped(6) + QStringLiteral(".1.jsonl"));
}

void TestJournal::onAirIsTheSavedFileItWasPublishedFrom()
{
    Setup s;
    // Two files of one size and time: only the bytes tell which one is on air.
    const QDateTime when = startTime;
    QVERIFY(writeAll(s.pasta + QStringLiteral("/a.mp3"), "ID3aaaa", when));
    QVERIFY(writeAll(s.pasta + QStringLiteral("/b.mp3"), "ID3bbbb", when));
    QVERIFY(writeAll(s.pasta + QStringLiteral("/c.mp3"), "ID3bbbb", when.addSecs(-3600)));
    QCOMPARE(quivel::onAirIn(s.pasta).present, false);
    QVERIFY(writeAll(s.pasta + QStringLiteral("/DORVENTILA.MP3"), "ID3bbbb", when));
    const quivel::OnAir onAir = quivel::onAirIn(s.pasta);
    QVERIFY(onAir.present);
    QCOMPARE(onAir.name, QStringLiteral("b.mp3"));
    QCOMPARE(onAir.modified, when);
    // The saved file purged: the fixed file is still on air, from a file no longer there (a.mp3 has the
    // same size and time but other bytes).
    QVERIFY(QFile::remove(s.pasta + QStringLiteral("/b.mp3")));
    QVERIFY(QFile::remove(s.pasta + QStringLiteral("/c.mp3")));
    QVERIFY(writeAll(s.pasta + QStringLiteral("/a.mp3"), "ID3aaaa", when.addSecs(60)));
    QVERIFY(quivel::onAirIn(s.pasta).present);
    QCOMPARE(quivel::onAirIn(s.pasta).name, QString());
}

// Two saved files with the same bytes, size and time: only the publication can say which one is on air,
// and the record, the tray and status say that one.
void TestJournal::identicalFilesAreNamedByThePublication()
{
    Setup s;
    const QDateTime when = startTime;
    for (const char *name : {"/a.mp3", "/b.mp3", "/DORVENTILA.MP3"})
        QVERIFY(writeAll(s.pasta + QLatin1String(name), "ID3same", when));
    QCOMPARE(quivel::onAirIn(s.pasta, QStringLiteral("b.mp3")).name, QStringLiteral("b.mp3"));
    QCOMPARE(quivel::onAirIn(s.pasta, QStringLiteral("a.mp3")).name, QStringLiteral("a.mp3"));
    // A name that no longer matches (another size or time) is not taken on its word.
    QVERIFY(writeAll(s.pasta + QStringLiteral("/c.mp3"), "ID3other", when));
    QCOMPARE(quivel::onAirIn(s.pasta, QStringLiteral("c.mp3")).name, QStringLiteral("a.mp3"));

    // A run that publishes the second of two identical files records that one, and so does status.
    for (const char *name : {"/a.mp3", "/b.mp3", "/c.mp3", "/DORVENTILA.MP3"})
        QVERIFY(QFile::remove(s.pasta + QLatin1String(name)));
    s.server.route(listPath, HttpFixture::json(listBody({QStringLiteral("x.mp3"), QStringLiteral("y.mp3")})));
    s.server.route("/Audios/x.mp3", audio("same"));
    s.server.route("/Audios/y.mp3", audio("same"));
    QCOMPARE(s.runCatching(RunTrigger::Button), QString());
    // The same bytes and the same time, as a fast pair of downloads can leave them.
    const QDateTime written = QFileInfo(s.pasta + QStringLiteral("/DORVENTILA.MP3")).lastModified();
    QFile x(s.pasta + QStringLiteral("/x.mp3"));
    QVERIFY(x.open(QIODevice::ReadWrite));
    QVERIFY(x.setFileTime(written, QFileDevice::FileModificationTime));
    x.close();
    const QList<RunRecord> records = Journal(Journal::pathBeside(s.perfil->enderecoIni())).read();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().onAir, QStringLiteral("y.mp3"));
    const quivel::StationFacts facts =
        quivel::gatherFacts(true, QStringLiteral("radio@example.com"), s.pasta, std::nullopt,
                            Journal::pathBeside(s.perfil->enderecoIni()), QDateTime::currentDateTime());
    QCOMPARE(facts.onAir.name, QStringLiteral("y.mp3"));
    QCOMPARE(quivel::onAirIn(s.pasta).name, QStringLiteral("x.mp3")); // the guess alone takes the first
}

void TestJournal::twoProcessesAppendAtOnce_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::newRow("no rotation") << qint64(1024 * 1024 * 64);
    QTest::newRow("rotating on the way") << qint64(256 * 1024);
}

void TestJournal::twoProcessesAppendAtOnce()
{
    QFETCH(qint64, limit);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.jsonl"));
    constexpr int count = 400;
    QProcess first;
    QProcess second;
    const QStringList common{path, QString::number(count)};
    first.start(QStringLiteral(QUIVEL_JOURNAL_WRITER), common + QStringList{"um", QString::number(limit)});
    second.start(QStringLiteral(QUIVEL_JOURNAL_WRITER), common + QStringList{"dois", QString::number(limit)});
    QVERIFY(first.waitForFinished(60000));
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);

    const Journal journal(path, limit);
    QList<QByteArray> lines = linesOf(journal.olderPath()) + linesOf(path);
    QSet<QString> seen;
    for (const QByteArray &line : lines) {
        const std::optional<RunRecord> record = RunRecord::fromJsonLine(line);
        QVERIFY2(record, line.left(200).constData()); // no two appends ran into each other
        QCOMPARE(record->files.size(), 20);
        const QString id = record->files.first().name;
        QVERIFY2(!seen.contains(id), qPrintable(id));
        seen.insert(id);
    }
    if (limit > 1024 * 1024) {
        QCOMPARE(lines.size(), 2 * count);
    } else {
        // Rotation dropped the oldest; what is kept stays within two files, holds at least a file's worth,
        // and the newest record remains. (Which writer ends last depends on how the two take turns, and
        // the other's last records may rightly be rotated away after it ended.)
        QVERIFY(QFileInfo(path).size() <= limit + 8 * 1024);
        QVERIFY(lines.size() * lines.first().size() >= limit);
        QVERIFY(seen.contains(QStringLiteral("um-%1-0.mp3").arg(count - 1)) ||
                seen.contains(QStringLiteral("dois-%1-0.mp3").arg(count - 1)));
    }
}

void TestJournal::tornLineCostsThatRecordOnly()
{
    QTemporaryDir dir;
    const Journal journal(dir.filePath(QStringLiteral("journal.jsonl")));
    QVERIFY(journal.append(record(QStringLiteral("antes"))));
    // A power cut in the middle of the next append.
    const QByteArray torn = record(QStringLiteral("cortado"), 3).toJsonLine();
    QFile file(journal.path());
    QVERIFY(file.open(QIODevice::Append));
    QVERIFY(file.write(torn.left(torn.size() / 2)) > 0);
    file.close();
    QVERIFY(journal.append(record(QStringLiteral("depois"))));

    const QList<RunRecord> records = journal.read();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).program, QStringLiteral("antes"));
    QCOMPARE(records.at(1).program, QStringLiteral("depois"));
}

void TestJournal::rotationKeepsTwoFiles()
{
    QTemporaryDir dir;
    const qsizetype lineSize = record(QStringLiteral("r00")).toJsonLine().size();
    const qint64 limit = 5 * lineSize; // five records a file
    const Journal journal(dir.filePath(QStringLiteral("journal.jsonl")), limit);
    for (int i = 0; i < 12; ++i)
        QVERIFY(journal.append(record(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')))));
    // r00..r04 became the older file, then were dropped when r05..r09 became it.
    QVERIFY(QFileInfo(journal.path()).size() <= limit);
    QVERIFY(QFileInfo(journal.olderPath()).size() <= limit);
    const QList<RunRecord> records = journal.read();
    QStringList programs;
    for (const RunRecord &r : records)
        programs << r.program;
    QCOMPARE(programs, (QStringList{"r05", "r06", "r07", "r08", "r09", "r10", "r11"}));
    QVERIFY(!QFile::exists(journal.path() + QStringLiteral(".lock")));
}

void TestJournal::busyRotationLockAppendsWithoutRotating()
{
    QTemporaryDir dir;
    Journal journal(dir.filePath(QStringLiteral("journal.jsonl")), 10);
    journal.setRotationWait(10ms);
    QVERIFY(journal.append(record(QStringLiteral("um"))));
    QLockFile other(journal.path() + QStringLiteral(".lock"));
    QVERIFY(other.tryLock(0));
    QVERIFY(journal.append(record(QStringLiteral("dois"))));
    QCOMPARE(journal.read().size(), 2);
    QVERIFY(!QFile::exists(journal.olderPath()));
    other.unlock();
    QVERIFY(journal.append(record(QStringLiteral("tres"))));
    QVERIFY(QFile::exists(journal.olderPath()));
    QCOMPARE(journal.read().size(), 3);
}

void TestJournal::unwritableJournalDoesNotFailTheRun()
{
    QTemporaryDir elsewhere;
    // A folder where the journal's file should be: no system lets a line be appended to it.
    const QString path = elsewhere.filePath(QStringLiteral("journal.jsonl"));
    QVERIFY(QDir().mkpath(path));
    Setup s(path);
    s.server.route(listPath, HttpFixture::json(listBody({QStringLiteral("a.mp3")})));
    s.server.route("/Audios/a.mp3", audio("a"));
    QSignalSpy unwritable(s.journal.get(), &quivel::RunJournal::journalUnwritable);

    QCOMPARE(s.runCatching(RunTrigger::Button), QString());
    QVERIFY(QFile::exists(s.pasta + QStringLiteral("/DORVENTILA.MP3")));
    QCOMPARE(unwritable.size(), 1);
    QVERIFY(unwritable.first().first().toString().contains(QDir::toNativeSeparators(path)));
    // Said once, not at every run.
    QCOMPARE(s.runCatching(RunTrigger::Check), QString());
    QCOMPARE(unwritable.size(), 1);
}

void TestJournal::journalThatCannotTurnOverIsSaidOnce()
{
    Setup s;
    const Journal journal(Journal::pathBeside(s.perfil->enderecoIni()));
    // A full journal whose older file is a folder: the rotation can neither drop nor replace it.
    QVERIFY(writeAll(journal.path(), QByteArray(1024 * 1024, 'x') + '\n'));
    QVERIFY(QDir().mkpath(journal.olderPath()));
    QString error, notRotated;
    QVERIFY(journal.append(record(QStringLiteral("um")), &error, &notRotated));
    QVERIFY2(notRotated.contains(QDir::toNativeSeparators(journal.olderPath())), qPrintable(notRotated));

    s.server.route(listPath, HttpFixture::json(listBody({})));
    QSignalSpy said(s.journal.get(), &quivel::RunJournal::journalUnwritable);
    QCOMPARE(s.runCatching(RunTrigger::Check), QString());
    QCOMPARE(s.runCatching(RunTrigger::Check), QString());
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().first().toString().contains("cannot be turned over"),
             qPrintable(said.first().first().toString()));
    // Every record is still kept.
    QCOMPARE(journal.read().size(), 3);
}

void TestJournal::readSince()
{
    QTemporaryDir dir;
    const Journal journal(dir.filePath(QStringLiteral("journal.jsonl")));
    for (int day = 0; day < 5; ++day) {
        RunRecord r = record(QString::number(day));
        r.start = r.end = startTime.addDays(day);
        QVERIFY(journal.append(r));
    }
    QCOMPARE(journal.read().size(), 5);
    const QList<RunRecord> recent = journal.read(startTime.addDays(3));
    QCOMPARE(recent.size(), 2);
    QCOMPARE(recent.first().program, QStringLiteral("3"));
}

namespace {

// A run a minute after the one before; failure empty: an ok run. files: "name:saved" or "name:failed".
RunRecord minuteRun(int minute, const QString &failure, const QStringList &files = {},
                    const QString &program = QStringLiteral("quivel-sync"))
{
    RunRecord r = record(program);
    r.start = startTime.addSecs(60 * minute);
    r.end = r.start.addSecs(5);
    r.trigger = quivel::RunTrigger::Check;
    r.failure = failure;
    for (const QString &file : files) {
        const QStringList parts = file.split(u':');
        r.files.append({parts[0], 0, parts[1] == u"saved" ? FileOutcome::Saved : FileOutcome::Failed,
                        parts[1] == u"saved" ? QString() : QStringLiteral("Erro 500")});
    }
    r.result = quivel::resultOf(failure, r.files);
    return r;
}

} // namespace

void TestJournal::repeatedFailuresReadAsOne_data()
{
    QTest::addColumn<QList<RunRecord>>("runs");
    QTest::addColumn<QList<int>>("repeats"); // of each record read back

    const QString down = QStringLiteral("Sem conexão com o servidor");
    RunRecord purged = minuteRun(2, down);
    purged.purged = quivel::PurgeRecord{purged.start, 3, startTime.date().addDays(-1)};
    QTest::newRow("the same failure every minute")
        << QList{minuteRun(0, down), minuteRun(1, down), minuteRun(2, down)} << QList<int>{3};
    QTest::newRow("another failure between")
        << QList{minuteRun(0, down), minuteRun(1, QStringLiteral("Erro 503")), minuteRun(2, down)}
        << QList<int>{1, 1, 1};
    QTest::newRow("a good run between")
        << QList{minuteRun(0, down), minuteRun(1, {}), minuteRun(2, down)} << QList<int>{1, 1, 1};
    QTest::newRow("a purge before it")
        << QList{minuteRun(0, down), minuteRun(1, down), purged} << QList<int>{2, 1};
    QTest::newRow("the same file failing, nothing saved")
        << QList{minuteRun(0, {}, {"b.mp3:failed"}), minuteRun(1, {}, {"b.mp3:failed"})} << QList<int>{2};
    QTest::newRow("a run that saved something is news")
        << QList{minuteRun(0, {}, {"a.mp3:saved", "b.mp3:failed"}),
                 minuteRun(1, {}, {"a.mp3:saved", "b.mp3:failed"})}
        << QList<int>{1, 1};
    QTest::newRow("two programs failing alike")
        << QList{minuteRun(0, down), minuteRun(1, down, {}, QStringLiteral("QuivelPR"))} << QList<int>{1, 1};
}

// A station without its service fails alike every minute all night: the history says it once, with how
// many times and from when to when, and loses nothing else.
void TestJournal::repeatedFailuresReadAsOne()
{
    QFETCH(QList<RunRecord>, runs);
    QFETCH(QList<int>, repeats);
    QTemporaryDir dir;
    const Journal journal(dir.filePath(QStringLiteral("journal.jsonl")));
    for (const RunRecord &run : runs)
        QVERIFY(journal.append(run));

    const QList<RunRecord> read = journal.read();
    QList<int> counts;
    for (const RunRecord &r : read)
        counts << r.repeats;
    QCOMPARE(counts, repeats);
    QCOMPARE(read.first().start, runs.first().start);
    QCOMPARE(read.last().end, runs.last().end);
    // A folded record, written out (log --json), reads back as it was.
    const std::optional<RunRecord> again = RunRecord::fromJsonLine(read.first().toJsonLine());
    QVERIFY(again);
    QCOMPARE(again->repeats, read.first().repeats);
    QCOMPARE(read.first().toJsonLine().contains("\"repeats\""), read.first().repeats > 1);
}

void TestJournal::reasonsSayWhatTheServiceMeant_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("said");
    QTest::newRow("404") << "HTTP/1.1 404 Not Found"
                         << "the service does not have this file (HTTP/1.1 404 Not Found)";
    QTest::newRow("403, no reason phrase") << "HTTP/1.0 403"
                                           << "the service refused access to this file (HTTP/1.0 403)";
    QTest::newRow("503") << "HTTP/1.1 503 Service Unavailable"
                         << "the service was busy; tried again later (HTTP/1.1 503 Service Unavailable)";
    QTest::newRow("500") << "HTTP/1.1 500 Internal Server Error"
                         << "error in the service (HTTP/1.1 500 Internal Server Error)";
    QTest::newRow("another status") << "HTTP/1.1 418 I'm a teapot"
                                    << "the service answered HTTP/1.1 418 I'm a teapot";
    QTest::newRow("not a status line") << "Permission denied"
                                       << "Permission denied";
    QTest::newRow("a status line inside a longer text") << "proxy said HTTP/1.1 404 Not Found"
                                                        << "proxy said HTTP/1.1 404 Not Found";
}

void TestJournal::reasonsSayWhatTheServiceMeant()
{
    QFETCH(QString, reason);
    QFETCH(QString, said);
    QCOMPARE(quivel::reasonText(reason), said);
}

namespace {

// A run of folder that saved a.mp3 while DORVENTILA.MP3 was held.
RunRecord waitingRun(const QString &folder, const QDateTime &start = startTime)
{
    RunRecord r = record(QStringLiteral("QuivelPR"));
    r.start = r.end = start;
    r.folder = QDir::toNativeSeparators(folder);
    r.files.append({QStringLiteral("a.mp3"), 4096, FileOutcome::Saved, QStringLiteral("held open")});
    r.files.first().awaitsRelease = true;
    r.onAir = QStringLiteral("ontem.mp3");
    return r;
}

} // namespace

// A saved file that waits for DORVENTILA.MP3 reads back as saved and waiting; records written before
// there were waiting files read as they did; a publication's note is a line that readers from before
// skip, and that readers now apply to the record that saved the file.
void TestJournal::waitingFileReadsBackAndOlderLinesStillRead()
{
    const RunRecord written = waitingRun(QStringLiteral("D:\\Rádio"));
    const QByteArray line = written.toJsonLine();
    const QJsonObject file =
        QJsonDocument::fromJson(line).object().value("files").toArray().first().toObject();
    QCOMPARE(file.value("outcome").toString(), QStringLiteral("saved"));
    QCOMPARE(file.value("awaitsRelease").toBool(), true);
    const std::optional<RunRecord> read = RunRecord::fromJsonLine(line);
    QVERIFY(read);
    QCOMPARE(read->files.first().result, FileOutcome::Saved);
    QVERIFY(read->files.first().awaitsRelease);
    QVERIFY(!read->files.first().publishedAt.isValid());
    QCOMPARE(read->savedCount(), 1);

    // A line as a journal kept it before any file waited.
    const QByteArray older =
        R"({"start":"2026-12-13T06:00:00-03:00","end":"2026-12-13T06:01:00-03:00","trigger":"daily",)"
        R"("program":"QuivelPR","folder":"D:\\Rádio","result":"ok","files":[{"name":"a.mp3","bytes":10,)"
        R"("outcome":"saved"}],"onAir":"a.mp3"})";
    const std::optional<RunRecord> old = RunRecord::fromJsonLine(older);
    QVERIFY(old);
    QCOMPARE(old->files.size(), 1);
    QCOMPARE(old->files.first().result, FileOutcome::Saved);
    QVERIFY(!old->files.first().awaitsRelease);
    QVERIFY(!old->files.first().publishedAt.isValid());
    // A record written without waiting files says nothing of them.
    QVERIFY(!old->toJsonLine().contains("awaitsRelease"));
    QVERIFY(!old->toJsonLine().contains("publishedAt"));

    const quivel::PublicationNote note{startTime.addSecs(600), written.folder, QStringLiteral("a.mp3"),
                                       QStringLiteral("QuivelPR")};
    const QByteArray noteLine = note.toJsonLine();
    QCOMPARE(noteLine.count('\n'), 1);
    // The record reader, the same before notes, finds no run in it; the note reader no note in a run.
    QVERIFY(!RunRecord::fromJsonLine(noteLine));
    QVERIFY(!quivel::PublicationNote::fromJsonLine(line));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.jsonl"));
    QVERIFY(writeAll(path, older + '\n' + line + noteLine));
    const QList<RunRecord> records = Journal(path).read();
    QCOMPARE(records.size(), 2);
    const FileRecord &published = records.at(1).files.first();
    QVERIFY(!published.awaitsRelease);
    QCOMPARE(published.publishedAt, note.at);
    QCOMPARE(records.at(1).onAir, QStringLiteral("a.mp3"));
    // What the reader made of it is written out as it reads (quivel-sync log --json prints it).
    QVERIFY(records.at(1).toJsonLine().contains("\"publishedAt\""));
    QVERIFY(!records.at(1).toJsonLine().contains("awaitsRelease"));

    // A note for a file that waits nowhere, or in another folder, changes nothing.
    QList<RunRecord> again{*read};
    QVERIFY(!quivel::applyPublication(again, {note.at, note.folder, QStringLiteral("b.mp3"), {}}));
    QVERIFY(!quivel::applyPublication(again, {note.at, QStringLiteral("E:\\Outra"), note.name, {}}));
    QVERIFY(again.first().files.first().awaitsRelease);
}

void TestJournal::laterSavedFileEndsTheWait_data()
{
    QTest::addColumn<QString>("laterFolder");
    QTest::addColumn<QString>("laterFiles"); // "saved", "waiting", "failed", "none"
    QTest::addColumn<bool>("stillWaits");

    QTest::newRow("a newer file on air") << "/radio/destino"
                                         << "saved" << false;
    QTest::newRow("a newer file waits in its place") << "/radio/destino"
                                                     << "waiting" << false;
#ifdef Q_OS_WIN
    // One folder on Windows, however a program wrote it.
    QTest::newRow("the folder written with other separators") << "\\radio\\destino"
                                                              << "saved" << false;
    QTest::newRow("the folder written in other letters") << "/Radio/Destino"
                                                         << "saved" << false;
#endif
    QTest::newRow("a file of another folder") << "/radio/outra"
                                              << "saved" << true;
    QTest::newRow("a later run that saved nothing") << "/radio/destino"
                                                    << "failed" << true;
    QTest::newRow("a later run that listed nothing") << "/radio/destino"
                                                     << "none" << true;
}

// Only the newest saved file of a folder waits: a later run that saved a file ends the wait of the ones
// before it, which will not go on air.
void TestJournal::laterSavedFileEndsTheWait()
{
    QFETCH(QString, laterFolder);
    QFETCH(QString, laterFiles);
    QFETCH(bool, stillWaits);

    QList<RunRecord> records;
    quivel::appendFolding(records, waitingRun(QStringLiteral("/radio/destino")));
    RunRecord later = record(QStringLiteral("quivel-sync"));
    later.start = later.end = startTime.addSecs(3600);
    later.folder = laterFolder;
    if (laterFiles != u"none") {
        later.files.append({QStringLiteral("b.mp3"),
                            10,
                            laterFiles == u"failed" ? FileOutcome::Failed : FileOutcome::Saved,
                            {}});
        later.files.first().awaitsRelease = laterFiles == u"waiting";
    }
    quivel::appendFolding(records, later);

    QCOMPARE(records.size(), 2);
    QCOMPARE(records.first().files.first().awaitsRelease, stillWaits);
    const QString waiting = quivel::recordedAsAwaitingRelease(records, QStringLiteral("/radio/destino"));
    QCOMPARE(waiting, stillWaits                 ? QStringLiteral("a.mp3")
                      : laterFiles == u"waiting" ? QStringLiteral("b.mp3")
                                                 : QString());
}

// The publication of a file that waited is noted in the journal, once, and what the journal and the folder
// say waits follows; a publication of any other file adds nothing.
void TestJournal::publicationOfAWaitingFileIsNoted()
{
    Setup s;
    const QString fixed = s.pasta + QStringLiteral("/DORVENTILA.MP3");
    const QDateTime saved = QDateTime::currentDateTime().addSecs(-60);
    QVERIFY(writeAll(fixed, "ID3 ontem", saved.addDays(-1)));
    QVERIFY(writeAll(s.pasta + QStringLiteral("/a.mp3"), "ID3 hoje", saved));
    quivel::RunJournal &journal = *s.journal;
    journal.setClock([] { return startTime.addSecs(600); });
    journal.recordRun(waitingRun(s.pasta));
    QCOMPARE(journal.awaitingRelease(s.pasta), QStringLiteral("a.mp3"));
    QSignalSpy noted(&journal, &quivel::RunJournal::publicationNoted);
    const QByteArray before = readAll(journal.journal().path());

    journal.notePublished(QStringLiteral("b.mp3"));
    QCOMPARE(noted.size(), 0);
    QCOMPARE(readAll(journal.journal().path()), before);

    // Published as a publication does it: the fixed file with the saved file's bytes and time.
    QVERIFY(writeAll(fixed, "ID3 hoje", saved));
    journal.notePublished(QStringLiteral("a.mp3"));
    QCOMPARE(noted.size(), 1);
    const QList<QByteArray> lines = linesOf(journal.journal().path());
    QCOMPARE(lines.size(), 2);
    QCOMPARE(QJsonDocument::fromJson(lines.last()).object().value("published").toString(),
             QStringLiteral("a.mp3"));
    QCOMPARE(journal.awaitingRelease(s.pasta), QString());
    // Noted once: the file no longer waits.
    journal.notePublished(QStringLiteral("a.mp3"));
    QCOMPARE(noted.size(), 1);
    QCOMPARE(linesOf(journal.journal().path()).size(), 2);
    const QList<RunRecord> records = journal.journal().read();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().files.first().publishedAt, startTime.addSecs(600));
}

QTEST_GUILESS_MAIN(TestJournal)
#include "test_journal.moc"
