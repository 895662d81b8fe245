// One QUIVEL PR per profile. A later start is played by a second thread: the lock and the socket are
// what separate two processes, and they separate two threads of one process the same way.
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>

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
    // The later start did not take the profile over: the holder still answers once it is free.
    QSignalSpy shown(&running, &SingleInstance::showRequested);
    QCOMPARE(claimFromAnotherStart(ini), Role::HandedOver);
    QTRY_VERIFY(shown.size() >= 1);
}

QTEST_MAIN(TestInstance)
#include "test_instance.moc"
