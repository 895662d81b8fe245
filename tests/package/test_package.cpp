// The Debian package as an installation gets it: unpacked into a scratch root with dpkg-deb -x.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// exitCode stays -1 when the program does not start, does not end in time or crashes, so any check
// against 0 fails in all three cases.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end and keeps its exit code and both outputs. It waits 10 seconds for the
// start and 60 seconds for the end, and reads the outputs as UTF-8 only once the program is over.
Outcome run(const QString &program, const QStringList &arguments,
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Outcome outcome;
    // If the program does not start, err holds its name and Qt's reason, and out stays empty.
    if (!process.waitForStarted(10000)) {
        outcome.err = program + QStringLiteral(": ") + process.errorString();
        return outcome;
    }
    // A program still running after a minute failed: unchecked, it would read as exit code 0.
    if (!process.waitForFinished(60000)) {
        process.kill();
        // The short wait after kill lets the killed process end before the outcome is returned.
        process.waitForFinished(5000);
        outcome.err = program + QStringLiteral(": did not end within a minute");
        return outcome;
    }
    // A crash reads as -1 instead of the code QProcess reports for an abnormal end.
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// The value of a key of a desktop entry's main group, read as the file says it (no escapes to undo here).
QString desktopValue(const QString &path, const QString &key)
{
    // An unreadable file gives the visible marker "<unreadable>", so a comparison fails with it,
    // while a missing key gives an empty string.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("<unreadable>");
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // The first line anywhere in the file that starts with key= wins, even in a later group, and
    // spaces around = are not allowed. A line "Exec=abc" gives "abc" for Exec, and "TryExec="
    // never matches Exec because the key must start the line.
    for (const QString &line : lines)
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    return QString();
}

} // namespace

class PackageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void installsEveryPart_data();
    void installsEveryPart();
    void leavesOutTheReferenceService();
    void marksItsConfigurationAndDependsOnQt();
    void companionReportsItsVersion();
    void documentsNameItsVersion_data();
    void documentsNameItsVersion();
    void everyLibraryIsFound_data();
    void everyLibraryIsFound();
    void qtPluginsAreFound();
    void desktopEntriesAreValid_data();
    void desktopEntriesAreValid();
    void serviceUnitVerifies();

private:
    // Holds the unpacked root, the control files and the edited unit copy for the whole case; it
    // is deleted when the test object ends.
    QTemporaryDir m_scratch;
    QString m_package;
    QString m_root;    // the unpacked file system
    QString m_control; // the package's control files
};

void PackageTest::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
        QSKIP("dpkg-deb is not installed: no way to unpack the Debian package here");
    const QStringList packages =
        QDir(QStringLiteral(QUIVEL_PACKAGE_DIR)).entryList({QStringLiteral("quivelpr_*.deb")}, QDir::Files);
    // Exactly one package must match: a second quivelpr_*.deb fails here instead of one of them
    // being picked by chance.
    QCOMPARE(packages.size(), 1);
    m_package = QDir(QStringLiteral(QUIVEL_PACKAGE_DIR)).filePath(packages.first());
    QVERIFY(m_scratch.isValid());
    m_root = m_scratch.filePath(QStringLiteral("root"));
    m_control = m_scratch.filePath(QStringLiteral("DEBIAN"));
    // -x unpacks the file tree and -e writes the control files. Every later test reads these
    // copies, not the package.
    const Outcome unpacked = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_package, m_root});
    QVERIFY2(unpacked.exitCode == 0, qPrintable(unpacked.err));
    const Outcome control = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), m_package, m_control});
    QVERIFY2(control.exitCode == 0, qPrintable(control.err));
}

