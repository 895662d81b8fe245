/*
 * Checks how quivel::profileIniPath picks the folder for cfg.ini and how quivel::userMayWrite
 * probes a path. Each location case builds a Scratch directory holding a program folder, a package
 * folder and a user folder that does not exist yet. It then passes ProfilePlaces whose writability
 * check answers only from a fixed list, so any mix of writable folder and existing or writable
 * cfg.ini can be set up without touching real permissions. The userMayWrite cases instead use real
 * temporary files and real permission bits.
 */
#include "ProfileLocationTest.h"

#include "account/ProfileLocation.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Where a row expects cfg.ini to end up: inside the program folder it was given, or in the user
// folder.
enum Where { BesideProgram, UserFolder };

// A program folder, a package folder and a user folder in a scratch directory; the paths listed in
// `writable` are the only ones the user may write.
struct Scratch {
    QTemporaryDir dir;
    QString program = dir.filePath(QStringLiteral("programa"));
    QString package = dir.filePath(QStringLiteral("usr/bin"));
    // The user folder is only a path here and is never created by Scratch, so profileIniPath is
    // the only thing that can make it.
    QString user = dir.filePath(QStringLiteral("home/.config/QUIVEL PR"));

    Scratch()
    {
        // Only the program and package folders exist on disk from the start.
        QDir().mkpath(program);
        QDir().mkpath(package);
    }

    quivel::ProfilePlaces places(const QString &programDir, const QStringList &writable) const
    {
        // The set is captured by value in the lambda below, so the predicate stays valid after
        // places returns.
        const QSet<QString> allowed(writable.begin(), writable.end());
        // The package-folder list has an absolute path outside the scratch directory first and the
        // scratch package folder second, so the package folder is not the list's first entry.
        return {programDir, {QStringLiteral("/nenhuma"), package}, user, [allowed](const QString &path) {
                    return allowed.contains(path);
                }};
    }
};

// Writes a one-key [Geral] section with CRLF line ends; a QVERIFY failure here records the failure
// and returns from this helper, but the calling test goes on.
void writeFile(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Geral]\r\nNome=a\r\n");
}

} // namespace

void ProfileLocationTest::choosesTheProfile_data()
{
    QTest::addColumn<bool>("installedCopy");
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<int>("iniBeside"); // 0 none, 1 read-only, 2 writable
    QTest::addColumn<int>("expected");

    // Outside a package folder, cfg.ini goes beside the program when that folder is writable, or
    // when a writable cfg.ini already sits in a read-only folder; a read-only or absent file in a
    // read-only folder sends it to the user folder.
    QTest::newRow("portable copy") << false << true << 0 << int(BesideProgram);
    QTest::newRow("portable copy with its profile") << false << true << 2 << int(BesideProgram);
    QTest::newRow("folder not writable") << false << false << 0 << int(UserFolder);
    QTest::newRow("read-only profile in a read-only folder") << false << false << 1 << int(UserFolder);
    QTest::newRow("writable profile in a read-only folder") << false << false << 2 << int(BesideProgram);
    // A copy inside a package folder always gets the user folder, even when the folder, or a
    // cfg.ini already in it, is writable.
    QTest::newRow("package folder") << true << false << 0 << int(UserFolder);
    QTest::newRow("package folder that root may write") << true << true << 0 << int(UserFolder);
    QTest::newRow("package folder holding a profile") << true << true << 2 << int(UserFolder);
}

void ProfileLocationTest::choosesTheProfile()
{
    QFETCH(bool, installedCopy);
    QFETCH(bool, folderWritable);
    QFETCH(int, iniBeside);
    QFETCH(int, expected);

    Scratch scratch;
    // An installed copy runs from the scratch package folder, which places also lists among the
    // package folders.
    const QString programDir = installedCopy ? scratch.package : scratch.program;
    const QString beside = programDir + QStringLiteral("/cfg.ini");
    QStringList writable;
    // The folder and the file are listed separately in writable, so a row can make one writable
    // and not the other.
    if (folderWritable)
        writable << programDir;
    // A value of 1 creates the file but leaves it out of writable, so it counts as read-only.
    if (iniBeside > 0)
        writeFile(beside);
    if (iniBeside == 2)
        writable << beside;

    const QString chosen = quivel::profileIniPath(scratch.places(programDir, writable));
    QCOMPARE(chosen, expected == BesideProgram ? beside : scratch.user + QStringLiteral("/cfg.ini"));
}

