// The real application binary against the reference service. The binary under test is a build of the
// application whose server address is this test's port and whose message boxes answer themselves after
// writing their text to stderr, because nobody can press a button under the offscreen platform.
#include "TestFiles.h"
#include "account/U_Usuario.h"
#include "record/Journal.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

const QString appPath = QStringLiteral(QUIVEL_E2E_APP);
const QString serverPath = QStringLiteral(QUIVEL_E2E_SERVER);

// An ID3v2 tag followed by MPEG-1 Layer III frames: what the client accepts as audio.
QByteArray sampleMp3(int frames, char fill)
{
    QByteArray data("ID3\x03\x00\x00\x00\x00\x00\x00", 10);
    for (int i = 0; i < frames; ++i) {
        QByteArray frame(417, fill);
        frame[0] = char(0xFF);
        frame[1] = char(0xFB);
        frame[2] = char(0x90);
        frame[3] = char(0x64);
        data += frame;
    }
    return data;
}

// The stamp as cfg.ini holds it (the file is read as bytes: QSettings would reinterpret it).
QString savedStamp(const QString &iniPath)
{
    const QStringList lines = QString::fromLatin1(readAll(iniPath)).split(QStringLiteral("\r\n"));
    for (const QString &line : lines)
        if (line.startsWith(QStringLiteral("Data="), Qt::CaseInsensitive))
            return line.mid(5);
    return {};
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void savedProfileSignsInFillsFolderAndPublishes();
    void unreachableServerStartsWithTheSavedProfile();
    void unreachableServerWithoutProfileEndsWithExitCodeOne();
    void secondStartHandsOverToTheRunningOne();

private:
    void writeProfile(const QString &email, const QString &password);
    void pointAppAt(const QString &url);
    void startServer(const QString &listen = QStringLiteral("127.0.0.1:0"));
    void startApp();
    std::unique_ptr<QProcess> startAnotherApp() const;
    QList<quivel::RunRecord> recordedRuns() const;
    bool waitForRecordedRuns(qsizetype count);
    void removeJournal() const;

    QString m_iniPath;
    QString m_urlPath; // where the test build of the application reads its server's address
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_audio, m_folder;
    std::unique_ptr<QProcess> m_server, m_app;
};

void TestEndToEnd::initTestCase()
{
    QVERIFY2(QFileInfo(appPath).isExecutable(), qPrintable(appPath));
    QVERIFY2(QFileInfo(serverPath).isExecutable(), qPrintable(serverPath));
    m_iniPath = QFileInfo(appPath).absoluteDir().filePath(QStringLiteral("cfg.ini"));
    m_urlPath = QFileInfo(appPath).absoluteDir().filePath(QStringLiteral("servidor.url"));
}

void TestEndToEnd::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    m_audio = m_work->filePath(QStringLiteral("servidor"));
    m_folder = m_work->filePath(QStringLiteral("destino"));
    QVERIFY(QDir().mkpath(m_audio));
    QVERIFY(QDir().mkpath(m_folder));
    QFile::remove(m_iniPath);
    QFile::remove(m_urlPath);
    removeJournal();

    const QByteArray accounts = R"([{"email":"radio@quivel.example","password":"p&ss #1","nome":"Rádio",)"
                                R"("sobrenome":"Central","cidade":"Natal","ativo":true}])";
    QVERIFY(writeAll(m_work->filePath(QStringLiteral("contas.json")), accounts));
}