void PackageTest::installsEveryPart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    QTest::newRow("application") << "usr/bin/QuivelPR" << true;
    QTest::newRow("companion") << "usr/bin/quivel-sync" << true;
    QTest::newRow("menu entry") << "usr/share/applications/quivelpr.desktop" << false;
    QTest::newRow("icon") << "usr/share/icons/hicolor/scalable/apps/quivelpr.svg" << false;
    QTest::newRow("start at log-in") << "etc/xdg/autostart/quivelpr.desktop" << false;
    QTest::newRow("service") << "usr/lib/systemd/system/quivel-sync-watch.service" << false;
    QTest::newRow("service user") << "usr/lib/sysusers.d/quivel.conf" << false;
    QTest::newRow("service folder") << "usr/lib/tmpfiles.d/quivel.conf" << false;
    QTest::newRow("copyright") << "usr/share/doc/quivelpr/copyright" << false;
    QTest::newRow("changelog") << "usr/share/doc/quivelpr/changelog.gz" << false;
    QTest::newRow("application's manual page") << "usr/share/man/man1/QuivelPR.1.gz" << false;
    QTest::newRow("companion's manual page") << "usr/share/man/man1/quivel-sync.1.gz" << false;
}

void PackageTest::installsEveryPart()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo file(QDir(m_root).filePath(path));
    // Each part must be a regular file with content, and its executable bit must match the row in
    // both directions, so a data file marked executable also fails.
    QVERIFY2(file.isFile(), qPrintable(path + QStringLiteral(" is not in the package")));
    QCOMPARE(file.isExecutable(), executable);
    QVERIFY(file.size() > 0);
}

// quivel-server is a demo and test tool: no part of it reaches a station.
void PackageTest::leavesOutTheReferenceService()
{
    // Hidden and System widen the walk to dot files and special files; the match is on the file
    // name anywhere in the tree.
    QDirIterator it(m_root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList found;
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).fileName().contains(QStringLiteral("quivel-server")))
            found << path;
    }
    // This is checked after the walk because an empty or missing root would otherwise pass with
    // nothing found.
    QVERIFY2(QFileInfo(QDir(m_root).filePath(QStringLiteral("usr/bin/quivel-sync"))).isFile(),
             "the package was not unpacked");
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

void PackageTest::marksItsConfigurationAndDependsOnQt()
{
    QFile conffiles(QDir(m_control).filePath(QStringLiteral("conffiles")));
    QVERIFY(conffiles.open(QIODevice::ReadOnly));
    // The whole file is compared, so the autostart entry must be the only conffile, with no other
    // lines.
    QCOMPARE(conffiles.readAll(), QByteArray("/etc/xdg/autostart/quivelpr.desktop\n"));

    const Outcome fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_package});
    QCOMPARE(fields.exitCode, 0);
    // The version macro joins the literal at compile time. The newlines on both sides stop a
    // longer version that starts the same way from matching.
    QVERIFY2(fields.out.contains(QStringLiteral("\nVersion: " QUIVEL_VERSION "\n")), qPrintable(fields.out));
    // The libraries computed from the programs carry the Qt plugins too (platforms with libqt6gui6,
    // the SVG icon engine with libqt6svg6). Qt's Portuguese texts are compiled into the programs, so
    // the package no longer needs Debian's copy of them.
    const QRegularExpression depends(QStringLiteral("\nDepends: ([^\n]*)\n"));
    // With no Depends line the capture is empty, and each check below then fails while naming the
    // missing package.
    const QString dependsLine = depends.match(fields.out).captured(1);
    for (const char *package :
         {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6", "libqt6svg6", "libc6"})
        QVERIFY2(dependsLine.contains(QLatin1String(package)), qPrintable(package + (u' ' + dependsLine)));
    QVERIFY2(!dependsLine.contains(QLatin1String("qt6-translations-l10n")), qPrintable(dependsLine));
}

void PackageTest::companionReportsItsVersion()
{
    const Outcome version =
        run(QDir(m_root).filePath(QStringLiteral("usr/bin/quivel-sync")), {QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringLiteral("quivel-sync " QUIVEL_VERSION "\n"));
}

// The manual pages are written out from project()'s version when CMake configures; the changelog is kept
// as it is, and tests/version holds it to the same version.
void PackageTest::documentsNameItsVersion_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("firstLinePart");
    QTest::newRow("application's manual page")
        << "usr/share/man/man1/QuivelPR.1.gz" << QStringLiteral("\"QUIVEL PR " QUIVEL_VERSION "\"");
    QTest::newRow("companion's manual page")
        << "usr/share/man/man1/quivel-sync.1.gz" << QStringLiteral("\"QUIVEL PR " QUIVEL_VERSION "\"");
    QTest::newRow("changelog") << "usr/share/doc/quivelpr/changelog.gz"
                               << QStringLiteral("quivelpr (" QUIVEL_VERSION ") ");
}

void PackageTest::documentsNameItsVersion()
{
    QFETCH(QString, path);
    QFETCH(QString, firstLinePart);
    // gzip -dc writes the decompressed text to standard output, leaving the packaged file as it
    // is.
    const Outcome text = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), QDir(m_root).filePath(path)});
    QVERIFY2(text.exitCode == 0, qPrintable(text.err));
    // Only the text before the first newline is checked; a text with no newline counts whole.
    const QString firstLine = text.out.section(u'\n', 0, 0);
    QVERIFY2(firstLine.contains(firstLinePart), qPrintable(firstLine));
}

