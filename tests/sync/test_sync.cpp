#include "FullDisk.h"
#include "HeldOpen.h"
#include "HttpFixture.h"
#include "TestFiles.h"
#include "account/U_Usuario.h"
#include "net/Session.h"
#include "record/Journal.h"
#include "record/RunJournal.h"
#include "record/RunState.h"
#include "schedule/Schedule.h"
#include "sync/FileLink.h"
#include "sync/FolderLock.h"
#include "sync/HeldRetry.h"
#include "sync/JournalRuns.h"
#include "sync/ResumedTransfer.h"
#include "sync/SafeSave.h"
#include "sync/SyncRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using quivel::FileOutcome;
using quivel::RunRecord;
using quivel::RunResult;
using quivel::SyncRun;
using Answer = HttpFixture::Answer;

Q_DECLARE_METATYPE(FileOutcome)

namespace {

const QString oldStamp = QStringLiteral("01/01/2000 00:00:00");
const QString newStamp = QStringLiteral("25/07/2022 20:07:05");
const QByteArray listPath = "/Get/AplicativoAudios.aspx";

QByteArray audio(const QByteArray &tag, qsizetype size = 0)
{
    QByteArray body = "ID3" + tag;
    while (body.size() < size)
        body += tag;
    return body;
}

Answer audioAnswer(const QByteArray &body)
{
    Answer answer;
    answer.body = body;
    answer.contentType = "audio/mpeg";
    return answer;
}

QByteArray listBody(const QStringList &names)
{
    QJsonArray array;
    for (const QString &name : names)
        array.append(QJsonObject{{QStringLiteral("arquivo"), name}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

bool run(const QStringList &args)
{
    QProcess process;
    process.start(args.first(), args.mid(1));
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Everything below the temporary root, so a test can see that nothing appeared outside the folder.
QStringList tree(const QString &root)
{
    QStringList all;
    QDir dir(root);
    for (const QFileInfo &info : dir.entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        all << info.fileName();
        if (info.isDir() && !info.isSymLink())
            for (const QString &inner : tree(info.filePath()))
                all << info.fileName() + u'/' + inner;
    }
    return all;
}

// A profile over a temporary cfg.ini and destination folder, against the test server.
struct Setup {
    QTemporaryDir root;
    QString pasta;
    HttpFixture server;
    std::unique_ptr<TUsuario> perfil;
    std::unique_ptr<SyncRun> sync;

    explicit Setup(const QString &iniPath = {})
    {
        pasta = root.filePath(QStringLiteral("destino"));
        QDir().mkpath(pasta);
        perfil = std::make_unique<TUsuario>(iniPath.isEmpty() ? root.filePath(QStringLiteral("cfg.ini"))
                                                              : iniPath);
        perfil->service().setServer(server.baseUrl());
        perfil->setEmail(QStringLiteral("radio@example.com"));
        perfil->setSenha(QStringLiteral("x"));
        perfil->setPasta(pasta);
        perfil->setUltimaData(oldStamp);
        perfil->service().setTimeouts({2000ms, 300ms});
        sync = std::make_unique<SyncRun>(*perfil);
        sync->setFormatSettings(quivel::FormatSettings::fromLocale(QLocale(QStringLiteral("pt_BR"))));
        sync->setClock([] { return QDateTime(QDate(2022, 7, 25), QTime(20, 7, 5)); });
        sync->setRetryDelays({10ms, 20ms});
    }

    void list(const QStringList &names) { server.route(listPath, HttpFixture::json(listBody(names))); }
    static QByteArray audioPath(const QString &name) { return "/Audios/" + QUrl::toPercentEncoding(name); }
    void serve(const QString &name, const QList<Answer> &answers)
    {
        server.routeSequence(audioPath(name), answers);
    }
    qsizetype requestsFor(const QString &name) const { return server.requestsFor(audioPath(name)).size(); }
    QString file(const QString &name) const { return QDir(pasta).filePath(name); }
    QByteArray published() const { return readAll(file(QStringLiteral("DORVENTILA.MP3"))); }
    QByteArray savedIni() const { return readAll(perfil->enderecoIni()); }
};

// Runs and keeps what was thrown, if anything.
QString runCatching(SyncRun &sync)
{
    try {
        sync.Sincronizar();
    } catch (const quivel::Failure &failure) {
        return failure.message().isEmpty() ? QStringLiteral("(empty message)") : failure.message();
    }
    return {};
}

} // namespace

class TestSync : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<FileOutcome>(); }
    void oneFailingFileHoldsTheStamp_data();
    void oneFailingFileHoldsTheStamp();
    void emptyListAdvancesTheStamp();
    void refusedFileDoesNotHoldTheStamp();
    void listFailure_data();
    void listFailure();
    void unsafeNames_data();
    void unsafeNames();
    void nameListedTwice();
    void oneFileAnswer_data();
    void oneFileAnswer();
    void contentRange_data();
    void contentRange();
    void resumesAfterACut_data();
    void resumesAfterACut();
    void transferSignalsOnlyForDownloads();
    void noLengthAnnouncedBeginsWithMinusOne();
    void cutAnswerWithoutLengthIsTriedAgainToday();
    void fileServedDuringARunIsListedByTheNext_data();
    void fileServedDuringARunIsListedByTheNext();
    void emptyStampGoesAsTheDateAlone();
    void folderMissing_data();
    void folderMissing();
    void folderRemovedDuringRun();
    void eachFileIsAnnouncedWholeAndInOrder_data();
    void eachFileIsAnnouncedWholeAndInOrder();
    void folderPathLongerThanWindowsClassicLimit();
    void linkInFolderIsNotFollowed();
    void folderNotWritable();
    void diskFull_data();
    void diskFull();
    void copiedPublicationDoesNotFit();
    void downloadTheBufferHoldsOnAFullDisk();
    void publishingTheSameFileAgainLeavesNoTemporary();
    void runRemovesStaleTemporaries();
    void secondRunOnTheFolder_data();
    void secondRunOnTheFolder();
    void lockNamingNoProcessIsTakenOver_data();
    void lockNamingNoProcessIsTakenOver();
    void folderSavedDuringTheRun_data();
    void folderSavedDuringTheRun();
    void capSavedDuringTheRunIsTheNextRuns();
    void publicationSharesTheSavedFile();
    void publishedFileCannotBeReplaced();
    void unpublishedFileIsPublishedByTheMinutesCheck();
    void heldStepIsTriedAgain_data();
    void heldStepIsTriedAgain();
    void savedFileWaitsForTheRelease();
    void momentaryHoldOfTheFixedFileIsWaitedOut();
    void momentaryHoldOfTheSavedFileIsWaitedOut();
    void playoutHoldsTheFixedFile();
    void cfgIniNotWritable();
    void listAndCfgIniFailuresBothReported();
    void nestedCallReturnsAtOnce();
    void readerNeverSeesPartialPublication();
    void quitEndsTheRetryWait(); // last: a quit marks the thread for the rest of the process
};

void TestSync::oneFailingFileHoldsTheStamp_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("published");
    QTest::newRow("a, b, c with b failing") << QStringList{"a.mp3", "b.mp3", "c.mp3"} << "c.mp3";
    QTest::newRow("a, b with b failing") << QStringList{"a.mp3", "b.mp3"} << "a.mp3";
}

void TestSync::oneFailingFileHoldsTheStamp()
{
    QFETCH(QStringList, names);
    QFETCH(QString, published);
    Setup s;
    s.list(names);
    for (const QString &name : names)
        s.serve(name, {name == "b.mp3" ? HttpFixture::status(500) : audioAnswer(audio(name.toLatin1()))});
    QSignalSpy finished(s.sync.get(), &SyncRun::fileFinished);
    QSignalSpy ended(s.sync.get(), &SyncRun::runEnded);

    QCOMPARE(runCatching(*s.sync), QString());

    // The run ends with what it did, file by file, and names what it published.
    QCOMPARE(ended.size(), 1);
    const auto record = ended.first().first().value<RunRecord>();
    QCOMPARE(record.result, RunResult::Partial);
    QCOMPARE(record.trigger, quivel::RunTrigger::Button);
    QCOMPARE(record.folder, QDir::toNativeSeparators(s.pasta));
    QCOMPARE(record.onAir, published);
    QCOMPARE(record.files.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const quivel::FileRecord &file = record.files.at(i);
        QCOMPARE(file.name, names.at(i));
        QCOMPARE(file.result, names.at(i) == "b.mp3" ? FileOutcome::Failed : FileOutcome::Saved);
        if (file.result == FileOutcome::Saved)
            QCOMPARE(file.bytes, audio(names.at(i).toLatin1()).size());
        else
            QVERIFY2(file.reason.contains("500"), qPrintable(file.reason));
    }

    for (const QString &name : names) {
        if (name == "b.mp3") {
            QVERIFY(!QFile::exists(s.file(name)));
            QCOMPARE(s.requestsFor(name), 3); // a passing cause is tried twice more
        } else {
            QCOMPARE(readAll(s.file(name)), audio(name.toLatin1()));
        }
    }
    QCOMPARE(s.published(), audio(published.toLatin1()));
    QCOMPARE(finished.size(), names.size());
    QCOMPARE(finished.at(1).at(1).value<FileOutcome>(), FileOutcome::Failed);
    QCOMPARE(s.perfil->UltimaData(), oldStamp);
    QVERIFY(s.savedIni().contains("Data=" + oldStamp.toLatin1() + "\r\n"));
    QVERIFY(!s.sync->isRunning());
    QCOMPARE(tree(s.pasta).size(), names.size()); // no temporary file left behind
}

void TestSync::emptyListAdvancesTheStamp()
{
    Setup s;
    s.list({});
    QVERIFY(writeAll(s.file("DORVENTILA.MP3"), "yesterday"));
    QSignalSpy running(s.sync.get(), &SyncRun::runningChanged);
    QSignalSpy begun(s.sync.get(), &SyncRun::transferBegin);

    QCOMPARE(runCatching(*s.sync), QString());

    QCOMPARE(s.perfil->UltimaData(), newStamp);
    QVERIFY(s.savedIni().contains("Data=" + newStamp.toLatin1() + "\r\n"));
    QCOMPARE(s.published(), QByteArray("yesterday"));
    QCOMPARE(running.size(), 2);
    QCOMPARE(running.at(0).at(0).toBool(), true);
    QCOMPARE(running.at(1).at(0).toBool(), false);
    QCOMPARE(begun.size(), 0); // the list request is no transfer to show
    QCOMPARE(s.server.requestsFor(listPath).size(), 1);
}

void TestSync::refusedFileDoesNotHoldTheStamp()
{
    Setup s;
    s.list({"a.mp3", "gone.mp3", "page.mp3"});
    s.serve("a.mp3", {audioAnswer(audio("a"))});
    s.serve("gone.mp3", {HttpFixture::status(404)});
    s.serve("page.mp3", {HttpFixture::status(200, "<html>erro</html>", "text/html")});

    QCOMPARE(runCatching(*s.sync), QString());

    QCOMPARE(s.requestsFor("gone.mp3"), 1); // refused for good: not tried again
    QCOMPARE(s.published(), audio("a"));
    QCOMPARE(s.perfil->UltimaData(), newStamp);
}

void TestSync::listFailure_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("serverDown");
    QTest::newRow("server down") << Answer{} << true;
    QTest::newRow("status 500") << HttpFixture::status(500) << false;
    QTest::newRow("not JSON") << HttpFixture::json("<html>") << false;
    QTest::newRow("an object") << HttpFixture::json(R"({"arquivo":"a.mp3"})") << false;
}

