// One QUIVEL PR per profile. A later start is played by a second thread: the lock and the socket are
// what separate two processes, and they separate two threads of one process the same way.
#include "SecondUser.h"
#include "app/InstanceSecret.h"
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using quivel::app::SingleInstance;
using Role = SingleInstance::Role;
using namespace std::chrono_literals;

namespace {

// Claims the profile in a thread of its own while this thread's event loop lets the holder answer.
Role claimFromAnotherStart(const QString &iniPath, std::chrono::milliseconds wait = 5s)
{
    std::atomic<int> role{-1};
    std::unique_ptr<QThread> later(QThread::create([&] {
        SingleInstance instance(iniPath);
        role = int(instance.claim(wait));
    }));
    later->start();
    while (!later->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    later->wait();
    return Role(role.load());
}

// Where the lock of a profile goes, learnt from a holder that has ended again.
QString lockPathOf(const QString &iniPath)
{
    SingleInstance probe(iniPath);
    if (probe.claim() != Role::First)
        return {};
    return probe.lockPath();
}

// A file another process left, with the given contents and age.
bool plant(const QString &path, const QByteArray &contents, std::chrono::seconds age)
{
    QFile file(path);
    // Flushed before the time is set: a write on close would make it new again.
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.flush() &&
           file.setFileTime(QDateTime::currentDateTime().addSecs(-age.count()),
                            QFileDevice::FileModificationTime);
}

} // namespace

class TestInstance : public QObject {
    Q_OBJECT
private slots:
    void keyIsShortAndFollowsTheFile_data();
    void keyIsShortAndFollowsTheFile();
    void secondStartOnTheSameProfileHandsOver();
    void copiesWithTheirOwnProfileRunSideBySide();
    void profileIsFreeAgainWhenTheHolderEnds();
    void holderThatDoesNotAnswerIsNotReplaced();
    void holderThatWasKilledLeavesTheProfileFree();
    void lockAndServerAreWhereOnlyTheUserMayWrite();
    void plantedSharedTempLockAndServerDoNotMatter();
    void lockThatNamesNoProcessIsTakenOverOnceSettled_data();
    void lockThatNamesNoProcessIsTakenOverOnceSettled();
    void secretIsMadeOnceAndKept();
    void anotherUserCannotPlantALock();
};

void TestInstance::keyIsShortAndFollowsTheFile_data()
{
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("same");
    QTest::newRow("same file") << "a/cfg.ini"
                               << "a/cfg.ini" << true;
    QTest::newRow("another spelling of the same file") << "a/b/../cfg.ini"
                                                       << "a/./cfg.ini" << true;
    QTest::newRow("another folder") << "a/cfg.ini"
                                    << "b/cfg.ini" << false;
    QTest::newRow("another file") << "a/cfg.ini"
                                  << "a/outro.ini" << false;
}

void TestInstance::keyIsShortAndFollowsTheFile()
{
    QFETCH(QString, one);
    QFETCH(QString, other);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a/b")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("b")));
    const QString a = SingleInstance::keyFor(dir.filePath(one));
    const QString b = SingleInstance::keyFor(dir.filePath(other));
    QTEST(a == b, "same");
    // Short enough for a socket path and a pipe name, whatever the profile's path.
    QVERIFY(a.size() <= 32);
    QVERIFY(a.startsWith(QStringLiteral("QuivelPR-")));
}

void TestInstance::secondStartOnTheSameProfileHandsOver()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("cfg.ini"));
    SingleInstance running(ini);
    QSignalSpy shown(&running, &SingleInstance::showRequested);
    QCOMPARE(running.claim(), Role::First);

    QCOMPARE(claimFromAnotherStart(ini), Role::HandedOver);
    QCOMPARE(shown.size(), 1);
    // Again: the running one answers every later start.
    QCOMPARE(claimFromAnotherStart(ini), Role::HandedOver);
    QCOMPARE(shown.size(), 2);
}

void TestInstance::copiesWithTheirOwnProfileRunSideBySide()
{
    QTemporaryDir one, other;
    SingleInstance first(one.filePath(QStringLiteral("cfg.ini")));
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    QCOMPARE(first.claim(), Role::First);

    QCOMPARE(claimFromAnotherStart(other.filePath(QStringLiteral("cfg.ini"))), Role::First);
    QCOMPARE(shown.size(), 0);
}