void ProfileLocationTest::packageFolderSeenThroughALink()
{
#ifdef Q_OS_WIN
    QSKIP("QFile::link makes shell shortcuts on Windows, and symbolic links need a privilege there");
#endif
    // /bin is a link to /usr/bin on merged systems: the same folder under another name.
#ifndef Q_OS_UNIX
    QSKIP("QFile::link makes shell shortcuts on Windows, not links a folder can be seen through");
#endif
    Scratch scratch;
    // The link is named bin, sits in the scratch directory and points at the package folder.
    const QString link = scratch.dir.filePath(QStringLiteral("bin"));
    QVERIFY(QFile::link(scratch.package, link));
    // The link is passed as the program folder and marked writable; the user folder must still be
    // chosen, so the package folder is recognised even through the link.
    const QString chosen = quivel::profileIniPath(scratch.places(link, {link}));
    QCOMPARE(chosen, scratch.user + QStringLiteral("/cfg.ini"));
}

void ProfileLocationTest::userFolderIsCreated()
{
    Scratch scratch;
    // Scratch leaves the user folder absent, so if it exists afterwards, profileIniPath made it.
    QVERIFY(!QFileInfo::exists(scratch.user));
    // With nothing writable, the choice falls to the user folder.
    quivel::profileIniPath(scratch.places(scratch.program, {}));
    QVERIFY(QFileInfo(scratch.user).isDir());
    // Nothing else is made: the file comes with the first save.
    QVERIFY(!QFileInfo::exists(scratch.user + QStringLiteral("/cfg.ini")));
    QVERIFY(!QFileInfo::exists(scratch.program + QStringLiteral("/cfg.ini")));
#ifdef Q_OS_UNIX
    // The folder of a profile that holds a password is its owner's alone.
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Masking with owner, group and other bits and expecting only owner rwx checks for mode 0700.
    QCOMPARE(QFileInfo(scratch.user).permissions() & (owner | others), owner);
#endif
}

void ProfileLocationTest::userMayWriteTriesThePath()
{
    QTemporaryDir dir;
    // On a folder it answers true and leaves the folder with no entries, hidden ones included.
    QVERIFY(quivel::userMayWrite(dir.path()));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());

    const QString ini = dir.filePath(QStringLiteral("cfg.ini"));
    QVERIFY(!quivel::userMayWrite(ini)); // not there: nothing to rewrite, and it is not created
    QVERIFY(!QFileInfo::exists(ini));
    writeFile(ini);
    // On an existing file it answers true and leaves the file's bytes as they were.
    QVERIFY(quivel::userMayWrite(ini));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[Geral]\r\nNome=a\r\n"));

    // A path where nothing exists answers false.
    QVERIFY(!quivel::userMayWrite(dir.filePath(QStringLiteral("falta"))));
}

void ProfileLocationTest::userMayWriteRefusesAReadOnlyFolder()
{
#ifdef Q_OS_WIN
    QSKIP("Windows ignores a folder's read-only attribute: files can still be created in it");
#else
    if (geteuid() == 0)
        QSKIP("root may create files in any folder");
#endif
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("programa"));
    QVERIFY(QDir().mkpath(folder));
    const QString ini = folder + QStringLiteral("/cfg.ini");
    writeFile(ini);
    // The file becomes read-only and the folder r-x for its owner; both must then be refused.
    QVERIFY(QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadUser | QFileDevice::ExeUser));
    QVERIFY(!quivel::userMayWrite(folder));
    QVERIFY(!quivel::userMayWrite(ini));
    // Write permission is given back so that QTemporaryDir can remove the folder and its file.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                              QFileDevice::WriteUser | QFileDevice::ExeUser));
}