void TestSync::listFailure()
{
    QFETCH(Answer, answer);
    QFETCH(bool, serverDown);
    Setup s;
    QVERIFY(writeAll(s.file("DORVENTILA.MP3"), "on air"));
    if (serverDown)
        s.server.close();
    else
        s.server.route(listPath, answer);
    QSignalSpy ended(s.sync.get(), &SyncRun::runEnded);
    QSignalSpy started(s.sync.get(), &SyncRun::fileStarted);

    const QString message = runCatching(*s.sync);

    QVERIFY(!message.isEmpty());
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).at(0).value<RunRecord>().failure, message);
    QCOMPARE(started.size(), 0);
    QVERIFY(!s.sync->isRunning());
    QCOMPARE(s.perfil->UltimaData(), oldStamp);
    QVERIFY(s.savedIni().contains("Data=" + oldStamp.toLatin1() + "\r\n")); // asked, so saved
    QCOMPARE(tree(s.pasta), QStringList{"DORVENTILA.MP3"});
    QCOMPARE(s.published(), QByteArray("on air"));
}

void TestSync::unsafeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent step") << "../fora.mp3";
    QTest::newRow("slash") << "sub/x.mp3";
    QTest::newRow("absolute") << "/tmp/x.mp3";
    QTest::newRow("backslash") << "..\\fora.mp3";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("dot") << ".";
    QTest::newRow("empty") << "";
    QTest::newRow("control character") << "a\x01.mp3";
    QTest::newRow("line break") << "a\n.mp3";
    QTest::newRow("delete character") << "a\x7f.mp3";
    QTest::newRow("escape character") << "a\x1b[2J.mp3";
    QTest::newRow("C1 control character") << QStringLiteral("a\u009b2J.mp3");
    QTest::newRow("next line character") << QStringLiteral("a\u0085.mp3");
    for (const char *c : {"<", ">", ":", "\"", "|", "?", "*"})
        QTest::addRow("character %s", c) << QStringLiteral("a%1b.mp3").arg(QLatin1String(c));
    QTest::newRow("device name") << "CON.mp3";
    QTest::newRow("device name in lower case") << "com1.mp3";
    QTest::newRow("device name with blank") << "nul .mp3";
    QTest::newRow("device name alone") << "LPT9";
    QTest::newRow("trailing dot") << "a.mp3.";
    QTest::newRow("trailing blank") << "a.mp3 ";
    QTest::newRow("published name") << "dorventila.mp3";
    QTest::newRow("published name upper") << "DORVENTILA.MP3";
    QTest::newRow("too long") << QString(300, u'a') + ".mp3";
    // Audio only, and nothing hidden: a home folder's start-up files and programs are no audio.
    QTest::newRow("shell start-up file") << ".profile";
    QTest::newRow("hidden audio") << ".a.mp3";
    QTest::newRow("no extension") << "audio";
    QTest::newRow("another extension") << "a.mp3.sh";
    QTest::newRow("a program") << "setup.exe";
    QTest::newRow("the extension alone") << ".mp3";
}

void TestSync::unsafeNames()
{
    QFETCH(QString, name);
    Setup s;
    const QStringList before = tree(s.root.path());
    s.list({name, "ok.mp3"});
    s.server.setHandler([](const HttpFixture::Request &) { return audioAnswer(audio("any")); });
    QSignalSpy finished(s.sync.get(), &SyncRun::fileFinished);

    QCOMPARE(runCatching(*s.sync), QString());

    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.at(0).at(1).value<FileOutcome>(), FileOutcome::Refused);
    QVERIFY(!finished.at(0).at(2).toString().isEmpty());
    QCOMPARE(finished.at(1).at(1).value<FileOutcome>(), FileOutcome::Saved); // the run goes on
    // Only the list and the good file were requested; nothing appeared outside the folder.
    QCOMPARE(s.server.requests().size(), 2);
    QStringList expected = before;
    expected << "cfg.ini"
             << "destino/DORVENTILA.MP3"
             << "destino/ok.mp3";
    expected.sort();
    QStringList after = tree(s.root.path());
    after.sort();
    QCOMPARE(after, expected);
    QCOMPARE(s.perfil->UltimaData(), newStamp); // refused for good does not hold the stamp back
}

void TestSync::nameListedTwice()
{
    Setup s;
    s.list({"a.mp3", "a.mp3"});
    s.serve("a.mp3", {audioAnswer(audio("first")), audioAnswer(audio("second"))});

    QCOMPARE(runCatching(*s.sync), QString());

    QCOMPARE(s.requestsFor("a.mp3"), 2);
    QCOMPARE(readAll(s.file("a.mp3")), audio("second"));
    QCOMPARE(s.published(), audio("second"));
    QCOMPARE(s.perfil->UltimaData(), newStamp);
}

void TestSync::oneFileAnswer_data()
{
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<FileOutcome>("outcome");
    QTest::addColumn<int>("requests");

    const QByteArray body = audio("new", 200 * 1024);
    Answer noLength = audioAnswer(body);
    noLength.sendLength = false;
    Answer noLengthCut = audioAnswer(audio("new", 400 * 1024));
    noLengthCut.sendLength = false;
    noLengthCut.dropAfter = 200 * 1024;
    Answer chunked = audioAnswer(body);
    chunked.chunked = true;
    chunked.chunkSize = 7000;
    Answer dropped = audioAnswer(body);
    dropped.dropAfter = 1000;
    Answer droppedChunked = chunked;
    droppedChunked.dropAfter = 9000;
    Answer stalled = audioAnswer(body);
    stalled.stallAfter = 1000;
    Answer redirect = HttpFixture::status(302);
    redirect.extraHeaders = {{"Location", "/Audios/other.mp3"}};
    Answer frame = audioAnswer(QByteArray("\xff\xfb\x90\x64", 4) + body);
    Answer octetPage = HttpFixture::status(200, "<html>not found</html>", "application/octet-stream");
    Answer noType = audioAnswer(body);
    noType.contentType.clear();

    QTest::newRow("complete") << QList<Answer>{audioAnswer(body)} << FileOutcome::Saved << 1;
    QTest::newRow("MPEG frame without tag") << QList<Answer>{frame} << FileOutcome::Saved << 1;
    QTest::newRow("no content type") << QList<Answer>{noType} << FileOutcome::Saved << 1;
    // Only the closing of the connection ends such a body, and a cut one ends the same way.
    QTest::newRow("no Content-Length") << QList<Answer>{noLength} << FileOutcome::Failed << 3;
    QTest::newRow("no Content-Length, cut at half") << QList<Answer>{noLengthCut} << FileOutcome::Failed << 3;
    QTest::newRow("no Content-Length, then a length")
        << QList<Answer>{noLengthCut, audioAnswer(body)} << FileOutcome::Saved << 2;
    QTest::newRow("chunked") << QList<Answer>{chunked} << FileOutcome::Saved << 1;
    QTest::newRow("503 then audio") << QList<Answer>{HttpFixture::status(503), audioAnswer(body)}
                                    << FileOutcome::Saved << 2;
    QTest::newRow("dropped, dropped, audio")
        << QList<Answer>{dropped, dropped, audioAnswer(body)} << FileOutcome::Saved << 3;
    QTest::newRow("302") << QList<Answer>{redirect} << FileOutcome::Failed << 1;
    QTest::newRow("404") << QList<Answer>{HttpFixture::status(404)} << FileOutcome::Refused << 1;
    QTest::newRow("403") << QList<Answer>{HttpFixture::status(403)} << FileOutcome::Refused << 1;
    QTest::newRow("408 every time") << QList<Answer>{HttpFixture::status(408)} << FileOutcome::Failed << 3;
    QTest::newRow("429 every time") << QList<Answer>{HttpFixture::status(429)} << FileOutcome::Failed << 3;
    QTest::newRow("500 every time") << QList<Answer>{HttpFixture::status(500)} << FileOutcome::Failed << 3;
    QTest::newRow("HTML with 200") << QList<Answer>{HttpFixture::status(200, "<html>erro</html>",
                                                                        "text/html")}
                                   << FileOutcome::Refused << 1;
    QTest::newRow("ID3 bytes but text type")
        << QList<Answer>{HttpFixture::status(200, audio("x"), "text/plain; charset=utf-8")}
        << FileOutcome::Refused << 1;
    QTest::newRow("page sent as octets") << QList<Answer>{octetPage} << FileOutcome::Refused << 1;
    QTest::newRow("empty body") << QList<Answer>{audioAnswer({})} << FileOutcome::Refused << 1;
    QTest::newRow("two bytes of a tag") << QList<Answer>{audioAnswer("ID")} << FileOutcome::Refused << 1;
    QTest::newRow("dropped mid-body") << QList<Answer>{dropped} << FileOutcome::Failed << 3;
    QTest::newRow("dropped mid-chunk") << QList<Answer>{droppedChunked} << FileOutcome::Failed << 3;
    QTest::newRow("stalled mid-body") << QList<Answer>{stalled} << FileOutcome::Failed << 3;
}

void TestSync::oneFileAnswer()
{
    QFETCH(QList<Answer>, answers);
    QFETCH(FileOutcome, outcome);
    QFETCH(int, requests);
    Setup s;
    QVERIFY(writeAll(s.file("a.mp3"), "old a"));
    QVERIFY(writeAll(s.file("DORVENTILA.MP3"), "old fixed"));
    s.list({"a.mp3"});
    s.serve("a.mp3", answers);
    QSignalSpy finished(s.sync.get(), &SyncRun::fileFinished);

    QCOMPARE(runCatching(*s.sync), QString());

    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(1).value<FileOutcome>(), outcome);
    QCOMPARE(s.requestsFor("a.mp3"), requests);
    if (outcome == FileOutcome::Saved) {
        const QByteArray expected = answers.last().body;
        QCOMPARE(readAll(s.file("a.mp3")), expected); // an existing file is replaced
        QCOMPARE(s.published(), expected);
        QCOMPARE(QFileInfo(s.file("DORVENTILA.MP3")).lastModified(),
                 QFileInfo(s.file("a.mp3")).lastModified());
        QVERIFY(finished.at(0).at(2).toString().isEmpty());
    } else {
        QCOMPARE(readAll(s.file("a.mp3")), QByteArray("old a"));
        QCOMPARE(s.published(), QByteArray("old fixed"));
        QVERIFY(!finished.at(0).at(2).toString().isEmpty());
    }
    QCOMPARE(tree(s.pasta), (QStringList{"DORVENTILA.MP3", "a.mp3"}));
    QCOMPARE(s.perfil->UltimaData(), outcome == FileOutcome::Failed ? oldStamp : newStamp);
}

// Audio whose bytes differ from their neighbours', so a rest joined at the wrong place shows.
QByteArray countedAudio(qsizetype size, int seed = 1)
{
    QByteArray body("ID3\x04\x00\x00\x00\x00\x00\x00", 10);
    for (qsizetype i = body.size(); i < size; ++i)
        body.append(char((i * 7919 + seed) % 251));
    return body;
}

Answer partAnswer(const QByteArray &body, qint64 first, const QByteArray &contentRange)
{
    Answer answer = audioAnswer(body.mid(first));
    answer.status = 206;
    if (!contentRange.isEmpty())
        answer.extraHeaders = {{"Content-Range", contentRange}};
    return answer;
}

void TestSync::contentRange_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("total");
    QTest::newRow("the rest") << QByteArray("bytes 600-999/1000") << true << 600LL << 999LL << 1000LL;
    QTest::newRow("blanks around") << QByteArray(" bytes 0-0/1 ") << true << 0LL << 0LL << 1LL;
    QTest::newRow("unknown total") << QByteArray("bytes 600-999/*") << false << 0LL << 0LL << 0LL;
    QTest::newRow("unsatisfied") << QByteArray("bytes */1000") << false << 0LL << 0LL << 0LL;
    QTest::newRow("last past the total") << QByteArray("bytes 600-1000/1000") << false << 0LL << 0LL << 0LL;
    QTest::newRow("backwards") << QByteArray("bytes 9-3/1000") << false << 0LL << 0LL << 0LL;
    QTest::newRow("another unit") << QByteArray("items 0-9/10") << false << 0LL << 0LL << 0LL;
    QTest::newRow("a sign") << QByteArray("bytes -1-9/10") << false << 0LL << 0LL << 0LL;
    QTest::newRow("empty") << QByteArray() << false << 0LL << 0LL << 0LL;
}