void TestInstance::profileIsFreeAgainWhenTheHolderEnds()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("cfg.ini"));
    {
        SingleInstance ended(ini);
        QCOMPARE(ended.claim(), Role::First);
    }
    SingleInstance next(ini);
    QCOMPARE(next.claim(), Role::First);
    // And it listens: a later start reaches the new holder.
    QSignalSpy shown(&next, &SingleInstance::showRequested);
    QCOMPARE(claimFromAnotherStart(ini), Role::HandedOver);
    QCOMPARE(shown.size(), 1);
}

void TestInstance::holderThatDoesNotAnswerIsNotReplaced()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("cfg.ini"));
    SingleInstance running(ini);
    QCOMPARE(running.claim(), Role::First);
    // The holder's thread is busy: no event loop answers within the wait.
    SingleInstance later(ini);
    QCOMPARE(later.claim(300ms), Role::Unanswered);
    // The operator is told which process holds the profile: this one.
    QVERIFY(later.holder().has_value());
    QCOMPARE(later.holder()->pid, QCoreApplication::applicationPid());
    // The later start did not take the profile over: the holder still answers once it is free.
    QSignalSpy shown(&running, &SingleInstance::showRequested);
    QCOMPARE(claimFromAnotherStart(ini), Role::HandedOver);
    QTRY_VERIFY(shown.size() >= 1);
}

// A holder that ends without cleaning up (killed, crashed) leaves its lock behind, and on POSIX its socket:
// the next start still becomes the instance, and listens for the starts after it.
void TestInstance::holderThatWasKilledLeavesTheProfileFree()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("cfg.ini"));
    QProcess holder;
    holder.start(QStringLiteral(QUIVEL_INSTANCE_HOLDER), {ini, QCoreApplication::applicationName()});
    QVERIFY2(holder.waitForStarted(), qPrintable(holder.errorString()));
    while (!holder.canReadLine())
        QVERIFY2(holder.waitForReadyRead(30000), holder.readAllStandardError().constData());
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

    // While it runs it is the instance: a start hands over to it, and its lock names it.
    SingleInstance whileHeld(ini);
    QCOMPARE(whileHeld.claim(), Role::HandedOver);
    QVERIFY(whileHeld.holder().has_value());
    QCOMPARE(whileHeld.holder()->pid, holder.processId());

    holder.kill();
    QVERIFY(holder.waitForFinished(30000));
    QCOMPARE(holder.exitStatus(), QProcess::CrashExit);
    QVERIFY(QFileInfo::exists(whileHeld.lockPath()));
#ifdef Q_OS_UNIX
    QVERIFY(QFileInfo::exists(whileHeld.serverName()));
#endif

    SingleInstance next(ini);
    QCOMPARE(next.claim(), Role::First);
    QSignalSpy shown(&next, &SingleInstance::showRequested);
    QCOMPARE(claimFromAnotherStart(ini), Role::HandedOver);
    QCOMPARE(shown.size(), 1);
}

