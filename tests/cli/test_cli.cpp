/*
 * Checks the quivel-sync companion end to end. Each test writes a cfg.ini into a temporary folder
 * and points the companion at that file and at a local HTTP fixture through global(). It then runs
 * the executable and inspects the exit code, standard output, standard error, the requests the
 * fixture logged and the bytes left in cfg.ini. init() and cleanup() give every test a fresh
 * fixture and no cfg.ini, so no test sees another test's profile or requests. The assertions treat
 * exit 0 as success, 1 as a failure, 2 as a usage error and 3 as a refusal by the service.
 */
#include "CompanionRun.h"
#include "HttpFixture.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Paths on which the fixture answers sign-in and listing; each test routes only the path its
// command calls.
const QByteArray signInPath = "/Get/AplicativoCliente.aspx";
const QByteArray listPath = "/Get/AplicativoAudios.aspx";
// The tests run with LC_ALL=C.UTF-8: the companion speaks English.
const QByteArray refusal = "Access is not allowed for this user. Try again.\n";

using Outcome = CompanionOutcome;

} // namespace

class CliTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of cfg.ini inside m_dir; the folder lives as long as the test object, so init() deletes
    // the file to start each test without a profile.
    QString m_ini;
    // Local HTTP server the companion is pointed at; it is replaced in each init() so its routes
    // and request log start empty.
    HttpFixture *m_server = nullptr;

    // Runs the companion against the fixture, which needs this event loop while the process waits.
    Outcome run(const QStringList &arguments, const QByteArray &input = {})
    {
        return runCompanion(QStringLiteral(QUIVEL_SYNC_PATH), arguments, input);
    }

    // Options every networked run puts before the command, so the companion reads only this test's
    // cfg.ini and talks only to the fixture.
    QStringList global() const
    {
        return {QStringLiteral("--config"), m_ini, QStringLiteral("--server"),
                m_server->baseUrl().toString()};
    }