void TestSync::contentRange()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, valid);
    const std::optional<quivel::ContentRange> range = quivel::parseContentRange(value);
    QCOMPARE(range.has_value(), valid);
    if (valid) {
        QTEST(range->first, "first");
        QTEST(range->last, "last");
        QTEST(range->total, "total");
    }
}

void TestSync::resumesAfterACut_data()
{
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<QList<QByteArray>>("ranges"); // the Range header of each request, empty for none
    QTest::addColumn<QByteArray>("expected");

    const QByteArray body = countedAudio(500 * 1000);
    const qint64 size = body.size();
    const qint64 cut = size * 6 / 10;
    const QByteArray rest = "bytes=" + QByteArray::number(cut) + '-';
    const QByteArray restRange = "bytes " + QByteArray::number(cut) + '-' + QByteArray::number(size - 1) +
                                 '/' + QByteArray::number(size);
    Answer cutAt60 = audioAnswer(body);
    cutAt60.dropAfter = cut;
    const QByteArray other = countedAudio(size + 1, 7);

    QTest::newRow("the rest is answered")
        << QList<Answer>{cutAt60, partAnswer(body, cut, restRange)} << QList<QByteArray>{{}, rest} << body;
    Answer restCutAgain = partAnswer(body, cut, restRange);
    restCutAgain.dropAfter = 50000;
    const QByteArray later = "bytes " + QByteArray::number(cut + 50000) + '-' + QByteArray::number(size - 1) +
                             '/' + QByteArray::number(size);
    QTest::newRow("the rest is cut too, then its rest")
        << QList<Answer>{cutAt60, restCutAgain, partAnswer(body, cut + 50000, later)}
        << QList<QByteArray>{{}, rest, "bytes=" + QByteArray::number(cut + 50000) + '-'} << body;
    QTest::newRow("the range is ignored: the whole file again")
        << QList<Answer>{cutAt60, audioAnswer(other)} << QList<QByteArray>{{}, rest} << other;
    const QByteArray otherTotal = "bytes " + QByteArray::number(cut) + '-' + QByteArray::number(size) + '/' +
                                  QByteArray::number(size + 1);
    QTest::newRow("a different total: started again")
        << QList<Answer>{cutAt60, partAnswer(other, cut, otherTotal), audioAnswer(other)}
        << QList<QByteArray>{{}, rest, {}} << other;
    QTest::newRow("206 without Content-Range: started again")
        << QList<Answer>{cutAt60, partAnswer(body, cut, {}), audioAnswer(body)}
        << QList<QByteArray>{{}, rest, {}} << body;
    const QByteArray earlier = "bytes " + QByteArray::number(cut - 10) + '-' + QByteArray::number(size - 1) +
                               '/' + QByteArray::number(size);
    QTest::newRow("a part that starts elsewhere: started again")
        << QList<Answer>{cutAt60, partAnswer(body, cut - 10, earlier), audioAnswer(body)}
        << QList<QByteArray>{{}, rest, {}} << body;
    Answer notSatisfiable = HttpFixture::status(416, "range not satisfiable", "text/plain");
    notSatisfiable.extraHeaders = {{"Content-Range", "bytes */" + QByteArray::number(cut)}};
    const QByteArray shorter = countedAudio(cut, 3);
    QTest::newRow("416: the file shrank, fetched whole")
        << QList<Answer>{cutAt60, notSatisfiable, audioAnswer(shorter)} << QList<QByteArray>{{}, rest, {}}
        << shorter;
    const qint64 step = size / 4;
    QList<Answer> quarters;
    QList<QByteArray> quarterRanges{{}};
    for (qint64 first = 0; first < size; first += step) {
        Answer piece = first == 0
                           ? audioAnswer(body)
                           : partAnswer(body, first,
                                        "bytes " + QByteArray::number(first) + '-' +
                                            QByteArray::number(size - 1) + '/' + QByteArray::number(size));
        if (first + step < size)
            piece.dropAfter = step;
        quarters << piece;
        if (first > 0)
            quarterRanges << "bytes=" + QByteArray::number(first) + '-';
    }
    QTest::newRow("cut at every quarter: more tries while the file moves forward")
        << quarters << quarterRanges << body;
    Answer chunkedCut = audioAnswer(body);
    chunkedCut.chunked = true;
    chunkedCut.dropAfter = cut;
    QTest::newRow("no length announced: no range asked")
        << QList<Answer>{chunkedCut, audioAnswer(body)} << QList<QByteArray>{{}, {}} << body;
}

void TestSync::resumesAfterACut()
{
    QFETCH(QList<Answer>, answers);
    QFETCH(QList<QByteArray>, ranges);
    QFETCH(QByteArray, expected);
    Setup s;
    s.list({"a.mp3"});
    s.serve("a.mp3", answers);
    QSignalSpy progress(s.sync.get(), &SyncRun::transferProgress);
    QSignalSpy begins(s.sync.get(), &SyncRun::transferBegin);

    QCOMPARE(runCatching(*s.sync), QString());

    const QList<HttpFixture::Request> requests = s.server.requestsFor(Setup::audioPath("a.mp3"));
    QCOMPARE(requests.size(), ranges.size());
    for (qsizetype i = 0; i < ranges.size(); ++i)
        QCOMPARE(requests[i].header("Range"), ranges[i]);
    QVERIFY(readAll(s.file("a.mp3")) == expected);
    QVERIFY(s.published() == expected);
    QCOMPARE(tree(s.pasta), (QStringList{"DORVENTILA.MP3", "a.mp3"}));
    QCOMPARE(s.perfil->UltimaData(), newStamp);
    // The display counts the whole file, also while only its rest arrives.
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(expected.size()));
    QCOMPARE(begins.last().at(0).toLongLong(), qint64(expected.size()));
}

void TestSync::transferSignalsOnlyForDownloads()
{
    Setup s;
    const QByteArray first = audio("1", 300 * 1024), second = audio("2", 1000);
    s.list({"a.mp3", "b.mp3"});
    s.serve("a.mp3", {audioAnswer(first)});
    s.serve("b.mp3", {audioAnswer(second)});
    QStringList events;
    connect(s.sync.get(), &SyncRun::fileStarted, this, [&](const QString &n) { events << "start " + n; });
    connect(s.sync.get(), &SyncRun::transferBegin, this,
            [&](qint64 total) { events << "begin " + QString::number(total); });
    qint64 last = 0;
    bool growing = true;
    connect(s.sync.get(), &SyncRun::transferProgress, this, [&](qint64 n) {
        growing = growing && n > last;
        last = n;
        if (events.last() != "progress")
            events << "progress";
    });
    connect(s.sync.get(), &SyncRun::transferEnd, this, [&] {
        events << "end " + QString::number(last);
        last = 0;
    });
    connect(s.sync.get(), &SyncRun::fileFinished, this, [&](const QString &n) { events << "finished " + n; });

    QCOMPARE(runCatching(*s.sync), QString());

    QVERIFY(growing);
    QCOMPARE(events, (QStringList{"start a.mp3", "begin " + QString::number(first.size()), "progress",
                                  "end " + QString::number(first.size()), "finished a.mp3", "start b.mp3",
                                  "begin " + QString::number(second.size()), "progress",
                                  "end " + QString::number(second.size()), "finished b.mp3"}));
}

void TestSync::noLengthAnnouncedBeginsWithMinusOne()
{
    Setup s;
    Answer answer = audioAnswer(audio("x", 5000));
    answer.chunked = true;
    s.list({"a.mp3"});
    s.serve("a.mp3", {answer});
    QSignalSpy begun(s.sync.get(), &SyncRun::transferBegin);
    QSignalSpy ended(s.sync.get(), &SyncRun::transferEnd);

    QCOMPARE(runCatching(*s.sync), QString());

    QCOMPARE(begun.size(), 1);
    QCOMPARE(begun.at(0).at(0).toLongLong(), -1);
    QCOMPARE(ended.size(), 1);
}

void TestSync::cutAnswerWithoutLengthIsTriedAgainToday()
{
    Setup s;
    Answer cut = audioAnswer(audio("x", 400 * 1024));
    cut.sendLength = false;
    cut.dropAfter = 200 * 1024;
    s.list({"x.mp3"});
    s.serve("x.mp3", {cut});
    QSignalSpy finished(s.sync.get(), &SyncRun::fileFinished);

    QCOMPARE(runCatching(*s.sync), QString());

    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(1).value<FileOutcome>(), FileOutcome::Failed);
    QVERIFY2(finished.at(0).at(2).toString().contains("may have been cut"),
             qPrintable(finished.at(0).at(2).toString()));
    QVERIFY(s.sync->missedForAPassingCause());
    QCOMPARE(tree(s.pasta), QStringList());
    QCOMPARE(s.perfil->UltimaData(), oldStamp);
}

namespace {

// A service that lists the files it published after the stamp it is sent, on a clock of its own.
struct ListingService {
    QDateTime stationClock;
    qint64 stationAheadSecs = 0;
    bool saysItsTime = true;
    QMap<QString, QDateTime> published; // name -> the service's clock when published
    QList<QStringList> listed;

    QDateTime serviceClock() const { return stationClock.addSecs(-stationAheadSecs); }

    Answer list(const HttpFixture::Request &request)
    {
        const QString u = QUrl::fromPercentEncoding(QUrlQuery(QString::fromLatin1(request.query))
                                                        .queryItemValue("u", QUrl::FullyEncoded)
                                                        .replace('+', ' ')
                                                        .toLatin1());
        const QDateTime since = QDateTime::fromString(u, "dd/MM/yyyy HH:mm:ss");
        QStringList names;
        for (auto it = published.cbegin(); it != published.cend(); ++it)
            if (!since.isValid() || it.value() > since)
                names << it.key();
        listed << names;
        Answer answer = HttpFixture::json(listBody(names));
        answer.sendDate = saysItsTime;
        answer.date = HttpFixture::dateOf(serviceClock());
        return answer;
    }
};

} // namespace

void TestSync::fileServedDuringARunIsListedByTheNext_data()
{
    QTest::addColumn<qint64>("stationAheadSecs");
    QTest::addColumn<bool>("serviceSaysItsTime");
    QTest::newRow("same clocks") << qint64(0) << true;
    QTest::newRow("station 10 minutes ahead") << qint64(600) << true;
    QTest::newRow("station an hour ahead") << qint64(3600) << true;
    QTest::newRow("station 5 minutes behind") << qint64(-300) << true;
    QTest::newRow("station 10 minutes ahead, service without Date") << qint64(600) << false;
}

void TestSync::fileServedDuringARunIsListedByTheNext()
{
    QFETCH(qint64, stationAheadSecs);
    QFETCH(bool, serviceSaysItsTime);
    Setup s;
    ListingService service;
    service.stationClock = QDateTime(QDate(2022, 7, 25), QTime(20, 0, 0));
    service.stationAheadSecs = stationAheadSecs;
    service.saysItsTime = serviceSaysItsTime;
    service.published["a.mp3"] = service.serviceClock().addSecs(-3600);
    s.sync->setClock([&] { return service.stationClock; });
    s.server.setHandler([&](const HttpFixture::Request &request) {
        if (request.path == listPath)
            return service.list(request);
        if (request.path == Setup::audioPath("a.mp3")) {
            // b.mp3 comes out 3 s into the transfer of a.mp3, which ends 2 s later.
            service.stationClock = service.stationClock.addSecs(3);
            service.published["b.mp3"] = service.serviceClock();
            service.stationClock = service.stationClock.addSecs(2);
        }
        return audioAnswer(audio(request.path.mid(8)));
    });

    QCOMPARE(runCatching(*s.sync), QString());
    QCOMPARE(s.published(), audio("a.mp3"));
    service.stationClock = service.stationClock.addSecs(60);
    QCOMPARE(runCatching(*s.sync), QString());

    QCOMPARE(service.listed, (QList<QStringList>{{"a.mp3"}, {"b.mp3"}}));
    QCOMPARE(readAll(s.file("b.mp3")), audio("b.mp3"));
    QCOMPARE(s.published(), audio("b.mp3"));
}