void TestInstance::lockAndServerAreWhereOnlyTheUserMayWrite()
{
    QTemporaryDir dir;
    SingleInstance running(dir.filePath(QStringLiteral("cfg.ini")));
    QCOMPARE(running.claim(), Role::First);
    const QFileInfo lock(running.lockPath());
    QVERIFY(lock.isFile());
    // Not in the temporary folder every user shares, where anyone may make a file of a name they can compute.
    QVERIFY(lock.absolutePath() != QFileInfo(QDir::tempPath()).absoluteFilePath());
    QCOMPARE(lock.absolutePath(), QFileInfo(SingleInstance::privateFolder()).absoluteFilePath());
#ifdef Q_OS_UNIX
    // The socket beside the lock, in a folder that is this user's and closed to everyone else.
    QCOMPARE(QFileInfo(running.serverName()).absolutePath(), lock.absolutePath());
    QVERIFY(QFileInfo(running.serverName()).exists());
    const QFileInfo folder(lock.absolutePath());
    QCOMPARE(folder.ownerId(), uint(::getuid()));
    QCOMPARE(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Within the length of a socket's path.
    QVERIFY(QFile::encodeName(running.serverName()).size() <= 107);
#else
    // The pipe's name is shared by every user: it is not the one the profile's path alone gives.
    QVERIFY(!running.serverName().contains(running.key().mid(QStringLiteral("QuivelPR-").size())));
#endif
}

void TestInstance::plantedSharedTempLockAndServerDoNotMatter()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("cfg.ini"));
    const QString key = SingleInstance::keyFor(ini);
    // What another user can make in the shared temporary folder under the name the profile's path gives:
    // an empty lock, and a server that says the window was shown.
    const QString plantedLock = QDir(QDir::tempPath()).filePath(key + QStringLiteral(".lock"));
    QVERIFY(plant(plantedLock, {}, 60s));
    QLocalServer planted;
    QLocalServer::removeServer(key);
    QVERIFY(planted.listen(key));
    connect(&planted, &QLocalServer::newConnection, &planted, [&planted] {
        while (QLocalSocket *socket = planted.nextPendingConnection()) {
            socket->write("ok\n");
            socket->flush();
        }
    });

    const Role role = claimFromAnotherStart(ini, 300ms);
    QFile::remove(plantedLock);
    QCOMPARE(role, Role::First);
}

void TestInstance::lockThatNamesNoProcessIsTakenOverOnceSettled_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("takenOver");
    QTest::newRow("empty, a minute old") << QByteArray() << 60 << true;
    QTest::newRow("not a lock, a minute old") << QByteArray("\x01\x02garbage") << 60 << true;
    // Its holder may be writing it right now.
    QTest::newRow("empty, just made") << QByteArray() << 0 << false;
}

void TestInstance::lockThatNamesNoProcessIsTakenOverOnceSettled()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, ageSeconds);
    QFETCH(bool, takenOver);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("cfg.ini"));
    const QString lock = lockPathOf(ini);
    QVERIFY(!lock.isEmpty());
    QVERIFY(plant(lock, contents, std::chrono::seconds(ageSeconds)));

    SingleInstance start(ini);
    const Role role = start.claim(300ms);
    if (role != Role::First)
        QFile::remove(lock);
    QCOMPARE(role, takenOver ? Role::First : Role::Unanswered);
    // A lock that names nobody names no process to the operator.
    QVERIFY(!start.holder().has_value());
}

void TestInstance::secretIsMadeOnceAndKept()
{
    QTemporaryDir dir, other;
    const QByteArray secret = quivel::app::instanceSecret(dir.path());
    QCOMPARE(secret.size(), 32);
    QCOMPARE(quivel::app::instanceSecret(dir.path()), secret);
    QVERIFY(quivel::app::instanceSecret(other.path()) != secret);
    // A file cut short is no secret: a whole one replaces it, and is kept from then on.
    QFile file(dir.filePath(QStringLiteral("instance.secret")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("abc") == 3);
    file.close();
    const QByteArray remade = quivel::app::instanceSecret(dir.path());
    QCOMPARE(remade.size(), 32);
    QCOMPARE(quivel::app::instanceSecret(dir.path()), remade);
    // Nothing is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("instance.secret")});
}

void TestInstance::anotherUserCannotPlantALock()
{
    const SecondUser other;
    if (!other.whyNot().isEmpty())
        QSKIP(qPrintable(other.whyNot()));
    // Makes an empty file as the other user; the shell's exit code says whether it could.
    const auto plantAs = [&](const QString &path) {
        return other.execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral(": > \"$1\""),
                                                    QStringLiteral("sh"), path});
    };

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("cfg.ini"));
    const QString lock = lockPathOf(ini);
    QVERIFY(!lock.isEmpty());
    // The other user may write the shared temporary folder, where the lock used to be...
    const QString shared =
        QDir(QDir::tempPath()).filePath(SingleInstance::keyFor(ini) + QStringLiteral(".lock"));
    QCOMPARE(plantAs(shared), 0);
    QFile::remove(shared);
    // ...but not where it is now.
    QVERIFY(plantAs(lock) != 0);
    QVERIFY(!QFileInfo::exists(lock));
    SingleInstance start(ini);
    QCOMPARE(start.claim(), Role::First);
}

QTEST_MAIN(TestInstance)
#include "test_instance.moc"