private slots:
    void init()
    {
        m_ini = m_dir.filePath(QStringLiteral("cfg.ini"));
        // Removing the file left by the previous test makes every test start from no profile;
        // tests that need one write it themselves.
        QFile::remove(m_ini);
        // Parented to the test object, but deleted in cleanup() so each test gets its own listener
        // and request log.
        m_server = new HttpFixture(this);
    }

    void cleanup()
    {
        delete m_server;
        // Nulling the pointer means a closed or routed fixture can never be reached by the next
        // test.
        m_server = nullptr;
    }

    void helpGoesToStandardOutput()
    {
        // Help is not an error: exit 0, everything on standard output and nothing on standard
        // error.
        const Outcome outcome = run({QStringLiteral("--help")});
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY(outcome.out.contains(
            "quivel-sync [--config FILE] [--server URL] [--ca-file FILE] login [--email E] "
            "[--password P | --password-stdin]\n"));
        QVERIFY(outcome.out.contains("quivel-sync [--config FILE] [--server URL] [--ca-file FILE] list\n"));
        QVERIFY(outcome.out.contains("quivel-sync [--config FILE] [--server URL] [--ca-file FILE] config "
                                     "[--folder DIR] [--time HH:MM] [--keep-yesterday on|off] "
                                     "[--proxy system|none|HOST:PORT] [--proxy-user USER] "
                                     "[--proxy-password-stdin] [--limit KBPS|none]\n"));
        QVERIFY(outcome.out.contains("quivel-sync [--config FILE] [--server URL] [--ca-file FILE] sync "
                                     "[--network-wait SECONDS]\n"));
        QVERIFY(outcome.out.contains("up to --network-wait seconds (default 120; 0: fails at once)"));
        // Each command says what it does on the line after its synopsis.
        const QList<QByteArray> lines = outcome.out.split('\n');
        // For each command, the last line holding its synopsis must be followed by an indented
        // description longer than ten characters; lines.value() gives an empty line past the end,
        // so a missing description fails the check instead of reading out of range.
        for (const char *command : {"login", "config", "list", "sync", "watch"}) {
            qsizetype synopsis = -1;
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (lines[i].contains("[--ca-file FILE] " + QByteArray(command)))
                    synopsis = i;
            QVERIFY2(synopsis >= 0, command);
            QVERIFY2(lines.value(synopsis + 1).startsWith("      ") &&
                         lines.value(synopsis + 1).trimmed().size() > 10,
                     command);
        }
        // And the exit codes, each with its meaning.
        const qsizetype codes = lines.indexOf("Exit codes:");
        QVERIFY(codes > 0);
        // The exit-code table follows the exact line "Exit codes:" with one line per code from 0
        // to 4, each begun by two spaces, the code and two spaces; code 3, for example, is looked
        // for at codes + 4 as "  3  ".
        for (int code = 0; code <= 4; ++code)
            QVERIFY2(lines.value(codes + 1 + code).startsWith("  " + QByteArray::number(code) + "  "),
                     lines.value(codes + 1 + code).constData());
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
        // The companion's own executable is given as the authorities file: it exists but holds no
        // certificate.
        QTest::newRow("authorities file that holds none")
            << QStringList{"--ca-file", QUIVEL_SYNC_PATH, "list"};
        QTest::newRow("server with a query") << QStringList{"--server", "http://127.0.0.1/?x=1", "list"};
        QTest::newRow("email without a value") << QStringList{"login", "--email"};
        QTest::newRow("both password sources")
            << QStringList{"login", "--email", "a@b", "--password", "p", "--password-stdin"};
        QTest::newRow("unknown login option") << QStringList{"login", "--user", "a"};
        QTest::newRow("argument to list") << QStringList{"list", "extra"};
        QTest::newRow("sync: network wait without a value") << QStringList{"sync", "--network-wait"};
        QTest::newRow("sync: network wait that is no number") << QStringList{"sync", "--network-wait", "2m"};
        QTest::newRow("watch: negative network wait") << QStringList{"watch", "--network-wait", "-1"};
        // 25:00 is no time of day and 08:00:00 has seconds, while --time takes HH:MM.
        QTest::newRow("config: time that is none") << QStringList{"config", "--time", "25:00"};
        QTest::newRow("config: time with seconds") << QStringList{"config", "--time", "08:00:00"};
        QTest::newRow("config: folder without a value") << QStringList{"config", "--folder"};
        QTest::newRow("config: unknown option") << QStringList{"config", "--pasta", "x"};
        QTest::newRow("config: keep-yesterday without a value") << QStringList{"config", "--keep-yesterday"};
        QTest::newRow("config: limit without a value") << QStringList{"config", "--limit"};
        // Nobody at a terminal to ask for the password: nothing is asked of the service.
        QTest::newRow("login: e-mail without a password off a terminal")
            << QStringList{"login", "--email", "a@b"};
        // stdin is empty in these runs: nothing to sign in with.
        QTest::newRow("login: nothing on standard input")
            << QStringList{"login", "--email", "a@b", "--password-stdin"};
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        const Outcome outcome = run(arguments);
        // Usage errors exit 2 with the usage on standard error and nothing on standard output; no
        // request reaches the fixture and no cfg.ini is written.
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY(outcome.out.isEmpty());
        QVERIFY2(outcome.err.contains("Usage:"), outcome.err.constData());
        QVERIFY(m_server->requests().isEmpty());
        QVERIFY(!QFile::exists(m_ini));
    }

    void activeSignInPrintsWhoAndSaves()
    {
        // The service answers with a one-element JSON array; ativo "S" is the active case, and
        // refusedSignInWritesNoProfile tests "N".
        m_server->route(signInPath, HttpFixture::json(R"([{"nome":"Ana","sobrenome":"Souza",)"
                                                      R"("cidade":"São Paulo","ativo":"S"}])"));
        const Outcome outcome =
            run(global() + QStringList{"login", "--email", "ana@radio.com", "--password", "a&b c"});
        QCOMPARE(outcome.exitCode, 0);
        // Printed as "name surname, city" in UTF-8, where \xC3\xA3 is the ã of São.
        QCOMPARE(outcome.out, QByteArray("Ana Souza, S\xC3\xA3o Paulo\n"));
        QVERIFY(outcome.err.isEmpty());
        QCOMPARE(m_server->requests().size(), 1);
        // d is the day code year + month + day - 2000; on 15 March 2024 it would be 2024 + 3 + 15
        // - 2000 = 42.
        QCOMPARE(m_server->requests()[0].query,
                 QByteArray("e=ana@radio.com&s=a%26b+c&d=") +
                     QByteArray::number(QDate::currentDate().year() + QDate::currentDate().month() +
                                        QDate::currentDate().day() - 2000));
        // The profile is written with CRLF line ends under [Geral], with name, surname and e-mail
        // first.
        QVERIFY(
            readAll(m_ini).startsWith("[Geral]\r\nNome=Ana\r\nSobrenome=Souza\r\nEmail=ana@radio.com\r\n"));
    }

    // What the service says reaches the terminal as text: an escape sequence in a name is shown, not obeyed.
    void servicesTextsNeverCommandTheTerminal()
    {
        m_server->route(
            signInPath,
            HttpFixture::json("[{\"nome\":\"Ana\\u001b]0;x\\u0007\\u001b[2J\",\"sobrenome\":\"\\r\","
                              "\"cidade\":\"Natal\u009b1m\",\"ativo\":\"S\"}]"));
        const Outcome outcome = run(global() + QStringList{"login", "--email", "a@b", "--password", "p"});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, QByteArray("Ana?]0;x??[2J ?, Natal?1m\n"));

        // A refusal naming what the user typed reaches the terminal as text too.
        const Outcome refused =
            run(global() + QStringList{"login", "--email", QStringLiteral("a@b\u009b1m"), "--password", "p"});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("The e-mail a@b?1m cannot be saved in cfg.ini"),
                 refused.err.constData());
        // \xC2\x9B is U+009B in UTF-8; its absence shows the character never reaches standard
        // error raw.
        QVERIFY(!refused.err.contains("\xC2\x9B"));
    }

    void passwordFromStandardInput()
    {
        m_server->route(signInPath, HttpFixture::json(R"([{"nome":"Ana","ativo":"S"}])"));
        // The password is read from standard input up to its line end, CR included, so "sé#1\r\n"
        // is sent as s%C3%A9%231: é in UTF-8 and # percent-encoded.
        const Outcome outcome =
            run(global() + QStringList{"login", "--email", "a@b", "--password-stdin"}, "s\xC3\xA9#1\r\n");
        QCOMPARE(outcome.exitCode, 0);
        // With no surname or city, only the name is printed.
        QCOMPARE(outcome.out, QByteArray("Ana\n"));
        QVERIFY(m_server->requests()[0].query.startsWith("e=a@b&s=s%C3%A9%231&d="));
    }

    void refusedSignInWritesNoProfile_data()
    {
        QTest::addColumn<QByteArray>("before"); // empty: no cfg.ini
        QTest::newRow("first sign-in") << QByteArray();
        QTest::newRow("over a saved profile")
            << QByteArray("[Geral]\r\nEmail=old@x\r\nPasta=/srv/quivel\r\n");
    }

    void refusedSignInWritesNoProfile()
    {
        QFETCH(QByteArray, before);
        // Only the second row starts with a profile, whose folder the refusal must not touch.
        if (!before.isEmpty())
            QVERIFY(writeAll(m_ini, before));
        // ativo "N" is the service's refusal: exit 3 and the fixed refusal text, unlike the exit 1
        // of a failed request.
        m_server->route(signInPath, HttpFixture::json(R"([{"nome":"Ana","ativo":"N"}])"));
        const Outcome outcome = run(global() + QStringList{"login", "--email", "a@b", "--password", "p"});
        QCOMPARE(outcome.exitCode, 3);
        QVERIFY(outcome.out.isEmpty());
        QCOMPARE(outcome.err, refusal);
        QCOMPARE(m_server->requests().size(), 1);
        // A refusal writes nothing: no file on a first sign-in, and the same bytes over a saved
        // profile.
        if (before.isEmpty())
            QVERIFY(!QFile::exists(m_ini));
        else
            QCOMPARE(readAll(m_ini), before);
    }

    void newSignInKeepsFolderAndTime()
    {
        // Data, Hora, Pasta and the unknown key Extra must all survive signing in again with the
        // same e-mail.
        QVERIFY(writeAll(m_ini, "[Geral]\r\nEmail=a@b\r\nData=25/07/2022 20:07:05\r\nHora=06:30:00\r\n"
                                "Pasta=/srv/quivel\r\nExtra=1\r\n"));
        m_server->route(signInPath, HttpFixture::json(R"([{"nome":"Ana","ativo":"S"}])"));
        QCOMPARE(run(global() + QStringList{"login", "--email", "a@b", "--password", "p"}).exitCode, 0);
        const QByteArray after = readAll(m_ini);
        QVERIFY2(after.contains("\r\nPasta=/srv/quivel\r\n"), after.constData());
        QVERIFY2(after.contains("\r\nHora=06:30:00\r\n"), after.constData());
        QVERIFY2(after.contains("\r\nData=25/07/2022 20:07:05\r\n"), after.constData());
        QVERIFY2(after.contains("\r\nExtra=1\r\n"), after.constData());

        // Another account starts from the first date; the folder and time stay.
        QCOMPARE(run(global() + QStringList{"login", "--email", "outra@b", "--password", "p"}).exitCode, 0);
        const QByteArray other = readAll(m_ini);
        QVERIFY2(other.contains("\r\nData=\r\n"), other.constData());
        QVERIFY2(other.contains("\r\nPasta=/srv/quivel\r\n"), other.constData());
    }

    void passwordIsAskedOnATerminalUnseen()
    {
#ifndef Q_OS_UNIX
        QSKIP("a pseudo-terminal is made with script(1) here");
#else
        // script(1) gives the companion a pseudo-terminal, so it asks for the password itself; -q
        // silences script's own messages, -e returns the command's exit code, -c runs the joined
        // command line and /dev/null takes the typescript.
        const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
        if (script.isEmpty())
            QSKIP("script(1) is not installed");
        m_server->route(signInPath, HttpFixture::json(R"([{"nome":"Ana","ativo":"S"}])"));
        QStringList command{QStringLiteral(QUIVEL_SYNC_PATH)};
        command += global() + QStringList{"login", "--email", "a@b"};
        QProcess terminal;
        // The spy exists before start(), so the finished signal cannot be missed.
        QSignalSpy finished(&terminal, &QProcess::finished);
        // Merged channels let the prompt be found on whichever stream the companion writes it.
        terminal.setProcessChannelMode(QProcess::MergedChannels);
        terminal.start(script, {QStringLiteral("-qec"), command.join(u' '), QStringLiteral("/dev/null")});
        QByteArray shown;
        // Output is gathered across polls until the prompt appears; the 20-second limit allows for
        // a slow start of script(1).
        QTRY_VERIFY_WITH_TIMEOUT((shown += terminal.readAll()).contains("Password for a@b: "), 20000);
        terminal.write("s\xC3\xA9gredo#1\n");
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        // Output that arrives with the process's end is read here, after the finished signal.
        shown += terminal.readAll();
        QCOMPARE(terminal.exitCode(), 0);
        QVERIFY2(!shown.contains("gredo"), shown.constData()); // never echoed
        // The terminal turns the companion's line feed into CR LF, hence Ana\r\n.
        QVERIFY2(shown.contains("Ana\r\n"), shown.constData());
        QCOMPARE(m_server->requests().size(), 1);
        QVERIFY(m_server->requests()[0].query.startsWith("e=a@b&s=s%C3%A9gredo%231&d="));
#endif
    }

    void configSetsFolderAndTimeKeepingTheRest_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("hora");
        // With LC_ALL at C the companion writes the time in the Brazilian form, while under en_US
        // it writes the regional text 6:30:00 AM, so Hora follows the locale the companion runs
        // in.
        QTest::newRow("no regional settings: the Brazilian ones") << "C.UTF-8" << QByteArray("06:30:00");
        QTest::newRow("pt_BR") << "pt_BR.UTF-8" << QByteArray("06:30:00");
        QTest::newRow("en_US: the regional time text") << "en_US.UTF-8" << QByteArray("6:30:00 AM");
    }

    void configSetsFolderAndTimeKeepingTheRest()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, hora);
        const QString folder = m_dir.filePath(QStringLiteral("destino"));
        QVERIFY(QDir().mkpath(folder));
        // The comment line, the unknown key Extra and the second section [Outra], which has no
        // final line end, must come back byte for byte.
        QVERIFY(writeAll(m_ini,
                         "; a comment\r\n[Geral]\r\nEmail=a@b\r\nPasta=/old\r\nExtra=1\r\n[Outra]\r\nx=y"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), locale);
        // runCompanion is called directly to pass an environment whose LC_ALL is the row's locale.
        const Outcome outcome = runCompanion(
            QStringLiteral(QUIVEL_SYNC_PATH),
            global() + QStringList{"config", "--folder", folder, "--time", "6:30"}, {}, environment);
        QCOMPARE(outcome.exitCode, 0);
        const QByteArray after = readAll(m_ini);
        // Pasta is replaced in place by the cleaned folder path in native separators, and the keys
        // after it keep their order.
        QVERIFY2(after.startsWith("; a comment\r\n[Geral]\r\nEmail=a@b\r\nPasta=" +
                                  QDir::toNativeSeparators(QDir::cleanPath(folder)).toUtf8() +
                                  "\r\nExtra=1\r\n"),
                 after.constData());