void TestSync::emptyStampGoesAsTheDateAlone()
{
    Setup s;
    s.perfil->setUltimaData(QString());
    s.server.route(listPath, HttpFixture::status(500));

    QVERIFY(!runCatching(*s.sync).isEmpty());

    const QList<HttpFixture::Request> lists = s.server.requestsFor(listPath);
    QVERIFY(!lists.isEmpty());
    QVERIFY2(lists.first().query.endsWith("&u=01%2F01%2F2000"), lists.first().query.constData());
    QCOMPARE(s.perfil->UltimaData(), "01/01/2000");
    QVERIFY(s.savedIni().contains("Data=01/01/2000\r\n"));
}

void TestSync::folderMissing_data()
{
    QTest::addColumn<QString>("pasta"); // relative to the temporary root; "" means none set
    QTest::newRow("none set") << "";
    QTest::newRow("removed") << "gone";
    QTest::newRow("a file, not a folder") << "plain";
    QTest::newRow("below a file") << "plain/sub";
    // A disconnected network drive or an unplugged disk.
#ifdef Q_OS_WIN
    QTest::newRow("a drive that is not there") << "Q:/Radio";
#else
    QTest::newRow("a mount that is not there") << "/media/quivel-absent/Radio";
#endif
}

void TestSync::folderMissing()
{
    QFETCH(QString, pasta);
    Setup s;
    QVERIFY(writeAll(s.root.filePath("plain"), "x"));
    s.perfil->setPasta(pasta.isEmpty() ? QString() : s.root.filePath(pasta)); // filePath keeps absolute ones
    s.list({"a.mp3"});
    QSignalSpy ended(s.sync.get(), &SyncRun::runEnded);
    QSignalSpy running(s.sync.get(), &SyncRun::runningChanged);

    bool thrown = false;
    try {
        s.sync->Sincronizar();
    } catch (const quivel::FolderMissing &failure) {
        thrown = true;
        // The core's source text; the windows show its Portuguese.
        QCOMPARE(failure.message(), QStringLiteral("The folder is not set or no longer exists."));
    }
    QVERIFY(thrown);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).at(0).value<RunRecord>().result, RunResult::Failed);
    QCOMPARE(running.size(), 2);
    QVERIFY(!s.sync->isRunning());
    QCOMPARE(s.server.requests().size(), 0);
    QVERIFY(!QFile::exists(s.perfil->enderecoIni())); // nothing was asked, so nothing is saved
    QCOMPARE(s.perfil->UltimaData(), oldStamp);
}

// Windows' classic functions stop at 260 characters; a folder deep enough goes past that on every system.
void TestSync::folderPathLongerThanWindowsClassicLimit()
{
    Setup s;
    QString deep = s.pasta;
    while (deep.size() < 300)
        deep += QStringLiteral("/pasta-de-audio-da-radio");
    QVERIFY(QDir().mkpath(deep));
    s.perfil->setPasta(deep);
    QVERIFY(writeAll(QDir(deep).filePath("DORVENTILA.MP3"), "on air"));
    s.list({"a.mp3"});
    s.serve("a.mp3", {audioAnswer(audio("a"))});

    QCOMPARE(runCatching(*s.sync), QString());

    QCOMPARE(readAll(QDir(deep).filePath("a.mp3")), audio("a"));
    QCOMPARE(readAll(QDir(deep).filePath("DORVENTILA.MP3")), audio("a"));
    QCOMPARE(tree(deep), (QStringList{"DORVENTILA.MP3", "a.mp3"}));
}

void TestSync::folderRemovedDuringRun()
{
    Setup s;
    bool removed = false;
    bool aFinished = false;
    s.list({"a.mp3", "b.mp3"});
    s.serve("a.mp3", {audioAnswer(audio("a"))});
    // The operator removes the folder while b is on its way, once a is done with it: a is saved and
    // published, and the disk work of b has not begun.
    s.server.setHandler([&](const HttpFixture::Request &request) {
        if (request.path != Setup::audioPath("b.mp3"))
            return HttpFixture::status(404);
        if (!QTest::qWaitFor([&] { return aFinished; }, 5000))
            return HttpFixture::status(500); // a never finished: the checks below say so
        removed = QDir(s.pasta).removeRecursively();
        return audioAnswer(audio("b"));
    });
    connect(s.sync.get(), &SyncRun::fileFinished, this, [&](const QString &nome) {
        if (nome == "a.mp3")
            aFinished = true;
    });
    QSignalSpy finished(s.sync.get(), &SyncRun::fileFinished);

    QCOMPARE(runCatching(*s.sync), QString());

#ifdef Q_OS_WIN
    // The run keeps its folder's lock file open, and Windows removes no file another program holds
    // open, nor the folder around it: the folder stays and the run goes on in it.
    QVERIFY(!removed);
    QVERIFY(QFileInfo(s.pasta).isDir());
    QCOMPARE(finished.at(1).at(1).value<FileOutcome>(), FileOutcome::Saved);
    QCOMPARE(readAll(s.file("b.mp3")), audio("b"));
    QCOMPARE(readAll(s.file("DORVENTILA.MP3")), audio("b"));
    return;
#endif
    QVERIFY(aFinished);
    QVERIFY(removed);
    QCOMPARE(finished.at(0).at(1).value<FileOutcome>(), FileOutcome::Saved);
    // b arrived whole into a folder that is gone: it is never saved, nor the folder made again.
    QCOMPARE(finished.at(1).at(1).value<FileOutcome>(), FileOutcome::Failed);
    QVERIFY(!QFileInfo::exists(s.pasta + "/b.mp3"));
    QVERIFY(!QFileInfo::exists(s.pasta)); // never created again
    QCOMPARE(s.perfil->UltimaData(), oldStamp);
}

void TestSync::eachFileIsAnnouncedWholeAndInOrder_data()
{
    QTest::addColumn<bool>("keptConnection");
    QTest::newRow("a connection per request") << false;
    // Each file is then asked for on the same connection as soon as the one before it arrived.
    QTest::newRow("one kept connection") << true;
}

// A file reaches the disk while the next one is already asked for; observers still see each file whole,
// in the list's order, and a saved file is announced only once it is under its name and on air.
void TestSync::eachFileIsAnnouncedWholeAndInOrder()
{
    QFETCH(bool, keptConnection);
    Setup s;
    const auto kept = [&](Answer answer) {
        answer.keepOpen = keptConnection;
        return answer;
    };
    s.server.route(listPath,
                   kept(HttpFixture::json(listBody({"a.mp3", "../x.mp3", "gone.mp3", "b.mp3", "c.mp3"}))));
    // Their sizes tell the files apart without opening them (see below).
    const QStringList saved = {"a.mp3", "b.mp3", "c.mp3"};
    const auto body = [](const QString &nome) {
        return audio(nome.left(1).toLatin1(), 1000 * (nome.at(0).unicode() - 'a' + 1));
    };
    s.serve("a.mp3", {kept(audioAnswer(body("a.mp3")))});
    s.serve("gone.mp3", {kept(HttpFixture::status(404))});
    s.serve("b.mp3", {kept(audioAnswer(body("b.mp3")))});
    s.serve("c.mp3", {kept(audioAnswer(body("c.mp3")))});

    QStringList seen;
    SyncRun &run = *s.sync;
    connect(&run, &SyncRun::fileStarted, this, [&](const QString &nome) { seen << "start " + nome; });
    connect(&run, &SyncRun::transferBegin, this, [&] { seen << "begin"; });
    connect(&run, &SyncRun::transferProgress, this, [&] {
        if (seen.last() != "progress")
            seen << "progress";
    });
    connect(&run, &SyncRun::transferEnd, this, [&] { seen << "end"; });
    connect(&run, &SyncRun::fixedFilePublished, this, [&] { seen << "published"; });
    // By its announcement a saved file is under its name and has been on air: what is on air then is that
    // file, or one after it in the list whose disk work went on meanwhile. The check only looks at sizes:
    // on Windows any reader of the fixed file, however it shares, stops its replacement, and would hold up
    // the next file's publication.
    QStringList onAirWhenAnnounced;
    connect(&run, &SyncRun::fileFinished, this, [&](const QString &nome, FileOutcome outcome) {
        seen << "finished " + nome;
        if (outcome != FileOutcome::Saved)
            return;
        const qint64 onAir = QFileInfo(s.file("DORVENTILA.MP3")).size();
        const bool aired = std::any_of(saved.begin() + saved.indexOf(nome), saved.end(),
                                       [&](const QString &later) { return onAir == body(later).size(); });
        const bool whole = QFileInfo(s.file(nome)).size() == body(nome).size();
        onAirWhenAnnounced << (whole && aired ? nome : nome + " not yet on disk or on air");
    });

    QCOMPARE(runCatching(run), QString());

    const QStringList file = {"begin", "progress", "end", "published"};
    const QStringList expected = QStringList{"start a.mp3"} + file +
                                 QStringList{"finished a.mp3", "start ../x.mp3",    "finished ../x.mp3",
                                             "start gone.mp3", "finished gone.mp3", "start b.mp3"} +
                                 file + QStringList{"finished b.mp3", "start c.mp3"} + file +
                                 QStringList{"finished c.mp3"};
    QCOMPARE(seen, expected);
    QCOMPARE(onAirWhenAnnounced, saved);
    for (const QString &nome : saved)
        QCOMPARE(readAll(s.file(nome)), body(nome));
    QCOMPARE(s.published(), body("c.mp3"));
    QCOMPARE(s.perfil->UltimaData(), newStamp);
    // Each file was asked for once, the unsafe name never. A kept connection carried every request, the
    // refused file's included: its short error page was read through.
    QByteArrayList paths;
    QList<int> connections;
    for (const HttpFixture::Request &request : s.server.requests()) {
        paths << request.path;
        connections << request.connection;
    }
    QCOMPARE(paths, (QByteArrayList{listPath, Setup::audioPath("a.mp3"), Setup::audioPath("gone.mp3"),
                                    Setup::audioPath("b.mp3"), Setup::audioPath("c.mp3")}));
    const QList<int> expectedConnections =
        keptConnection ? QList<int>{1, 1, 1, 1, 1} : QList<int>{1, 2, 3, 4, 5};
    QCOMPARE(connections, expectedConnections);
}

void TestSync::linkInFolderIsNotFollowed()
{
#ifdef Q_OS_WIN
    QSKIP("QFile::link makes shell shortcuts on Windows, and symbolic links need a privilege there");
#endif
    Setup s;
    const QString outside = s.root.filePath("outside.mp3");
    QVERIFY(writeAll(outside, "keep me"));
    QVERIFY(QFile::link(outside, s.file("a.mp3")));
    QVERIFY(QFile::link(outside, s.file("DORVENTILA.MP3")));
    s.list({"a.mp3"});
    s.serve("a.mp3", {audioAnswer(audio("a"))});

    QCOMPARE(runCatching(*s.sync), QString());

    QCOMPARE(readAll(outside), QByteArray("keep me"));
    QVERIFY(!QFileInfo(s.file("a.mp3")).isSymLink());
    QCOMPARE(readAll(s.file("a.mp3")), audio("a"));
    QVERIFY(!QFileInfo(s.file("DORVENTILA.MP3")).isSymLink());
    QCOMPARE(s.published(), audio("a"));
}