void PackageTest::everyLibraryIsFound_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("QuivelPR") << "usr/bin/QuivelPR";
    QTest::newRow("quivel-sync") << "usr/bin/quivel-sync";
    // The plugins the application needs on a desktop, which nothing links.
    QTest::newRow("X11 platform plugin") << QStringLiteral(QUIVEL_QT_PLUGINS_DIR "/platforms/libqxcb.so");
    QTest::newRow("SVG icon engine") << QStringLiteral(QUIVEL_QT_PLUGINS_DIR "/iconengines/libqsvgicon.so");
}

void PackageTest::everyLibraryIsFound()
{
    QFETCH(QString, program);
    // The plugin rows are absolute paths into the build machine's Qt, so they are used as given;
    // program rows are resolved inside the scratch root.
    const QString path = QDir::isAbsolutePath(program) ? program : QDir(m_root).filePath(program);
    const Outcome ldd = run(QStringLiteral("ldd"), {path});
    QVERIFY2(ldd.exitCode == 0, qPrintable(ldd.out + ldd.err));
    QVERIFY2(!ldd.out.contains(QStringLiteral("not found")), qPrintable(ldd.out));
    // The core Qt library must resolve to an absolute path, and no library may be reported as not
    // found.
    QVERIFY2(ldd.out.contains(QStringLiteral("libQt6Core.so.6 => /")), qPrintable(ldd.out));
}

void PackageTest::qtPluginsAreFound()
{
    // The installed application started as a user would, on the offscreen platform, with Qt saying
    // which plugins it loads. Its profile goes to a scratch home: it is a copy outside /usr.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME and XDG_CONFIG_HOME point into the temporary folder, so the profile the program writes
    // lands there.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // QT_DEBUG_PLUGINS makes Qt report each plugin it loads on standard error. Removing
    // QT_PLUGIN_PATH leaves Qt to find its plugins without an override from the caller's
    // environment.
    environment.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
    environment.remove(QStringLiteral("QT_PLUGIN_PATH"));
    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(QDir(m_root).filePath(QStringLiteral("usr/bin/QuivelPR")), {});
    QVERIFY2(app.waitForStarted(10000), qPrintable(app.errorString()));
    // The login window is up once the icon engine has served the window icon; give it a moment.
    QString err;
    // Polls every 250 ms for up to 20 seconds, stopping early when the SVG icon engine's load
    // message shows or the program ends.
    for (int waited = 0; waited < 20000 && !err.contains(QStringLiteral("libqsvgicon.so\" loaded library"));
         waited += 250) {
        QTest::qWait(250);
        err += QString::fromUtf8(app.readAllStandardError());
        if (app.state() == QProcess::NotRunning)
            break;
    }
    // The state is taken before the kill, which always happens, so an early exit is told apart
    // from a program stopped here.
    const bool stillRunning = app.state() == QProcess::Running;
    app.kill();
    app.waitForFinished(5000);
    err += QString::fromUtf8(app.readAllStandardError());
    QVERIFY2(stillRunning, qPrintable(QStringLiteral("the application ended at start:\n") + err));
    for (const char *plugin : {"platforms/libqoffscreen.so", "iconengines/libqsvgicon.so"})
        QVERIFY2(err.contains(QLatin1String(plugin) + QStringLiteral("\" loaded library")),
                 qPrintable(plugin + (u'\n' + err.right(3000))));
    QVERIFY2(!err.contains(QStringLiteral("Could not load")), qPrintable(err.right(3000)));
}