void TestEndToEnd::cleanup()
{
    for (auto *p : {m_app.get(), m_server.get()}) {
        if (p && p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    if (QTest::currentTestFailed() && m_app)
        qWarning().noquote() << "application stderr:" << m_app->readAllStandardError();
    m_app.reset();
    m_server.reset();
    QFile::remove(m_iniPath);
    QFile::remove(m_urlPath);
    removeJournal();
    m_work.reset();
}

// The runs the application recorded in the journal beside its cfg.ini. A run's record is the last thing
// it writes: its files are on disk under their names and its stamp is in cfg.ini by then.
QList<quivel::RunRecord> TestEndToEnd::recordedRuns() const
{
    return quivel::Journal(quivel::Journal::pathBeside(m_iniPath)).read();
}

// Until the application has recorded `count` runs; false when it did not within a minute, or ended.
bool TestEndToEnd::waitForRecordedRuns(qsizetype count)
{
    QDeadlineTimer deadline(60000);
    while (recordedRuns().size() < count && !deadline.hasExpired() && m_app->state() == QProcess::Running)
        QTest::qWait(200);
    return recordedRuns().size() >= count;
}

void TestEndToEnd::removeJournal() const
{
    const quivel::Journal journal(quivel::Journal::pathBeside(m_iniPath));
    QFile::remove(journal.path());
    QFile::remove(journal.olderPath());
}

void TestEndToEnd::writeProfile(const QString &email, const QString &password)
{
    TUsuario profile(m_iniPath);
    profile.setEmail(email);
    profile.setSenha(password);
    profile.setPasta(QDir::toNativeSeparators(m_folder));
    profile.SalvarArquivoIni();
    QVERIFY(QFile::exists(m_iniPath));
}

void TestEndToEnd::pointAppAt(const QString &url)
{
    QVERIFY(writeAll(m_urlPath, url.toUtf8()));
}

void TestEndToEnd::startServer(const QString &listen)
{
    m_server = std::make_unique<QProcess>();
    m_server->setProgram(serverPath);
    m_server->setArguments({QStringLiteral("--listen"), listen, QStringLiteral("--accounts"),
                            m_work->filePath(QStringLiteral("contas.json")), QStringLiteral("--audio"),
                            m_audio});
    m_server->start();
    QVERIFY(m_server->waitForStarted(5000));
    QDeadlineTimer deadline(10000);
    QByteArray said;
    while (!said.contains('\n') && !deadline.hasExpired() && m_server->state() == QProcess::Running) {
        m_server->waitForReadyRead(200);
        said += m_server->readAllStandardOutput();
    }
    // Port 0: the service takes a free port and names it, so that parallel builds do not collide.
    const QRegularExpressionMatch address =
        QRegularExpression(QStringLiteral("^listening on (http://127\\.0\\.0\\.1:[1-9][0-9]*)\n"))
            .match(QString::fromUtf8(said));
    QVERIFY2(address.hasMatch(), qPrintable(QString::fromUtf8(said + m_server->readAllStandardError())));
    pointAppAt(address.captured(1));
}

void TestEndToEnd::startApp()
{
    m_app = startAnotherApp();
    QVERIFY(m_app->waitForStarted(5000));
}

std::unique_ptr<QProcess> TestEndToEnd::startAnotherApp() const
{
    auto app = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app->setProcessEnvironment(env);
    app->setProgram(appPath);
    app->start();
    return app;
}

void TestEndToEnd::savedProfileSignsInFillsFolderAndPublishes()
{
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    QVERIFY(writeAll(m_audio + QStringLiteral("/manha.mp3"), sampleMp3(3, 'a'), hourAgo.addSecs(-60)));
    QVERIFY(writeAll(m_audio + QStringLiteral("/tarde.mp3"), sampleMp3(5, 'b'), hourAgo));
    // Yesterday's audio in the folder: the first showing clears it before the day's run.
    QVERIFY(writeAll(m_folder + QStringLiteral("/ontem.mp3"), sampleMp3(2, 'y'), yesterday));
    QVERIFY(writeAll(m_folder + QStringLiteral("/DORVENTILA.MP3"), sampleMp3(2, 'y'), yesterday));
    QVERIFY(writeAll(m_folder + QStringLiteral("/leia-me.txt"), "not audio"));
    writeProfile(QStringLiteral("radio@quivel.example"), QStringLiteral("p&ss #1"));
    const QString stampBefore = savedStamp(m_iniPath);

    startServer();
    startApp();

    // The catch-up check runs 2 s (in this build) after the main window shows; with no daily time set it
    // starts a run.
    QVERIFY2(waitForRecordedRuns(1), qPrintable(QString::fromLocal8Bit(m_app->readAllStandardError())));
    QVERIFY2(m_app->state() == QProcess::Running,
             qPrintable(QString::fromLocal8Bit(m_app->readAllStandardError())));
    const quivel::RunRecord run = recordedRuns().first();
    QVERIFY2(run.result == quivel::RunResult::Ok, qPrintable(run.failure));
    QCOMPARE(run.savedCount(), 2);
    QCOMPARE(run.onAir, QStringLiteral("tarde.mp3"));
    QCOMPARE(readAll(m_folder + QStringLiteral("/DORVENTILA.MP3")), sampleMp3(5, 'b'));
    QVERIFY(savedStamp(m_iniPath) != stampBefore);
    QCOMPARE(readAll(m_folder + QStringLiteral("/manha.mp3")), sampleMp3(3, 'a'));
    QCOMPARE(readAll(m_folder + QStringLiteral("/tarde.mp3")), sampleMp3(5, 'b'));
    QVERIFY(!QFile::exists(m_folder + QStringLiteral("/ontem.mp3")));
    QVERIFY(QFile::exists(m_folder + QStringLiteral("/leia-me.txt")));
    // The silent sign-in filled the profile from the server's answer.
    const QString ini = QString::fromUtf8(readAll(m_iniPath));
    QVERIFY2(ini.contains(QStringLiteral("Cidade=Natal")), qPrintable(ini));
    QVERIFY(!savedStamp(m_iniPath).isEmpty());

#ifdef Q_OS_WIN
    // terminate() asks the windows to close there, and the main window answers by hiding in the tray.
    m_app->kill();
#else
    m_app->terminate();
#endif
    QVERIFY(m_app->waitForFinished(10000));
}

void TestEndToEnd::unreachableServerStartsWithTheSavedProfile()
{
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    QVERIFY(writeAll(m_audio + QStringLiteral("/manha.mp3"), sampleMp3(3, 'a'), hourAgo));
    QVERIFY(writeAll(m_folder + QStringLiteral("/ontem.mp3"), sampleMp3(2, 'y'), yesterday));
    QVERIFY(writeAll(m_folder + QStringLiteral("/DORVENTILA.MP3"), sampleMp3(2, 'y'), yesterday));
    writeProfile(QStringLiteral("radio@quivel.example"), QStringLiteral("p&ss #1"));

    // A port that was free a moment ago: nothing listens there until the service starts below.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    pointAppAt(QStringLiteral("http://127.0.0.1:%1").arg(port));

    startApp();

    // The sign-in's wait (1.5 s in this build) ends without a connection: the main window's first showing
    // runs all the same, clearing yesterday's audio, and the application keeps running.
    QDeadlineTimer deadline(30000);
    while (QFile::exists(m_folder + QStringLiteral("/ontem.mp3")) && !deadline.hasExpired() &&
           m_app->state() == QProcess::Running)
        QTest::qWait(100);
    QVERIFY2(m_app->state() == QProcess::Running,
             qPrintable(QString::fromLocal8Bit(m_app->readAllStandardError())));
    QVERIFY(!QFile::exists(m_folder + QStringLiteral("/ontem.mp3")));

    // The network comes up: a run of the schedule fetches the day's audio with the saved credentials.
    startServer(QStringLiteral("127.0.0.1:%1").arg(port));
    const QString fixed = m_folder + QStringLiteral("/DORVENTILA.MP3");
    deadline.setRemainingTime(60000);
    while (readAll(fixed) != sampleMp3(3, 'a') && !deadline.hasExpired() &&
           m_app->state() == QProcess::Running)
        QTest::qWait(200);
    QVERIFY2(readAll(fixed) == sampleMp3(3, 'a'),
             qPrintable(QString::fromLocal8Bit(m_app->readAllStandardError())));
    QVERIFY(m_app->state() == QProcess::Running);
}

void TestEndToEnd::unreachableServerWithoutProfileEndsWithExitCodeOne()
{
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    QVERIFY(writeAll(m_folder + QStringLiteral("/ontem.mp3"), sampleMp3(2, 'y'), yesterday));
    QVERIFY(writeAll(m_folder + QStringLiteral("/DORVENTILA.MP3"), sampleMp3(2, 'y'), yesterday));
    QVERIFY(!QFile::exists(m_iniPath));

    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    pointAppAt(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));

    startApp();

    QVERIFY(m_app->waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(m_app->readAllStandardError());
    QCOMPARE(m_app->exitStatus(), QProcess::NormalExit);
    QVERIFY2(m_app->exitCode() == 1, qPrintable(err));
    // One error box carried the failure's own message, which names the server.
    QVERIFY2(err.contains(QStringLiteral("message box [error]: ")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("127.0.0.1")), qPrintable(err));
    // The main window never showed: its first showing would have cleared yesterday's audio.
    QVERIFY(QFile::exists(m_folder + QStringLiteral("/ontem.mp3")));
    QVERIFY(QFile::exists(m_folder + QStringLiteral("/DORVENTILA.MP3")));
    QVERIFY(!QFile::exists(m_iniPath));
}

void TestEndToEnd::secondStartHandsOverToTheRunningOne()
{
    QVERIFY(writeAll(m_audio + QStringLiteral("/manha.mp3"), sampleMp3(3, 'a'),
                     QDateTime::currentDateTime().addSecs(-3600)));
    writeProfile(QStringLiteral("radio@quivel.example"), QStringLiteral("p&ss #1"));
    startServer();
    startApp();
    // The run's end, after which nothing writes cfg.ini: its stamp is saved once its files are on disk.
    QVERIFY2(waitForRecordedRuns(1), qPrintable(QString::fromLocal8Bit(m_app->readAllStandardError())));
    QVERIFY(QFile::exists(m_folder + QStringLiteral("/DORVENTILA.MP3")));
    const QByteArray iniBefore = readAll(m_iniPath);

    // Autostart and a click on the menu entry: the second process hands over and ends at once, with no
    // sign-in, no window and no run of its own.
    std::unique_ptr<QProcess> second = startAnotherApp();
    QVERIFY(second->waitForStarted(5000));
    QVERIFY(second->waitForFinished(20000));
    const QString secondErr = QString::fromLocal8Bit(second->readAllStandardError());
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QVERIFY2(second->exitCode() == 0, qPrintable(secondErr));
    QVERIFY2(!secondErr.contains(QStringLiteral("message box")), qPrintable(secondErr));
    QVERIFY(m_app->state() == QProcess::Running);
    QCOMPARE(readAll(m_iniPath), iniBefore);
    QCOMPARE(recordedRuns().size(), 1);
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "test_e2e.moc"