// Makes path refuse writes: permission bits for an ordinary user; for root, which they do not stop,
// the immutable attribute where the file system has it. False when neither is possible here.
static bool protect(const QString &path, bool on)
{
    if (on) {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ExeGroup);
        const QString probe = QFileInfo(path).isDir() ? QDir(path).filePath("probe") : path;
        QFile test(probe);
        if (!test.open(QIODevice::ReadWrite | QIODevice::Append))
            return true;
        test.close();
        if (probe != path)
            QFile::remove(probe);
        return run({"chattr", "+i", path});
    }
    run({"chattr", "-i", path});
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

void TestSync::folderNotWritable()
{
    Setup s;
    QVERIFY(writeAll(s.file("DORVENTILA.MP3"), "on air"));
    s.list({"a.mp3"});
    s.serve("a.mp3", {audioAnswer(audio("a"))});
    if (!protect(s.pasta, true))
        QSKIP("no way to make a folder read-only here");
    QSignalSpy finished(s.sync.get(), &SyncRun::fileFinished);

    const QString message = runCatching(*s.sync);
    protect(s.pasta, false);

    QCOMPARE(message, QString());
    QCOMPARE(finished.at(0).at(1).value<FileOutcome>(), FileOutcome::Failed);
    QCOMPARE(s.requestsFor("a.mp3"), 0); // nothing to write into, so nothing asked
    QCOMPARE(tree(s.pasta), QStringList{"DORVENTILA.MP3"});
    QCOMPARE(s.published(), QByteArray("on air"));
    QCOMPARE(s.perfil->UltimaData(), oldStamp);
}

void TestSync::diskFull_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("fits");
    QTest::newRow("the download does not fit") << 400 * 1024 << false;
    // Publishing takes a second name, not a second copy, so a file that fits is also published.
    QTest::newRow("the publication needs no room of its own") << 160 * 1024 << true;
}

void TestSync::diskFull()
{
    QFETCH(int, size);
    QFETCH(bool, fits);
    Setup s;
    // A small file system of its own; mounting one needs root.
    if (!run({"mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", s.pasta}))
        QSKIP("cannot mount a small file system here");
    struct Unmount {
        QString path;
        ~Unmount() { run({"umount", path}); }
    } unmount{s.pasta};
    QVERIFY(writeAll(s.file("DORVENTILA.MP3"), "on air"));
    s.list({"a.mp3"});
    s.serve("a.mp3", {audioAnswer(audio("a", size))});
    QSignalSpy finished(s.sync.get(), &SyncRun::fileFinished);

    QCOMPARE(runCatching(*s.sync), QString());

    if (fits) {
        QCOMPARE(finished.at(0).at(1).value<FileOutcome>(), FileOutcome::Saved);
        QCOMPARE(s.published(), audio("a", size));
        QCOMPARE(tree(s.pasta), (QStringList{"DORVENTILA.MP3", "a.mp3"}));
        QVERIFY(s.perfil->UltimaData() != oldStamp);
    } else {
        QCOMPARE(finished.at(0).at(1).value<FileOutcome>(), FileOutcome::Failed);
        QCOMPARE(s.published(), QByteArray("on air"));
        QCOMPARE(tree(s.pasta), QStringList{"DORVENTILA.MP3"});
        QCOMPARE(s.perfil->UltimaData(), oldStamp);
    }
}

// Where the file system has no hard links the publication is a copy, which can run out of room: the
// old fixed file then stays whole and no temporary file is left behind.
void TestSync::copiedPublicationDoesNotFit()
{
    QTemporaryDir dir;
    if (!run({"mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", dir.path()}))
        QSKIP("cannot mount a small file system here");
    struct Unmount {
        QString path;
        ~Unmount() { run({"umount", path}); }
    } unmount{dir.path()};
    const QString saved = dir.filePath("a.mp3"), fixed = dir.filePath("DORVENTILA.MP3");
    QVERIFY(writeAll(fixed, "on air"));
    QVERIFY(writeAll(saved, QByteArray(160 * 1024, 'a')));

    QString reason;
    try {
        quivel::publishCopy(saved, fixed, quivel::Publication::CopyOnly);
    } catch (const quivel::Failure &failure) {
        reason = failure.message();
    }

    QVERIFY2(reason.contains(fixed), qPrintable(reason));
    QCOMPARE(tree(dir.path()), (QStringList{"DORVENTILA.MP3", "a.mp3"}));
    QFile published(fixed);
    QVERIFY(published.open(QIODevice::ReadOnly));
    QCOMPARE(published.readAll(), QByteArray("on air"));
}

// A download small enough to stay in the write buffer meets the full disk only when the buffer is flushed:
// the file it would replace stays as it was.
void TestSync::downloadTheBufferHoldsOnAFullDisk()
{
    FullDisk disk;
    if (!disk.mounted())
        QSKIP(disk.skipReason());
    Setup s;
    s.perfil->setPasta(disk.filePath({}));
    QVERIFY(writeAll(disk.filePath("a.mp3"), "old a"));
    QVERIFY(writeAll(disk.filePath("DORVENTILA.MP3"), "on air"));
    QVERIFY(disk.fill());
    s.list({"a.mp3"});
    s.serve("a.mp3", {audioAnswer(audio("a", 8 * 1024))});
    QSignalSpy finished(s.sync.get(), &SyncRun::fileFinished);

    QCOMPARE(runCatching(*s.sync), QString());

    QCOMPARE(finished.at(0).at(1).value<FileOutcome>(), FileOutcome::Failed);
    QCOMPARE(readAll(disk.filePath("a.mp3")), QByteArray("old a"));
    QCOMPARE(readAll(disk.filePath("DORVENTILA.MP3")), QByteArray("on air"));
    QCOMPARE(tree(disk.filePath({})), (QStringList{".filler", "DORVENTILA.MP3", "a.mp3"}));
    QCOMPARE(s.perfil->UltimaData(), oldStamp);
}

// Two runs that publish the same saved file: the second rename is of one link onto another of the same
// file, which the system treats as done without removing the temporary name.
void TestSync::publishingTheSameFileAgainLeavesNoTemporary()
{
    QTemporaryDir dir;
    const QString saved = dir.filePath("a.mp3"), fixed = dir.filePath("DORVENTILA.MP3");
    QVERIFY(writeAll(saved, "new audio"));
    QVERIFY_THROWS_NO_EXCEPTION(quivel::publishCopy(saved, fixed));
    QVERIFY_THROWS_NO_EXCEPTION(quivel::publishCopy(saved, fixed));
    QCOMPARE(readAll(fixed), QByteArray("new audio"));
    QCOMPARE(tree(dir.path()), (QStringList{"DORVENTILA.MP3", "a.mp3"}));
}

void TestSync::runRemovesStaleTemporaries()
{
    Setup s;
    s.list({});
    // Two programs that wait for their input: one ended before the run, one living through it.
#ifdef Q_OS_WIN
    const QString waiter = QStringLiteral("cmd.exe");
    const QStringList waiting{QStringLiteral("/q"), QStringLiteral("/k")};
#else
    const QString waiter = QStringLiteral("cat");
    const QStringList waiting;
#endif
    QProcess ended, living;
    for (QProcess *process : {&ended, &living}) {
        process->start(waiter, waiting);
        QVERIFY2(process->waitForStarted(10000), qPrintable(process->errorString()));
    }
    const qint64 gone = ended.processId();
    ended.closeWriteChannel();
    QVERIFY(ended.waitForFinished(10000));
    const QString own = QString(".DORVENTILA.MP3.%1.3.tmp").arg(QCoreApplication::applicationPid());
    const QString ofGone = QString(".DORVENTILA.MP3.%1.0.tmp").arg(gone);
    const QString ofLiving = QString(".DORVENTILA.MP3.%1.0.tmp").arg(living.processId());
    for (const QString &name : {own, ofGone, ofLiving, QStringLiteral(".other.tmp")})
        QVERIFY(writeAll(s.file(name), "left"));

    QCOMPARE(runCatching(*s.sync), QString());

    QCOMPARE(tree(s.pasta), (QStringList{ofLiving, ".other.tmp"}));
    living.closeWriteChannel();
    QVERIFY(living.waitForFinished(10000));
}

void TestSync::secondRunOnTheFolder_data()
{
    QTest::addColumn<bool>("releasedWhileWaiting");
    QTest::newRow("the other run ends in time") << true;
    QTest::newRow("the other run goes on") << false;
}

void TestSync::secondRunOnTheFolder()
{
    QFETCH(bool, releasedWhileWaiting);
    Setup s;
    s.list({"a.mp3"});
    s.serve("a.mp3", {audioAnswer(audio("a"))});
    QVERIFY(writeAll(s.file("DORVENTILA.MP3"), "on air"));
    s.sync->setFolderLockWait(1500ms);
    // Another run, of another process as far as the lock can tell, holds the folder.
    QLockFile other(s.file(QLatin1String(quivel::folderLockName)));
    QVERIFY(other.tryLock(0));
    if (releasedWhileWaiting)
        QTimer::singleShot(300ms, [&other] { other.unlock(); });

    const QString message = runCatching(*s.sync);

    if (releasedWhileWaiting) {
        QCOMPARE(message, QString());
        QCOMPARE(s.published(), audio("a"));
        QCOMPARE(s.perfil->UltimaData(), newStamp);
        QCOMPARE(tree(s.pasta), (QStringList{"DORVENTILA.MP3", "a.mp3"}));
    } else {
        // The holder is named, so that the operator can tell a live run from something else.
        QCOMPARE(message, QString("Another synchronisation (process %1 (%2)) is already running in the "
                                  "folder %3. Wait for it to end, then try again.")
                              .arg(QCoreApplication::applicationPid())
                              .arg(QCoreApplication::applicationName(), s.pasta));
        QCOMPARE(s.server.requests().size(), 0);
        QCOMPARE(s.published(), QByteArray("on air"));
        QCOMPARE(s.perfil->UltimaData(), oldStamp);
        QVERIFY(!QFileInfo::exists(s.perfil->enderecoIni()));
        QVERIFY(!s.sync->isRunning());
    }
}

void TestSync::lockNamingNoProcessIsTakenOver_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a lock") << QByteArray("anything\n");
    QTest::newRow("no process") << QByteArray("0\nquivel-sync\nhost\n");
}

// Planted by anyone who may write the folder, or left half written by a power cut: such a lock names no
// process that could end, and must not block every run for ever.
void TestSync::lockNamingNoProcessIsTakenOver()
{
    QFETCH(QByteArray, content);
    Setup s;
    s.list({"a.mp3"});
    s.serve("a.mp3", {audioAnswer(audio("a"))});
    s.sync->setFolderLockWait(5000ms);
    const QString lock = s.file(QLatin1String(quivel::folderLockName));
    QVERIFY(writeAll(lock, content, QDateTime::currentDateTime().addSecs(-60)));

    QCOMPARE(runCatching(*s.sync), QString());

    QCOMPARE(s.published(), audio("a"));
    QVERIFY(!QFileInfo::exists(lock)); // released at the run's end
}

void TestSync::folderSavedDuringTheRun_data()
{
    QTest::addColumn<bool>("duringTransfer"); // false: while the run waits for the folder's lock
    QTest::newRow("while the run waits for the folder lock") << false;
    QTest::newRow("while a file is being transferred") << true;
}