void PackageTest::desktopEntriesAreValid_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("menu") << "usr/share/applications/quivelpr.desktop";
    QTest::newRow("start at log-in") << "etc/xdg/autostart/quivelpr.desktop";
}

void PackageTest::desktopEntriesAreValid()
{
    QFETCH(QString, entry);
    const QString path = QDir(m_root).filePath(entry);
    // The skip is checked in each row, so both entries are reported as skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
        QSKIP("desktop-file-validate is not installed (Debian package desktop-file-utils)");
    const Outcome validate = run(QStringLiteral("desktop-file-validate"), {path});
    QCOMPARE(validate.exitCode, 0);
    // The validator must exit with 0 and print nothing at all, so warnings fail the test too.
    QVERIFY2(validate.out.isEmpty() && validate.err.isEmpty(), qPrintable(validate.out + validate.err));

    QCOMPARE(desktopValue(path, QStringLiteral("Name")), QStringLiteral("QUIVEL PR"));
    // The command is the installed program, and the icon one the package puts in the hicolor theme.
    QVERIFY(QFileInfo(QDir(m_root).filePath(QStringLiteral("usr/bin/") +
                                            desktopValue(path, QStringLiteral("Exec"))))
                .isExecutable());
    // The Icon value plus .svg must name the icon the package installs in the scalable hicolor
    // folder.
    QVERIFY(QFileInfo::exists(QDir(m_root).filePath(QStringLiteral("usr/share/icons/hicolor/scalable/apps/") +
                                                    desktopValue(path, QStringLiteral("Icon")) +
                                                    QStringLiteral(".svg"))));
    // The menu entry lives under usr/ and the autostart entry under etc/, so the path's start
    // picks the checks for each.
    if (entry.startsWith(u"usr/")) {
        QCOMPARE(desktopValue(path, QStringLiteral("Categories")), QStringLiteral("AudioVideo;Audio;"));
        QVERIFY(!desktopValue(path, QStringLiteral("Comment")).isEmpty());
    } else {
        // A conffile: it stays after the package is removed (not purged), and must not start a program
        // that is gone.
        QCOMPARE(desktopValue(path, QStringLiteral("TryExec")), desktopValue(path, QStringLiteral("Exec")));
    }
}

void PackageTest::serviceUnitVerifies()
{
    if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty())
        QSKIP("systemd-analyze is not installed (Debian package systemd)");
    // The unit as installed, its program pointed into the scratch root, since /usr/bin has none here.
    QFile unit(QDir(m_root).filePath(QStringLiteral("usr/lib/systemd/system/quivel-sync-watch.service")));
    QVERIFY(unit.open(QIODevice::ReadOnly));
    QByteArray text = unit.readAll();
    // The exact ExecStart line is required before the rewrite, so the replacement below is sure to
    // change the command.
    QVERIFY(text.contains("\nExecStart=/usr/bin/quivel-sync --config /var/lib/quivel/cfg.ini watch\n"));
    // QFile::encodeName gives the root path in the local file-name encoding. Every ExecStart that
    // points into /usr/bin/ is redirected into the scratch root.
    text.replace("ExecStart=/usr/bin/", "ExecStart=" + QFile::encodeName(m_root) + "/usr/bin/");
    const QString copy = m_scratch.filePath(QStringLiteral("quivel-sync-watch.service"));
    QFile out(copy);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(text);
    out.close();
    const Outcome verify = run(QStringLiteral("systemd-analyze"), {QStringLiteral("verify"), copy});
    QVERIFY2(verify.exitCode == 0, qPrintable(verify.out + verify.err));
    // Besides a zero exit, the verifier's error output must not mention the unit at all, so
    // warnings about it fail as well.
    QVERIFY2(!verify.err.contains(QStringLiteral("quivel-sync-watch.service")), qPrintable(verify.err));
}

QTEST_GUILESS_MAIN(PackageTest)
#include "test_package.moc"
