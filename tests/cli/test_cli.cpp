#include "CompanionRun.h"
#include "HttpFixture.h"
#include "TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray signInPath = "/Get/AplicativoCliente.aspx";
const QByteArray listPath = "/Get/AplicativoAudios.aspx";
// The tests run with LC_ALL=C.UTF-8: the companion speaks English.
const QByteArray refusal = "Access is not allowed for this user. Try again.\n";

using Outcome = CompanionOutcome;

} // namespace

class CliTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_ini;
    HttpFixture *m_server = nullptr;

    // Runs the companion against the fixture, which needs this event loop while the process waits.
    Outcome run(const QStringList &arguments, const QByteArray &input = {})
    {
        return runCompanion(QStringLiteral(QUIVEL_SYNC_PATH), arguments, input);
    }

    QStringList global() const
    {
        return {QStringLiteral("--config"), m_ini, QStringLiteral("--server"),
                m_server->baseUrl().toString()};
    }

private slots:
    void init()
    {
        m_ini = m_dir.filePath(QStringLiteral("cfg.ini"));
        QFile::remove(m_ini);
        m_server = new HttpFixture(this);
    }

    void cleanup()
    {
        delete m_server;
        m_server = nullptr;
    }

    void helpGoesToStandardOutput()
    {
        const Outcome outcome = run({QStringLiteral("--help")});
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY(outcome.out.contains(
            "quivel-sync [--config FILE] [--server URL] [--ca-file FILE] login [--email E] "
            "[--password P | --password-stdin]\n"));
        QVERIFY(outcome.out.contains("quivel-sync [--config FILE] [--server URL] [--ca-file FILE] list\n"));
        QVERIFY(outcome.err.isEmpty());
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"frobnicate"};
        QTest::newRow("unknown global option") << QStringList{"--verbose", "list"};
        QTest::newRow("config without a file") << QStringList{"--config"};
        QTest::newRow("server that is no address") << QStringList{"--server", "not an address", "list"};
        QTest::newRow("server of another scheme") << QStringList{"--server", "ftp://127.0.0.1", "list"};
        QTest::newRow("authorities file that holds none")
            << QStringList{"--ca-file", QUIVEL_SYNC_PATH, "list"};
        QTest::newRow("server with a query") << QStringList{"--server", "http://127.0.0.1/?x=1", "list"};
        QTest::newRow("email without a value") << QStringList{"login", "--email"};
        QTest::newRow("both password sources")
            << QStringList{"login", "--email", "a@b", "--password", "p", "--password-stdin"};
        QTest::newRow("unknown login option") << QStringList{"login", "--user", "a"};
        QTest::newRow("argument to list") << QStringList{"list", "extra"};
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        const Outcome outcome = run(arguments);
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY(outcome.out.isEmpty());
        QVERIFY2(outcome.err.contains("Usage:"), outcome.err.constData());
        QVERIFY(m_server->requests().isEmpty());
        QVERIFY(!QFile::exists(m_ini));
    }

    void activeSignInPrintsWhoAndSaves()
    {
        m_server->route(signInPath, HttpFixture::json(R"([{"nome":"Ana","sobrenome":"Souza",)"
                                                      R"("cidade":"São Paulo","ativo":"S"}])"));
        const Outcome outcome =
            run(global() + QStringList{"login", "--email", "ana@radio.com", "--password", "a&b c"});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, QByteArray("Ana Souza, S\xC3\xA3o Paulo\n"));
        QVERIFY(outcome.err.isEmpty());
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests()[0].query,
                 QByteArray("e=ana@radio.com&s=a%26b+c&d=") +
                     QByteArray::number(QDate::currentDate().year() + QDate::currentDate().month() +
                                        QDate::currentDate().day() - 2000));
        QVERIFY(
            readAll(m_ini).startsWith("[Geral]\r\nNome=Ana\r\nSobrenome=Souza\r\nEmail=ana@radio.com\r\n"));
    }

    void passwordFromStandardInput()
    {
        m_server->route(signInPath, HttpFixture::json(R"([{"nome":"Ana","ativo":"S"}])"));
        const Outcome outcome =
            run(global() + QStringList{"login", "--email", "a@b", "--password-stdin"}, "s\xC3\xA9#1\r\n");
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, QByteArray("Ana\n"));
        QVERIFY(m_server->requests()[0].query.startsWith("e=a@b&s=s%C3%A9%231&d="));
    }

    void refusedSignInSavesAndExitsWith3()
    {
        m_server->route(signInPath, HttpFixture::json(R"([{"nome":"Ana","ativo":"N"}])"));
        const Outcome outcome = run(global() + QStringList{"login", "--email", "a@b", "--password", "p"});
        QCOMPARE(outcome.exitCode, 3);
        QVERIFY(outcome.out.isEmpty());
        QCOMPARE(outcome.err, refusal);
        QVERIFY(readAll(m_ini).contains("\r\nEmail=a@b\r\n"));
    }

    void silentSignInUsesTheSavedProfile()
    {
        QVERIFY(writeAll(m_ini, "[Geral]\r\nEmail=saved@x\r\nID=\xB4\xAA\xAF\r\n")); // the scrambled "abc"
        m_server->route(signInPath, HttpFixture::json(R"([{"nome":"Ana","cidade":"Lages","ativo":"S"}])"));
        const Outcome outcome = run(global() + QStringList{"login"});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, QByteArray("Ana, Lages\n"));
        QVERIFY(m_server->requests()[0].query.startsWith("e=saved@x&s=abc&d="));
    }

    void failedSignInLeavesTheFile_data()
    {
        QTest::addColumn<HttpFixture::Answer>("answer");
        QTest::addColumn<bool>("serverDown");
        QTest::newRow("server down") << HttpFixture::Answer() << true;
        QTest::newRow("500") << HttpFixture::status(500, "<html>down</html>") << false;
        QTest::newRow("broken JSON") << HttpFixture::json("[{") << false;
        QTest::newRow("empty array") << HttpFixture::json("[]") << false;
    }

    void failedSignInLeavesTheFile()
    {
        QFETCH(HttpFixture::Answer, answer);
        QFETCH(bool, serverDown);

        const QByteArray before("[Geral]\r\nNome=Old\r\nEmail=old@x\r\n");
        QVERIFY(writeAll(m_ini, before));
        m_server->route(signInPath, answer);
        const QStringList arguments = global() + QStringList{"login", "--email", "new@x", "--password", "p"};
        if (serverDown)
            m_server->close();
        const Outcome outcome = run(arguments);
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(outcome.out.isEmpty());
        QVERIFY(!outcome.err.trimmed().isEmpty());
        QVERIFY(!outcome.err.contains("Usage:"));
        QCOMPARE(readAll(m_ini), before);
    }

    void listPrintsOneNameALine()
    {
        const QByteArray before("[Geral]\r\nEmail=a+b@x\r\nData=25/07/2022 20:07:05\r\nID=\xB4\xAA\xAF\r\n");
        QVERIFY(writeAll(m_ini, before));
        m_server->route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"},{"arquivo":"música.mp3"}])"));
        const Outcome outcome = run(global() + QStringList{"list"});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, QByteArray("a.mp3\nm\xC3\xBAsica.mp3\n"));
        QVERIFY(outcome.err.isEmpty());
        const QByteArray query = m_server->requests()[0].query;
        QVERIFY2(query.startsWith("e=a%2Bb@x&s=abc&d=") && query.endsWith("&u=25%2F07%2F2022+20%3A07%3A05"),
                 query.constData());
        QCOMPARE(readAll(m_ini), before); // listing does not save
    }

    void listFailures_data()
    {
        QTest::addColumn<HttpFixture::Answer>("answer");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("not JSON") << HttpFixture::json("oops")
                                  << QByteArray("The server's answer could not be read: ");
        QTest::newRow("404") << HttpFixture::status(404, "gone") << QByteArray();
    }

    void listFailures()
    {
        QFETCH(HttpFixture::Answer, answer);
        QFETCH(QByteArray, message);

        const QByteArray before("[Geral]\r\nEmail=a@b\r\nData=\r\n");
        QVERIFY(writeAll(m_ini, before));
        m_server->route(listPath, answer);
        const Outcome outcome = run(global() + QStringList{"list"});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(outcome.out.isEmpty());
        QVERIFY(!outcome.err.trimmed().isEmpty());
        QVERIFY2(outcome.err.startsWith(message), outcome.err.constData());
        QCOMPARE(readAll(m_ini), before);
    }

    void listWithoutProfileAsksNothing()
    {
        const Outcome outcome = run(global() + QStringList{"list"});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(outcome.err.contains("login"));
        QVERIFY(m_server->requests().isEmpty());
        QVERIFY(!QFile::exists(m_ini));
    }
};

QTEST_GUILESS_MAIN(CliTest)
#include "test_cli.moc"