// The settings window saves another folder while the run waits with the event loop running: the run
// finishes in the folder it began in, under that folder's lock, and the next run uses the new one.
void TestSync::folderSavedDuringTheRun()
{
    QFETCH(bool, duringTransfer);
    Setup s;
    const QString other = s.root.filePath(QStringLiteral("outra"));
    QVERIFY(QDir().mkpath(other));
    const auto saveOtherFolder = [&] {
        s.perfil->setPasta(other);
        s.perfil->SalvarArquivoIni();
    };
    // A temporary an earlier run of this process left behind, in both folders.
    const QString stale = QString(".DORVENTILA.MP3.%1.7.tmp").arg(QCoreApplication::applicationPid());
    for (const QString &folder : {s.pasta, other})
        QVERIFY(writeAll(QDir(folder).filePath(stale), "left"));
    s.list({"a.mp3", "b.mp3"});
    Answer slowA = audioAnswer(audio("a"));
    slowA.delayMs = 200;
    s.serve("a.mp3", {slowA});
    s.serve("b.mp3", {audioAnswer(audio("b"))});

    QLockFile another(s.file(QLatin1String(quivel::folderLockName)));
    if (duringTransfer) {
        connect(&s.server, &HttpFixture::requestReceived, this, [&] {
            if (s.server.requests().last().path == "/Audios/a.mp3")
                saveOtherFolder();
        });
    } else {
        // Another run holds the folder for a while; the folder is saved during the wait.
        s.sync->setFolderLockWait(3s);
        QVERIFY(another.tryLock(0));
        QTimer::singleShot(100ms, this, saveOtherFolder);
        QTimer::singleShot(300ms, this, [&another] { another.unlock(); });
    }
    // Which folders were locked whenever a file began.
    QList<std::pair<bool, bool>> lockedAtEachFile;
    connect(s.sync.get(), &SyncRun::fileStarted, this, [&] {
        QLockFile probe(s.file(QLatin1String(quivel::folderLockName)));
        lockedAtEachFile.append({!probe.tryLock(0), QFileInfo::exists(QDir(other).filePath(
                                                        QLatin1String(quivel::folderLockName)))});
    });

    QCOMPARE(runCatching(*s.sync), QString());

    QCOMPARE(s.perfil->Pasta(), other); // saved during the run, kept for the next
    QVERIFY(s.savedIni().contains("Pasta=" + other.toUtf8() + "\r\n"));
    QCOMPARE(tree(s.pasta), (QStringList{"DORVENTILA.MP3", "a.mp3", "b.mp3"}));
    QCOMPARE(s.published(), audio("b"));
    QCOMPARE(tree(other), QStringList{stale}); // neither files nor the sweep of another folder
    QCOMPARE(lockedAtEachFile, (QList<std::pair<bool, bool>>{{true, false}, {true, false}}));
    QCOMPARE(s.perfil->UltimaData(), newStamp);

    // The next run works in the folder saved meanwhile.
    s.list({"c.mp3"});
    s.serve("c.mp3", {audioAnswer(audio("c"))});
    QCOMPARE(runCatching(*s.sync), QString());
    QCOMPARE(tree(other), (QStringList{"DORVENTILA.MP3", "c.mp3"}));
    QCOMPARE(tree(s.pasta), (QStringList{"DORVENTILA.MP3", "a.mp3", "b.mp3"}));
}

// The run hands the cap cfg.ini held when it started to its session, for every request it makes; the
// other program saves another meanwhile and the minute's check reads it: that one is the next run's.
void TestSync::capSavedDuringTheRunIsTheNextRuns()
{
    Setup s;
    s.perfil->setLimiteKbps(512);
    s.perfil->SalvarArquivoIni();
    s.list({"a.mp3", "b.mp3"});
    s.serve("a.mp3", {audioAnswer(audio("a"))});
    s.serve("b.mp3", {audioAnswer(audio("b"))});
    // The cap the session had when each request reached the server.
    QList<qint64> capAtEachRequest;
    connect(&s.server, &HttpFixture::requestReceived, this, [&] {
        capAtEachRequest.append(s.perfil->service().session().rateCap());
        if (s.server.requests().last().path == "/Audios/a.mp3") {
            TUsuario companion(s.perfil->enderecoIni());
            QVERIFY(companion.carregarPerfil());
            companion.setLimiteKbps(64);
            companion.SalvarArquivoIni();
            s.perfil->reloadSaved();
        }
    });
    QList<qint64> snapshotCaps;
    connect(s.sync.get(), &SyncRun::runStarted, this,
            [&](const quivel::RunSnapshot &snapshot) { snapshotCaps.append(snapshot.rateCapKbps); });

    QCOMPARE(runCatching(*s.sync), QString());
    QCOMPARE(snapshotCaps, QList<qint64>{512});
    QCOMPARE(capAtEachRequest, (QList<qint64>{512, 512, 512}));
    QCOMPARE(s.published(), audio("b"));
    QCOMPARE(s.perfil->LimiteKbps(), qint64(64));

    // The next run starts with the cap saved meanwhile; and with none once it is taken away.
    capAtEachRequest.clear();
    s.list({});
    QCOMPARE(runCatching(*s.sync), QString());
    QCOMPARE(capAtEachRequest, QList<qint64>{64});
    s.perfil->setLimiteKbps(0);
    s.perfil->SalvarArquivoIni();
    capAtEachRequest.clear();
    QCOMPARE(runCatching(*s.sync), QString());
    QCOMPARE(capAtEachRequest, QList<qint64>{0});
    QCOMPARE(snapshotCaps, (QList<qint64>{512, 64, 0}));
}

// Both ways of publishing give the fixed file the saved file's bytes and last-write time.
void TestSync::publicationSharesTheSavedFile()
{
    for (const quivel::Publication how : {quivel::Publication::LinkOrCopy, quivel::Publication::CopyOnly}) {
        QTemporaryDir dir;
        const QString saved = dir.filePath("a.mp3"), fixed = dir.filePath("DORVENTILA.MP3");
        QVERIFY(writeAll(fixed, "on air"));
        QVERIFY(writeAll(saved, "new audio"));
        QFile savedFile(saved);
        const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
        QVERIFY(savedFile.open(QIODevice::ReadWrite));
        QVERIFY(savedFile.setFileTime(yesterday, QFileDevice::FileModificationTime));
        savedFile.close();

        QVERIFY_THROWS_NO_EXCEPTION(quivel::publishCopy(saved, fixed, how));

        QFile published(fixed);
        QVERIFY(published.open(QIODevice::ReadOnly));
        QCOMPARE(published.readAll(), QByteArray("new audio"));
        QCOMPARE(QFileInfo(fixed).lastModified().toSecsSinceEpoch(), yesterday.toSecsSinceEpoch());
        QCOMPARE(tree(dir.path()), (QStringList{"DORVENTILA.MP3", "a.mp3"}));
    }
}

void TestSync::publishedFileCannotBeReplaced()
{
    Setup s;
    QVERIFY(writeAll(s.file("DORVENTILA.MP3"), "on air"));
    s.list({"a.mp3", "b.mp3"});
    s.serve("a.mp3", {audioAnswer(audio("a"))});
    s.serve("b.mp3", {audioAnswer(audio("b"))});
#ifdef Q_OS_WIN
    // The playout system holds the file open without sharing its deletion.
    HeldOpen playout(s.file("DORVENTILA.MP3"));
    QVERIFY(playout.isHeld());
#else
    // A rename over a file needs only the folder's permission, so only the immutable attribute holds it.
    if (!run({"chattr", "+i", s.file("DORVENTILA.MP3")}))
        QSKIP("cannot hold a file against replacement here");
#endif
    QSignalSpy finished(s.sync.get(), &SyncRun::fileFinished);
    QSignalSpy ended(s.sync.get(), &SyncRun::runEnded);
    // Held for the whole run, far longer than the publication tries again.
    s.sync->setHeldPatience({200ms, 50ms});

    const QString message = runCatching(*s.sync);
#ifdef Q_OS_WIN
    playout.release();
#else
    run({"chattr", "-i", s.file("DORVENTILA.MP3")});
#endif

    // The report names the file that could not be replaced.
    const QString reason = finished.at(0).at(2).toString();
    QVERIFY2(reason.contains(QDir::toNativeSeparators(s.file("DORVENTILA.MP3"))) ||
                 reason.contains(s.file("DORVENTILA.MP3")),
             qPrintable(reason));
    QCOMPARE(readAll(s.file("a.mp3")), audio("a"));
    QCOMPARE(readAll(s.file("b.mp3")), audio("b"));
    QCOMPARE(s.published(), QByteArray("on air"));
    QCOMPARE(tree(s.pasta), (QStringList{"DORVENTILA.MP3", "a.mp3", "b.mp3"}));
    QCOMPARE(ended.size(), 1);
    const RunRecord record = ended.first().first().value<RunRecord>();
    // Nothing became DORVENTILA.MP3, and the record does not say otherwise.
    QCOMPARE(record.onAir, QString());
#ifdef Q_OS_WIN
    // Held open by another program: the run says so once. Both files were saved, and the newest waits
    // for the release: the stamp moves on.
    QVERIFY2(message.contains(QStringLiteral("is using")), qPrintable(message));
    QCOMPARE(record.result, RunResult::Ok);
    QCOMPARE(record.failure, QString());
    QCOMPARE(finished.at(0).at(1).value<FileOutcome>(), FileOutcome::Saved);
    QCOMPARE(finished.at(1).at(1).value<FileOutcome>(), FileOutcome::Saved);
    QCOMPARE(record.files.at(0).awaitsRelease, false);
    QCOMPARE(record.files.at(1).awaitsRelease, true);
    QCOMPARE(s.perfil->UltimaData(), newStamp);
#else
    // A file that nothing holds open cannot be replaced: each file failed, and is asked for again.
    QCOMPARE(message, QString());
    QCOMPARE(record.result, RunResult::Partial);
    QCOMPARE(finished.at(0).at(1).value<FileOutcome>(), FileOutcome::Failed);
    QCOMPARE(s.perfil->UltimaData(), oldStamp);
#endif
}

void TestSync::unpublishedFileIsPublishedByTheMinutesCheck()
{
    Setup s;
    // Real time: the check publishes a file saved today only.
    s.sync->setClock([] { return QDateTime::currentDateTime(); });
    quivel::Schedule schedule(*s.perfil, *s.sync);
    // A folder under the fixed name cannot be replaced by a file, on every system.
    QVERIFY(QDir(s.pasta).mkpath(QStringLiteral("DORVENTILA.MP3/inner")));
    s.list({"a.mp3"});
    s.serve("a.mp3", {audioAnswer(audio("a"))});

    QCOMPARE(runCatching(*s.sync), QString()); // nothing holds it open: no report of a file in use
    QCOMPARE(readAll(s.file("a.mp3")), audio("a"));
    QVERIFY(s.sync->hasPendingPublication());
    QCOMPARE(s.perfil->UltimaData(), oldStamp);
    const qsizetype lists = s.server.requestsFor(listPath).size();

    // While the publication keeps failing, the minute's check neither purges nor starts a run.
    schedule.tmrBuscarAudiosTimer();
    QVERIFY(QFileInfo(s.file("DORVENTILA.MP3")).isDir());
    QCOMPARE(readAll(s.file("a.mp3")), audio("a"));
    QCOMPARE(s.server.requestsFor(listPath).size(), lists);

    QVERIFY(QDir(s.file("DORVENTILA.MP3")).removeRecursively());
    schedule.tmrBuscarAudiosTimer();
    QCOMPARE(s.published(), audio("a"));
    QVERIFY(!s.sync->hasPendingPublication());
    QCOMPARE(s.requestsFor("a.mp3"), 1);
    QCOMPARE(s.server.requestsFor(listPath).size(), lists);
    // Published today: the next check does nothing.
    schedule.tmrBuscarAudiosTimer();
    QCOMPARE(s.server.requestsFor(listPath).size(), lists);
}

void TestSync::heldStepIsTriedAgain_data()
{
    QTest::addColumn<int>("heldTries"); // tries that meet a held file before one gets through; -1: all
    QTest::addColumn<bool>("otherFailure");
    QTest::addColumn<bool>("onMainThread");
    for (const bool main : {true, false}) {
        const char *thread = main ? "main thread" : "another thread";
        QTest::addRow("held twice, %s", thread) << 2 << false << main;
        QTest::addRow("held throughout, %s", thread) << -1 << false << main;
        QTest::addRow("another failure, %s", thread) << 0 << true << main;
    }
}