#ifdef Q_OS_WIN
        // Windows programs take the regional settings from the system, not from LC_ALL.
        Q_UNUSED(hora);
        QVERIFY2(after.contains("\r\nHora=") && after.contains("6:30:00"), after.constData());
#else
        QVERIFY2(after.contains("\r\nHora=" + hora + "\r\n"), after.constData());
        // The companion also prints the time it saved, labelled "hora" under pt locales and "time"
        // otherwise.
        QVERIFY(outcome.out.contains((locale.startsWith(u"pt") ? "hora: " : "time: ") + hora + "\n"));
#endif
        QVERIFY2(after.endsWith("[Outra]\r\nx=y"), after.constData());
        // config talks to no server.
        QVERIFY(m_server->requests().isEmpty());
    }

    void configWithoutOptionsPrintsTheSettings()
    {
        const QByteArray before("[Geral]\r\nEmail=a@b\r\nData=25/07/2022 20:07:05\r\nHora=08:00:00\r\n"
                                "Pasta=/srv/quivel\r\n");
        QVERIFY(writeAll(m_ini, before));
        const Outcome outcome = run(global() + QStringList{"config"});
        QCOMPARE(outcome.exitCode, 0);
        // Absent ManterAnterior, Proxy and LimiteKbps keys print as their defaults: off, the
        // system's proxy and no limit. Data is printed as the last synchronisation.
        QCOMPARE(outcome.out, QByteArray("e-mail: a@b\nfolder: /srv/quivel\ntime: 08:00:00\n"
                                         "keep yesterday: off (the day change clears the folder)\n"
                                         "proxy: the system's\n"
                                         "download limit: none (downloads take what the line gives)\n"
                                         "last synchronisation: 25/07/2022 20:07:05\n"));
        // Printing the settings leaves the file byte for byte as it was.
        QCOMPARE(readAll(m_ini), before);
    }

    void configKeepYesterdaySavesAndPrints_data()
    {
        QTest::addColumn<QByteArray>("before"); // cfg.ini's ManterAnterior line, empty for none
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QByteArray>("printed");
        const QByteArray on =
            "keep yesterday: on (yesterday's audio stays on air until today's first file)\n";
        const QByteArray off = "keep yesterday: off (the day change clears the folder)\n";
        // Without a ManterAnterior key, on appends ManterAnterior=1 after the other keys while off
        // adds nothing, being the default; an existing key is rewritten in place as 1 or 0.
        QTest::newRow("an older file, on")
            << QByteArray() << "on" << QByteArray("ManterAnterior=1\r\n") << on;
        QTest::newRow("an older file, off: nothing to add") << QByteArray() << "off" << QByteArray() << off;
        QTest::newRow("on, off") << QByteArray("ManterAnterior=1\r\n") << "off"
                                 << QByteArray("ManterAnterior=0\r\n") << off;
        QTest::newRow("on, on: as it was")
            << QByteArray("ManterAnterior=1\r\n") << "on" << QByteArray("ManterAnterior=1\r\n") << on;
    }

    void configKeepYesterdaySavesAndPrints()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        QFETCH(QByteArray, printed);
        const QByteArray rest("[Geral]\r\nNome=\r\nSobrenome=\r\nEmail=a@b\r\nCidade=\r\n"
                              "Data=25/07/2022 20:07:05\r\nHora=08:00:00\r\nPasta=/srv/quivel\r\nID=\r\n");
        QVERIFY(writeAll(m_ini, rest + before));

        const Outcome set = run(global() + QStringList{"config", "--keep-yesterday", value});
        QCOMPARE(set.exitCode, 0);
        QVERIFY2(set.out.contains(printed), set.out.constData());
        // The other keys stay as they were, the folder too, though it does not exist here.
        QCOMPARE(readAll(m_ini), rest + after);

        // A second run without options reads the saved value back and prints the same line.
        const Outcome shown = run(global() + QStringList{"config"});
        QCOMPARE(shown.exitCode, 0);
        QVERIFY2(shown.out.contains(printed), shown.out.constData());
        QVERIFY(m_server->requests().isEmpty());
    }

    void configProxySavesAndPrints_data()
    {
        QTest::addColumn<QByteArray>("before"); // cfg.ini's proxy lines, empty for none
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input"); // standard input
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QByteArray>("printed");
        // The proxy password comes from standard input without its line feed and is stored
        // scrambled in ProxySenha; the bytes match the ID that silentSignInUsesTheSavedProfile
        // uses for the password abc.
        QTest::newRow("host:port, user, password from stdin: scrambled as ID")
            << QByteArray()
            << QStringList{"--proxy", "10.0.0.1:3128", "--proxy-user", "estudio", "--proxy-password-stdin"}
            << QByteArray("abc\n")
            << QByteArray("Proxy=10.0.0.1:3128\r\nProxyUsuario=estudio\r\nProxySenha=\xB4\xAA\xAF\r\n")
            << QByteArray("proxy: 10.0.0.1:3128\nproxy user: estudio\n");
        QTest::newRow("none") << QByteArray() << QStringList{"--proxy", "none"} << QByteArray()
                              << QByteArray("Proxy=nenhum\r\n")
                              << QByteArray("proxy: none (straight to the service)\n");
        // system is the default, so with no Proxy key nothing is written; over an existing key it
        // is saved as sistema, and an empty --proxy-user empties ProxyUsuario without removing it.
        QTest::newRow("an older file, system: nothing to add")
            << QByteArray() << QStringList{"--proxy", "system"} << QByteArray() << QByteArray()
            << QByteArray("proxy: the system's\n");
        QTest::newRow("back to the system's, the user taken away")
            << QByteArray("Proxy=10.0.0.1:3128\r\nProxyUsuario=estudio\r\n")
            << QStringList{"--proxy", "system", "--proxy-user", ""} << QByteArray()
            << QByteArray("Proxy=sistema\r\nProxyUsuario=\r\n") << QByteArray("proxy: the system's\n");
    }

    void configProxySavesAndPrints()
    {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, after);
        QFETCH(QByteArray, printed);
        const QByteArray rest("[Geral]\r\nNome=\r\nSobrenome=\r\nEmail=a@b\r\nCidade=\r\n"
                              "Data=25/07/2022 20:07:05\r\nHora=08:00:00\r\nPasta=/srv/quivel\r\nID=\r\n");
        QVERIFY(writeAll(m_ini, rest + before));

        const Outcome set = run(global() + QStringList{"config"} + arguments, input);
        QCOMPARE(set.exitCode, 0);
        QVERIFY2(set.out.contains(printed), set.out.constData());
        QCOMPARE(readAll(m_ini), rest + after);

        const Outcome shown = run(global() + QStringList{"config"});
        QCOMPARE(shown.exitCode, 0);
        QVERIFY2(shown.out.contains(printed), shown.out.constData());
        // The proxy user line is printed only while a user is saved, so it disappears once
        // emptied.
        QCOMPARE(shown.out.contains("proxy user:"), printed.contains("proxy user:"));
        QVERIFY(m_server->requests().isEmpty());
    }

    void configRefusesAProxyThatIsNone_data()
    {
        QTest::addColumn<QString>("value");
        // Only system, none or HOST:PORT with a port above 0 is taken; a scheme, a missing port or
        // an empty value is a usage error.
        QTest::newRow("no port") << "proxy.local";
        QTest::newRow("an address") << "http://proxy.local:3128";
        QTest::newRow("port 0") << "proxy.local:0";
        QTest::newRow("empty") << "";
    }

    void configRefusesAProxyThatIsNone()
    {
        QFETCH(QString, value);
        const QByteArray before("[Geral]\r\nEmail=a@b\r\nPasta=/old\r\n");
        QVERIFY(writeAll(m_ini, before));
        // The valid --time comes first, yet the bad --proxy must stop the whole command before
        // anything is saved.
        const Outcome outcome = run(global() + QStringList{"config", "--time", "07:00", "--proxy", value});
        // Exit 2, with the value quoted back in the message.
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY(outcome.out.isEmpty());
        QVERIFY2(outcome.err.contains("config: --proxy takes system, none or HOST:PORT, not \"" +
                                      value.toUtf8() + "\""),
                 outcome.err.constData());
        QCOMPARE(readAll(m_ini), before);
    }

    void configLimitSavesAndPrints_data()
    {
        QTest::addColumn<QByteArray>("before"); // cfg.ini's LimiteKbps line, empty for none
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QByteArray>("printed");
        const QByteArray none = "download limit: none (downloads take what the line gives)\n";
        // With no LimiteKbps key, none and 0 both mean no limit and add nothing; over an existing
        // key they empty its value in place.
        QTest::newRow("an older file, 512") << QByteArray() << "512" << QByteArray("LimiteKbps=512\r\n")
                                            << QByteArray("download limit: 512 kbit/s\n");
        QTest::newRow("an older file, none: nothing to add")
            << QByteArray() << "none" << QByteArray() << none;
        QTest::newRow("an older file, 0: nothing to add") << QByteArray() << "0" << QByteArray() << none;
        QTest::newRow("512, none: emptied in place")
            << QByteArray("LimiteKbps=512\r\n") << "none" << QByteArray("LimiteKbps=\r\n") << none;
        QTest::newRow("512, 0: emptied in place")
            << QByteArray("LimiteKbps=512\r\n") << "0" << QByteArray("LimiteKbps=\r\n") << none;
        QTest::newRow("512, 2000") << QByteArray("LimiteKbps=512\r\n") << "2000"
                                   << QByteArray("LimiteKbps=2000\r\n")
                                   << QByteArray("download limit: 2000 kbit/s\n");
        // 10000000 kbit/s is the largest limit taken; configRefusesALimitThatIsNone refuses
        // 10000001.
        QTest::newRow("the largest") << QByteArray() << "10000000" << QByteArray("LimiteKbps=10000000\r\n")
                                     << QByteArray("download limit: 10000000 kbit/s\n");
        // A value that is no number prints as none, and asking for none then leaves it untouched.
        QTest::newRow("a word edited in by hand, none: shown as none, left as it was")
            << QByteArray("LimiteKbps=rapido\r\n") << "none" << QByteArray("LimiteKbps=rapido\r\n") << none;
    }

    void configLimitSavesAndPrints()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        QFETCH(QByteArray, printed);
        const QByteArray rest("[Geral]\r\nNome=\r\nSobrenome=\r\nEmail=a@b\r\nCidade=\r\n"
                              "Data=25/07/2022 20:07:05\r\nHora=08:00:00\r\nPasta=/srv/quivel\r\nID=\r\n");
        QVERIFY(writeAll(m_ini, rest + before));

        const Outcome set = run(global() + QStringList{"config", "--limit", value});
        QCOMPARE(set.exitCode, 0);
        QVERIFY2(set.out.contains(printed), set.out.constData());
        QCOMPARE(readAll(m_ini), rest + after);

        const Outcome shown = run(global() + QStringList{"config"});
        QCOMPARE(shown.exitCode, 0);
        QVERIFY2(shown.out.contains(printed), shown.out.constData());
        QVERIFY(m_server->requests().isEmpty());
    }

    void configRefusesALimitThatIsNone_data()
    {
        QTest::addColumn<QString>("value");
        // Only plain digits from 1 to 10000000, 0, or lowercase none pass. A sign, a unit, a
        // fraction, capitals, a value beyond the range or beyond any integer, and an empty value
        // are all refused.
        QTest::newRow("negative") << "-512";
        QTest::newRow("a word") << "fast";
        QTest::newRow("NONE in capitals") << "NONE";
        QTest::newRow("a unit") << "512k";
        QTest::newRow("a fraction") << "1.5";
        QTest::newRow("a sign") << "+512";
        QTest::newRow("one more than the largest") << "10000001";
        QTest::newRow("beyond any integer") << "99999999999999999999999";
        QTest::newRow("empty") << "";
    }

    void configRefusesALimitThatIsNone()
    {
        QFETCH(QString, value);
        const QByteArray before("[Geral]\r\nEmail=a@b\r\nPasta=/old\r\nLimiteKbps=512\r\n");
        QVERIFY(writeAll(m_ini, before));
        const Outcome outcome = run(global() + QStringList{"config", "--time", "07:00", "--limit", value});
        // Exit 2 with the usage shown and the value quoted back.
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY(outcome.out.isEmpty());
        QVERIFY2(
            outcome.err.contains("config: --limit takes a speed in kbit/s from 1 to 10000000, or 0 or none "
                                 "for no limit, not \"" +
                                 value.toUtf8() + "\""),
            outcome.err.constData());
        QVERIFY2(outcome.err.contains("Usage:"), outcome.err.constData());
        // Nothing saved, the valid time neither.
        QCOMPARE(readAll(m_ini), before);
    }

    void configRefusesAKeepYesterdayThatIsNone_data()
    {
        QTest::addColumn<QString>("value");
        // Only lowercase on and off are taken.
        QTest::newRow("yes") << "yes";
        QTest::newRow("1") << "1";
        QTest::newRow("ON") << "ON";
        QTest::newRow("empty") << "";
    }

    void configRefusesAKeepYesterdayThatIsNone()
    {
        QFETCH(QString, value);
        const QByteArray before("[Geral]\r\nEmail=a@b\r\nPasta=/old\r\n");
        QVERIFY(writeAll(m_ini, before));
        const Outcome outcome =
            run(global() + QStringList{"config", "--time", "07:00", "--keep-yesterday", value});
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY(outcome.out.isEmpty());
        QVERIFY2(
            outcome.err.contains("config: --keep-yesterday takes on or off, not \"" + value.toUtf8() + "\""),
            outcome.err.constData());
        QVERIFY2(outcome.err.contains("Usage:"), outcome.err.constData());
        // Nothing saved, the valid time neither.
        QCOMPARE(readAll(m_ini), before);
    }

    void configRefusesWhatTheSettingsWindowRefuses_data()
    {
        QTest::addColumn<QString>("folder"); // relative to the test's folder
        QTest::newRow("missing folder") << "nao-existe";
        QTest::newRow("a file") << "cfg.ini";
        QTest::newRow("empty") << "";
    }

    void configRefusesWhatTheSettingsWindowRefuses()
    {
        QFETCH(QString, folder);
        const QByteArray before("[Geral]\r\nEmail=a@b\r\nPasta=/old\r\n");
        QVERIFY(writeAll(m_ini, before));
        // An empty folder is passed empty rather than joined to the test folder, since the join
        // would point at the test folder itself, which exists.
        const Outcome outcome = run(
            global() + QStringList{"config", "--folder", folder.isEmpty() ? folder : m_dir.filePath(folder)});
        // A folder that is missing, a file or empty is refused with exit 1, not as a usage error,
        // and the file keeps its bytes.
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.err.contains("The folder for saving files was not found."), outcome.err.constData());
        QCOMPARE(readAll(m_ini), before);
    }

    void configNeedsAProfile()
    {
        const QString folder = m_dir.filePath(QStringLiteral("destino"));
        QVERIFY(QDir().mkpath(folder));
        // Without a profile there is nothing to set: exit 1, and no cfg.ini is created.
        const Outcome outcome = run(global() + QStringList{"config", "--folder", folder});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(!QFile::exists(m_ini));
    }

    void silentSignInUsesTheSavedProfile()
    {
        QVERIFY(writeAll(m_ini, "[Geral]\r\nEmail=saved@x\r\nID=\xB4\xAA\xAF\r\n")); // the scrambled "abc"
        m_server->route(signInPath, HttpFixture::json(R"([{"nome":"Ana","cidade":"Lages","ativo":"S"}])"));
        // login without --email takes the e-mail from Email and the password from ID, which the
        // request carries as s=abc.
        const Outcome outcome = run(global() + QStringList{"login"});
        QCOMPARE(outcome.exitCode, 0);
        // No surname: the name, then the city.
        QCOMPARE(outcome.out, QByteArray("Ana, Lages\n"));
        QVERIFY(m_server->requests()[0].query.startsWith("e=saved@x&s=abc&d="));
    }

    void failedSignInLeavesTheFile_data()
    {
        // serverDown makes the fixture close before the run, so that row's empty answer is never
        // served.
        QTest::addColumn<HttpFixture::Answer>("answer");
        QTest::addColumn<bool>("serverDown");
        QTest::newRow("server down") << HttpFixture::Answer() << true;
        QTest::newRow("500") << HttpFixture::status(500, "<html>down</html>") << false;
        QTest::newRow("broken JSON") << HttpFixture::json("[{") << false;
        // An empty array counts as a failure with exit 1, not as a refusal with exit 3.
        QTest::newRow("empty array") << HttpFixture::json("[]") << false;
    }

    void failedSignInLeavesTheFile()
    {
        QFETCH(HttpFixture::Answer, answer);
        QFETCH(bool, serverDown);

        const QByteArray before("[Geral]\r\nNome=Old\r\nEmail=old@x\r\n");
        QVERIFY(writeAll(m_ini, before));
        m_server->route(signInPath, answer);
        // The arguments are built while the fixture is open, so in the server-down row the
        // companion aims at the address just closed.
        const QStringList arguments = global() + QStringList{"login", "--email", "new@x", "--password", "p"};
        if (serverDown)
            m_server->close();
        const Outcome outcome = run(arguments);
        // Each failure exits 1 with a message but without the usage; neither the new e-mail nor
        // anything else reaches the file, so Nome=Old stays.
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(outcome.out.isEmpty());
        QVERIFY(!outcome.err.trimmed().isEmpty());
        QVERIFY(!outcome.err.contains("Usage:"));
        QCOMPARE(readAll(m_ini), before);
    }

    // A value cfg.ini cannot carry is refused with what and why, and nothing is written: saved mangled, it
    // would fail every later run (a folder "no longer there", a password the service refuses).
    void valuesTheFileCannotCarryAreRefused_data()
    {
        QTest::addColumn<QStringList>("command"); // "<folder>" stands for a folder named радио
        QTest::addColumn<QString>("message");

        // The e-mail and folder messages end with the characters that cannot be kept, in
        // parentheses; the password's message does not repeat them.
        const QString why =
            QStringLiteral("cannot be saved in cfg.ini: it holds characters outside Windows-1252");
        QTest::newRow("login: password outside Windows-1252")
            << QStringList{"login", "--email", "a@b", "--password", "pa🎵ss€Ж"} << "The password " + why + ".";
        // ßeta fits Windows-1252, yet the expected message refuses it because the scrambled form
        // the file keeps gives a line break or NUL.
        QTest::newRow("login: password whose scrambled form holds a line feed")
            << QStringList{"login", "--email", "a@b", "--password", "ßeta"}
            << QStringLiteral(
                   "The password cannot be saved in cfg.ini: scrambled as the file keeps it, it gives "
                   "a line break or NUL, which would cut its line. Choose another password.");
        QTest::newRow("login: e-mail outside Windows-1252")
            << QStringList{"login", "--email", "ana@例え.jp", "--password", "p"}
            << "The e-mail ana@例え.jp " + why + " (例え).";
        QTest::newRow("config: folder outside Windows-1252")
            << QStringList{"config", "--folder", "<folder>"} << "The folder <folder> " + why + " (радио).";
    }

    void valuesTheFileCannotCarryAreRefused()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, message);

        // The folder is made here under the test folder and put into the row's command and message
        // in place of <folder>; the message shows it with native separators.
        const QString folder = m_dir.filePath(QStringLiteral("радио"));
        QVERIFY(QDir().mkpath(folder));
        command.replaceInStrings(QStringLiteral("<folder>"), folder);
        message.replace(QStringLiteral("<folder>"), QDir::toNativeSeparators(folder));
        const QByteArray before("[Geral]\r\nNome=Old\r\nEmail=old@x\r\nHora=08:00:00\r\nPasta=/old\r\n");
        QVERIFY(writeAll(m_ini, before));

        const Outcome outcome = run(global() + command);
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(outcome.out.isEmpty());
        // Standard error is exactly the message and a line feed; nothing is asked of the server
        // and the file keeps its bytes.
        QCOMPARE(outcome.err, message.toUtf8() + '\n');
        QVERIFY(m_server->requests().isEmpty());
        QCOMPARE(readAll(m_ini), before);
    }

    void listPrintsOneNameALine()
    {
        // The saved password is the scrambled abc, as in silentSignInUsesTheSavedProfile.
        const QByteArray before("[Geral]\r\nEmail=a+b@x\r\nData=25/07/2022 20:07:05\r\nID=\xB4\xAA\xAF\r\n");
        QVERIFY(writeAll(m_ini, before));
        m_server->route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"},{"arquivo":"música.mp3"}])"));
        const Outcome outcome = run(global() + QStringList{"list"});
        QCOMPARE(outcome.exitCode, 0);
        // One file name per line in the service's order, UTF-8 on output: \xC3\xBA is ú.
        QCOMPARE(outcome.out, QByteArray("a.mp3\nm\xC3\xBAsica.mp3\n"));
        QVERIFY(outcome.err.isEmpty());
        const QByteArray query = m_server->requests()[0].query;
        // The list query carries e, with + encoded as %2B, then s, d and u. u is the saved Data
        // percent-encoded: 25/07/2022 20:07:05 becomes 25%2F07%2F2022+20%3A07%3A05.
        QVERIFY2(query.startsWith("e=a%2Bb@x&s=abc&d=") && query.endsWith("&u=25%2F07%2F2022+20%3A07%3A05"),
                 query.constData());
        QCOMPARE(readAll(m_ini), before); // listing does not save
    }

    void listFailures_data()
    {
        QTest::addColumn<HttpFixture::Answer>("answer");
        QTest::addColumn<QByteArray>("message");
        // An answer that is no JSON gives this fixed prefix; for the 404 row the empty prefix only
        // asks for some message.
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
        // Without a profile, list exits 1 with a message naming login and sends nothing.
        const Outcome outcome = run(global() + QStringList{"list"});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(outcome.err.contains("login"));
        QVERIFY(m_server->requests().isEmpty());
        QVERIFY(!QFile::exists(m_ini));
    }
};

// QTEST_GUILESS_MAIN runs CliTest inside a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(CliTest)
#include "test_cli.moc"