// A scanner lets a file go within a moment: a step that meets it is tried again, in short pauses, until it
// gets through or the patience runs out. Other failures are not waited for. The main thread's event loop
// runs during the pauses, so windows and timers are served meanwhile.
void TestSync::heldStepIsTriedAgain()
{
    QFETCH(int, heldTries);
    QFETCH(bool, otherFailure);
    QFETCH(bool, onMainThread);
    int tries = 0;
    const auto step = [&] {
        ++tries;
        if (otherFailure)
            throw quivel::Failure(QStringLiteral("refused"));
        if (heldTries < 0 || tries <= heldTries)
            throw quivel::FileHeld(QStringLiteral("held"));
    };
    const quivel::HeldPatience patience{300ms, 20ms};
    bool timerServed = false;
    QTimer::singleShot(0, this, [&] { timerServed = true; });
    std::exception_ptr thrown;
    const auto attempt = [&] {
        try {
            quivel::retryWhileHeld(step, patience);
        } catch (...) {
            thrown = std::current_exception();
        }
    };
    if (onMainThread) {
        attempt();
    } else {
        std::thread other(attempt);
        other.join();
    }

    QString failure;
    bool held = false;
    if (thrown) {
        try {
            std::rethrow_exception(thrown);
        } catch (const quivel::FileHeld &f) {
            held = true;
            failure = f.message();
        } catch (const quivel::Failure &f) {
            failure = f.message();
        }
    }
    if (otherFailure) {
        QCOMPARE(failure, QStringLiteral("refused"));
        QCOMPARE(tries, 1);
    } else if (heldTries < 0) {
        QVERIFY(held);
        QVERIFY2(tries > 1, qPrintable(QString::number(tries)));
    } else {
        QCOMPARE(failure, QString());
        QCOMPARE(tries, heldTries + 1);
    }
    // The pauses of the main thread served the timer; another thread's pauses leave this loop alone.
    if (!otherFailure)
        QCOMPARE(timerServed, onMainThread);
}

namespace {

// The station's state as the tray and quivel-sync status judge it, from the journal and the folder.
quivel::StationState judged(const Setup &s, const quivel::RunJournal &journal)
{
    return quivel::judgeStation(quivel::gatherFacts(true, s.perfil->Email(), s.pasta, std::nullopt,
                                                    journal.journal().path(), QDateTime::currentDateTime()));
}

} // namespace

// The run's logic where the platform has no share modes: a stand-in holds DORVENTILA.MP3 as a playout
// system does on Windows. The file it keeps off the air is saved: the record counts it as saved and
// waiting, the stamp moves past it, no run fetches it again, and the minute's check puts it on air at the
// release, which the journal and the station's state then say.
void TestSync::savedFileWaitsForTheRelease()
{
    Setup s;
    // Real time: the minute's check publishes a file saved today only.
    s.sync->setClock([] { return QDateTime::currentDateTime(); });
    quivel::RunJournal journal(s.root.filePath("journal.jsonl"), QStringLiteral("test"));
    quivel::journalRuns(*s.sync, journal);
    quivel::Schedule schedule(*s.perfil, *s.sync);
    QVERIFY(writeAll(s.file("DORVENTILA.MP3"), "yesterday", QDateTime::currentDateTime().addDays(-1)));
    ListingService service;
    service.stationClock = QDateTime::currentDateTime();
    service.saysItsTime = false;
    service.published["a.mp3"] = service.stationClock.addSecs(-3600);
    s.server.setHandler([&](const HttpFixture::Request &request) {
        return request.path == listPath ? service.list(request) : audioAnswer(audio("a"));
    });
    // Called on the disk thread as well.
    std::atomic<bool> held{true};
    s.sync->setPublication([&held](const QString &saved, const QString &fixed, const quivel::HeldPatience &) {
        if (held)
            throw quivel::FileHeld(QStringLiteral("held open"));
        quivel::publishCopy(saved, fixed);
    });
    QSignalSpy ended(s.sync.get(), &SyncRun::runEnded);
    QSignalSpy finished(s.sync.get(), &SyncRun::fileFinished);
    QSignalSpy published(s.sync.get(), &SyncRun::fixedFilePublished);

    // News, not a failure.
    QVERIFY2(runCatching(*s.sync).contains(QStringLiteral("is using")), "no report of the file in use");
    QCOMPARE(ended.size(), 1);
    const RunRecord record = ended.first().first().value<RunRecord>();
    QCOMPARE(record.result, RunResult::Ok);
    QCOMPARE(record.failure, QString());
    QCOMPARE(record.files.size(), 1);
    QCOMPARE(record.files.first().result, FileOutcome::Saved);
    QVERIFY(record.files.first().awaitsRelease);
    QCOMPARE(finished.first().at(1).value<FileOutcome>(), FileOutcome::Saved);
    QCOMPARE(readAll(s.file("a.mp3")), audio("a"));
    QCOMPARE(s.published(), QByteArray("yesterday"));
    QVERIFY(s.perfil->UltimaData() != oldStamp);
    QVERIFY(!s.sync->missedForAPassingCause());
    QVERIFY(!schedule.retryTimer().isActive());
    // What the journal and the state say: saved, waiting for the release.
    const QList<RunRecord> recorded = journal.journal().read();
    QCOMPARE(recorded.size(), 1);
    QVERIFY(recorded.first().files.first().awaitsRelease);
    QCOMPARE(journal.awaitingRelease(s.pasta), QStringLiteral("a.mp3"));
    quivel::StationState state = judged(s, journal);
    QCOMPARE(state.health, quivel::Health::Warning);
    QCOMPARE(state.finding, quivel::Finding::AwaitingRelease);
    QVERIFY2(state.summary.endsWith(QStringLiteral(": a.mp3")), qPrintable(state.summary));

    // Still held: the minute's check neither purges nor starts a run.
    schedule.tmrBuscarAudiosTimer();
    QCOMPARE(service.listed.size(), 1);
    QCOMPARE(published.size(), 0);
    QVERIFY(QFile::exists(s.file("a.mp3")));
    // A run meanwhile asks from the new stamp and fetches nothing again; the file still waits, and the
    // run says so again.
    QVERIFY(runCatching(*s.sync).contains(QStringLiteral("is using")));
    QCOMPARE(service.listed, (QList<QStringList>{{"a.mp3"}, {}}));
    QCOMPARE(s.server.requestsFor(Setup::audioPath("a.mp3")).size(), 1);
    QCOMPARE(judged(s, journal).finding, quivel::Finding::AwaitingRelease);

    // Released: the minute's check puts it on air, and the journal notes it.
    held = false;
    schedule.tmrBuscarAudiosTimer();
    QCOMPARE(published.size(), 1);
    QCOMPARE(published.first().first().toString(), QStringLiteral("a.mp3"));
    QCOMPARE(s.published(), audio("a"));
    QVERIFY(!s.sync->hasPendingPublication());
    const RunRecord saving = journal.journal().read().first();
    QVERIFY(!saving.files.first().awaitsRelease);
    QVERIFY(saving.files.first().publishedAt.isValid());
    QCOMPARE(saving.onAir, QStringLiteral("a.mp3"));
    QCOMPARE(journal.awaitingRelease(s.pasta), QString());
    state = judged(s, journal);
    QCOMPARE(state.health, quivel::Health::Ok);
    QCOMPARE(state.summary, QStringLiteral("Today's audio on air: a.mp3"));
    QCOMPARE(s.server.requestsFor(Setup::audioPath("a.mp3")).size(), 1);
}

// A scanner that opens DORVENTILA.MP3 as the run publishes lets it go about 2 s later, within the
// publication's patience: the file goes on air within the run, which reports no file in use.
void TestSync::momentaryHoldOfTheFixedFileIsWaitedOut()
{
#ifndef Q_OS_WIN
    QSKIP("POSIX has no share modes: a program that reads the fixed file never stops its replacement");
#else
    Setup s;
    QVERIFY(writeAll(s.file("DORVENTILA.MP3"), "on air"));
    s.list({"a.mp3"});
    s.serve("a.mp3", {audioAnswer(audio("a"))});
    // The hold begins with the file's download; its end is timed from the moment the saved file has its
    // name, which its publication follows at once on the disk thread.
    std::unique_ptr<HeldOpen> scanner;
    QByteArray onAirAtRelease;
    QTimer named;
    named.setInterval(10ms);
    connect(s.sync.get(), &SyncRun::fileStarted, this, [&] {
        scanner = std::make_unique<HeldOpen>(s.file("DORVENTILA.MP3"));
        named.start();
    });
    connect(&named, &QTimer::timeout, this, [&] {
        if (!QFileInfo::exists(s.file("a.mp3")))
            return;
        named.stop();
        QTimer::singleShot(2s, this, [&] {
            onAirAtRelease = s.published();
            scanner->release();
        });
    });
    QSignalSpy ended(s.sync.get(), &SyncRun::runEnded);

    QCOMPARE(runCatching(*s.sync), QString());

    QVERIFY(scanner);
    QVERIFY(!scanner->isHeld());
    // Held when the publication first tried, and replaced only after the release.
    QCOMPARE(onAirAtRelease, QByteArray("on air"));
    QCOMPARE(s.published(), audio("a"));
    QCOMPARE(ended.size(), 1);
    const RunRecord record = ended.first().first().value<RunRecord>();
    QCOMPARE(record.onAir, QStringLiteral("a.mp3"));
    QCOMPARE(record.files.first().result, FileOutcome::Saved);
    QVERIFY(!record.files.first().awaitsRelease);
    QVERIFY(!s.sync->hasPendingPublication());
    QCOMPARE(s.perfil->UltimaData(), newStamp);
#endif
}

// The minute's check publishes a saved file that waited; a scanner that holds the saved file longer than
// the publication's patience keeps it waiting, one that lets it go about 2 s later does not: the check's
// tries keep the event loop running, so the release (a timer of this thread) comes in between.
void TestSync::momentaryHoldOfTheSavedFileIsWaitedOut()
{
#ifndef Q_OS_WIN
    QSKIP("POSIX has no share modes: a program that reads the saved file never stops its publication");
#else
    Setup s;
    s.sync->setClock([] { return QDateTime::currentDateTime(); });
    quivel::Schedule schedule(*s.perfil, *s.sync);
    QVERIFY(writeAll(s.file("DORVENTILA.MP3"), "on air", QDateTime::currentDateTime().addDays(-1)));
    s.list({"a.mp3"});
    s.serve("a.mp3", {audioAnswer(audio("a"))});
    s.sync->setHeldPatience({200ms, 50ms});
    {
        HeldOpen playout(s.file("DORVENTILA.MP3"));
        QVERIFY(playout.isHeld());
        QVERIFY(runCatching(*s.sync).contains(QStringLiteral("is using")));
    }
    QVERIFY(s.sync->hasPendingPublication());
    QSignalSpy published(s.sync.get(), &SyncRun::fixedFilePublished);
    {
        HeldOpen scanner(s.file("a.mp3"));
        QVERIFY(scanner.isHeld());
        schedule.tmrBuscarAudiosTimer();
    }
    QCOMPARE(published.size(), 0);
    QCOMPARE(s.published(), QByteArray("on air"));
    QVERIFY(s.sync->hasPendingPublication());

    s.sync->setHeldPatience({});
    HeldOpen scanner(s.file("a.mp3"));
    QVERIFY(scanner.isHeld());
    QByteArray onAirAtRelease;
    QTimer::singleShot(2s, this, [&] {
        onAirAtRelease = s.published();
        scanner.release();
    });
    schedule.tmrBuscarAudiosTimer();

    QVERIFY(!scanner.isHeld());
    QCOMPARE(onAirAtRelease, QByteArray("on air"));
    QCOMPARE(published.size(), 1);
    QCOMPARE(s.published(), audio("a"));
    QVERIFY(!s.sync->hasPendingPublication());
    QCOMPARE(s.requestsFor("a.mp3"), 1);
#endif
}

void TestSync::playoutHoldsTheFixedFile()
{
#ifndef Q_OS_WIN
    QSKIP("POSIX has no share modes: a program that reads the fixed file never stops its replacement");
#else
    Setup s;
    s.sync->setClock([] { return QDateTime::currentDateTime(); });
    quivel::RunJournal journal(s.root.filePath("journal.jsonl"), QStringLiteral("test"));
    quivel::journalRuns(*s.sync, journal);
    quivel::Schedule schedule(*s.perfil, *s.sync);
    QVERIFY(writeAll(s.file("DORVENTILA.MP3"), audio("on air", 256 * 1024),
                     QDateTime::currentDateTime().addDays(-1)));
    // The service lists what it published since the stamp it is given.
    ListingService service;
    service.stationClock = QDateTime::currentDateTime();
    service.saysItsTime = false;
    service.published["a.mp3"] = service.stationClock.addSecs(-3600);
    service.published["b.mp3"] = service.stationClock.addSecs(-1800);
    s.server.setHandler([&](const HttpFixture::Request &request) {
        if (request.path == listPath)
            return service.list(request);
        return audioAnswer(audio(request.path.mid(8, 1), 512 * 1024));
    });
    // The player holds it longer than the publication tries again.
    s.sync->setHeldPatience({500ms, 100ms});

    // The player holds the file for 4 s and checks it every millisecond meanwhile.
    QProcess player;
    player.start(QStringLiteral(QUIVEL_HOLD_FILE),
                 {QDir::toNativeSeparators(s.file("DORVENTILA.MP3")), QStringLiteral("4000")});
    QVERIFY(player.waitForReadyRead(10000));
    QCOMPARE(player.readLine().trimmed(), QByteArray("held"));
    QSignalSpy ended(s.sync.get(), &SyncRun::runEnded);

    const QString message = runCatching(*s.sync);
    // Reported once, for the run, not for each file.
    QVERIFY2(message.contains(QStringLiteral("DORVENTILA.MP3")) &&
                 message.contains(QStringLiteral("is using")),
             qPrintable(message));
    QCOMPARE(message.count(QStringLiteral("DORVENTILA.MP3")), 1);
    QCOMPARE(readAll(s.file("a.mp3")), audio("a", 512 * 1024));
    QCOMPARE(readAll(s.file("b.mp3")), audio("b", 512 * 1024));
    // Both files were saved; the newest waits for the release. The stamp moves past them, and nothing is
    // left to try again.
    const RunRecord record = ended.first().first().value<RunRecord>();
    QCOMPARE(record.result, RunResult::Ok);
    QCOMPARE(record.failure, QString());
    QCOMPARE(record.savedCount(), 2);
    QCOMPARE(record.files.at(0).awaitsRelease, false);
    QCOMPARE(record.files.at(1).awaitsRelease, true);
    QVERIFY(s.perfil->UltimaData() != oldStamp);
    QVERIFY(!schedule.retryTimer().isActive());
    const QList<RunRecord> recorded = journal.journal().read();
    QCOMPARE(recorded.size(), 1);
    QVERIFY(recorded.first().files.at(1).awaitsRelease);
    const auto state = [&] {
        return quivel::judgeStation(quivel::gatherFacts(true, s.perfil->Email(), s.pasta, std::nullopt,
                                                        journal.journal().path(),
                                                        QDateTime::currentDateTime()));
    };
    QCOMPARE(state().finding, quivel::Finding::AwaitingRelease);
    QCOMPARE(state().health, quivel::Health::Warning);
    QVERIFY2(state().summary.endsWith(QStringLiteral(": b.mp3")), qPrintable(state().summary));

    // Ticks while the player holds the file: no purge, no run, no download.
    schedule.tmrBuscarAudiosTimer();
    QCOMPARE(s.published(), audio("on air", 256 * 1024));
    QVERIFY(QFile::exists(s.file("b.mp3")));
    QCOMPARE(service.listed.size(), 1);

    QVERIFY(player.waitForFinished(15000));
    const QByteArray said = player.readAll();
    QVERIFY2(player.exitCode() == 0, said.constData()); // never missing, never partial

    schedule.tmrBuscarAudiosTimer();
    QCOMPARE(s.published(), audio("b", 512 * 1024)); // the newest saved file
    QCOMPARE(service.listed.size(), 1);
    QVERIFY(!s.sync->hasPendingPublication());
    QCOMPARE(tree(s.pasta), (QStringList{"DORVENTILA.MP3", "a.mp3", "b.mp3"}));
    // On air: the journal, and the state the tray and quivel-sync status tell, say so; no failure is left.
    const RunRecord saving = journal.journal().read().first();
    QVERIFY(!saving.files.at(1).awaitsRelease);
    QVERIFY(saving.files.at(1).publishedAt.isValid());
    QCOMPARE(saving.onAir, QStringLiteral("b.mp3"));
    QCOMPARE(state().health, quivel::Health::Ok);
    QCOMPARE(state().summary, QStringLiteral("Today's audio on air: b.mp3"));

    // The next run asks from the stamp the held run saved: nothing is downloaded twice.
    QCOMPARE(runCatching(*s.sync), QString());
    QCOMPARE(service.listed, (QList<QStringList>{{"a.mp3", "b.mp3"}, {}}));
    QCOMPARE(s.requestsFor("a.mp3"), 1);
    QCOMPARE(s.requestsFor("b.mp3"), 1);
    QCOMPARE(state().health, quivel::Health::Ok);
#endif
}

void TestSync::cfgIniNotWritable()
{
    QTemporaryDir elsewhere;
    QVERIFY(writeAll(elsewhere.filePath("plain"), "x"));
    Setup s(elsewhere.filePath("plain/cfg.ini")); // a folder that is a file: no save can succeed
    s.list({"a.mp3"});
    s.serve("a.mp3", {audioAnswer(audio("a"))});
    QSignalSpy ended(s.sync.get(), &SyncRun::runEnded);
    QSignalSpy running(s.sync.get(), &SyncRun::runningChanged);

    const QString message = runCatching(*s.sync);

    QVERIFY(!message.isEmpty());
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).at(0).value<RunRecord>().result, RunResult::Failed);
    QVERIFY(!s.sync->isRunning());
    QCOMPARE(running.size(), 2);
    QCOMPARE(s.published(), audio("a"));

    // The guard was released: the next run happens.
    s.server.clearRequests();
    QVERIFY(!runCatching(*s.sync).isEmpty());
    QCOMPARE(s.server.requestsFor(listPath).size(), 1);
}

void TestSync::listAndCfgIniFailuresBothReported()
{
    QTemporaryDir elsewhere;
    QVERIFY(writeAll(elsewhere.filePath("plain"), "x"));
    Setup s(elsewhere.filePath("plain/cfg.ini"));
    s.server.route(listPath, HttpFixture::status(500, "", "text/plain"));
    QString expectedListFailure;
    try {
        s.perfil->getAudios();
    } catch (const quivel::Failure &failure) {
        expectedListFailure = failure.message();
    }
    QVERIFY(!expectedListFailure.isEmpty());

    const QString message = runCatching(*s.sync);

    QVERIFY2(message.startsWith(expectedListFailure + "\n"), qPrintable(message));
    QVERIFY(message.size() > expectedListFailure.size() + 1);
    QVERIFY(!s.sync->isRunning());
}

void TestSync::nestedCallReturnsAtOnce()
{
    Setup s;
    s.list({"a.mp3"});
    Answer slow = audioAnswer(audio("a"));
    slow.delayMs = 100;
    s.serve("a.mp3", {slow});
    int nested = 0;
    QSignalSpy started(s.sync.get(), &SyncRun::runStarted);
    QSignalSpy running(s.sync.get(), &SyncRun::runningChanged);
    connect(s.sync.get(), &SyncRun::fileStarted, this, [&] {
        ++nested;
        s.sync->Sincronizar(); // as a click or a tick inside the run would
        QVERIFY(s.sync->isRunning());
    });

    QCOMPARE(runCatching(*s.sync), QString());

    QCOMPARE(nested, 1);
    QCOMPARE(started.size(), 1);
    QCOMPARE(running.size(), 2);
    QCOMPARE(s.server.requestsFor(listPath).size(), 1);
    QCOMPARE(s.requestsFor("a.mp3"), 1);
}

void TestSync::readerNeverSeesPartialPublication()
{
    Setup s;
    const QList<QByteArray> versions{audio("v0", 2 << 20), audio("v1", 2 << 20), audio("v2", 3 << 20),
                                     audio("v3", 1 << 20)};
    QVERIFY(writeAll(s.file("DORVENTILA.MP3"), versions.first()));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, bad{0}, unopened{0};
    const QString fixed = s.file("DORVENTILA.MP3");
    // A reader on a thread of its own can open the file at any moment, also during the copy and rename.
    std::thread reader([&] {
        while (!stop) {
            QFile file(fixed);
            if (!file.open(QIODevice::ReadOnly)) {
                ++unopened;
                continue;
            }
            if (!versions.contains(file.readAll()))
                ++bad;
            ++reads;
        }
    });
    // A failed check returns early: the reader still stops first.
    struct StopReader {
        std::atomic<bool> &stop;
        std::thread &reader;
        ~StopReader()
        {
            stop = true;
            if (reader.joinable())
                reader.join();
        }
    } stopReader{stop, reader};
    // The reader is seen at work before each run, and it tries the file during the runs: the check below
    // is about reads that met the publications, however slow the machine.
    int triedDuringRuns = 0;
    for (int i = 1; i < versions.size(); ++i) {
        s.list({QStringLiteral("f%1.mp3").arg(i)});
        s.serve(QStringLiteral("f%1.mp3").arg(i), {audioAnswer(versions.at(i))});
        const int readsBefore = reads;
        QTRY_VERIFY(reads > readsBefore);
        const int triedBefore = reads + unopened;
        runCatching(*s.sync);
        triedDuringRuns += reads + unopened - triedBefore;
#ifdef Q_OS_WIN
        // A reader that holds the file open refuses its replacement on Windows: the publication then
        // fails and an earlier version stays whole.
        QVERIFY(versions.mid(0, i + 1).contains(s.published()));
#else
        QCOMPARE(s.published(), versions.at(i));
#endif
    }
    stop = true;
    reader.join();
    QVERIFY2(triedDuringRuns >= versions.size() - 1, qPrintable(QString::number(triedDuringRuns)));
    QCOMPARE(bad.load(), 0);
#ifndef Q_OS_WIN
    // On Windows an open that meets the instant of the replacement is refused; here it never is.
    QCOMPARE(unopened.load(), 0);
#endif
}

void TestSync::quitEndsTheRetryWait()
{
    Setup s;
    s.sync->setRetryDelays({30s, 30s});
    s.list({"a.mp3"});
    s.serve("a.mp3", {HttpFixture::status(503), audioAnswer(audio("a"))});
    FileOutcome outcome = FileOutcome::Saved;
    connect(s.sync.get(), &SyncRun::fileFinished, this,
            [&outcome](const QString &, FileOutcome finished) { outcome = finished; });
    QElapsedTimer clock;
    QTimer::singleShot(0, this, [&] {
        clock.start();
        QTimer::singleShot(200ms, qApp, &QCoreApplication::quit);
        runCatching(*s.sync);
    });
    QCoreApplication::exec();

    QCOMPARE(outcome, FileOutcome::Failed);
    QCOMPARE(s.requestsFor("a.mp3"), 1);
    QVERIFY(clock.elapsed() < 20000); // well short of the retry delay
}

QTEST_GUILESS_MAIN(TestSync)
#include "test_sync.moc"
