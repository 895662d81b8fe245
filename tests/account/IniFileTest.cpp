/*
 * Checks IniFile's reads and writes against byte-exact expectations. Data-driven rows give a
 * file's bytes before a write, a key and a value, and the bytes expected after it, or the content
 * and the value expected back from a read. Each test works in its own QTemporaryDir through
 * writeAll and readAll. Further tests cover a missing file, random binary content, a UTF-16 file,
 * a save that meets a reader holding the file open, writes that are refused and a writable file in
 * a read-only folder.
 */
#include "IniFileTest.h"

#include "TestFiles.h"
#include "account/IniFile.h"
#include "base/Failure.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

// Encodes text as UTF-16LE after a byte-order mark, writing each UTF-16 code unit low byte first.
// A character outside the basic plane comes out as its two surrogate units, because iterating a
// QString walks code units.
QByteArray utf16le(const QString &text)
{
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

} // namespace

void IniFileTest::writesLikeThePrivateProfileFunctions_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // A missing file is created holding the section header and the entry, with CRLF line endings.
    QTest::newRow("new file") << false << QByteArray() << "Nome"
                              << "Ana" << QByteArray("[Geral]\r\nNome=Ana\r\n");
    QTest::newRow("new file, empty value") << false << QByteArray() << "Nome"
                                           << "" << QByteArray("[Geral]\r\nNome=\r\n");
    // An existing empty file ends the same way as a missing one.
    QTest::newRow("empty existing file") << true << QByteArray() << "Nome"
                                         << "Ana" << QByteArray("[Geral]\r\nNome=Ana\r\n");
    // The section and the key match in any letter case, and the file's own spelling of both is
    // kept; only the value changes.
    QTest::newRow("rewritten in place, file's spelling kept")
        << true << QByteArray("[geral]\r\nNOME=x\r\nEmail=e\r\n") << "Nome"
        << "Bia" << QByteArray("[geral]\r\nNOME=Bia\r\nEmail=e\r\n");
    // The rewritten entry loses the blanks around its key and value, while the comment and the
    // other entry stay byte for byte.
    QTest::newRow("blanks around the old line dropped, nothing else touched")
        << true << QByteArray("; top\r\n[Geral]\r\n  Nome = x \r\nEmail=e\r\n") << "Nome"
        << "y" << QByteArray("; top\r\n[Geral]\r\nNome=y\r\nEmail=e\r\n");
    // Only the first matching key is rewritten; a later key of the same name in another letter
    // case keeps its value.
    QTest::newRow("first of two equal keys")
        << true << QByteArray("[Geral]\r\nNome=a\r\nnome=b\r\n") << "Nome"
        << "c" << QByteArray("[Geral]\r\nNome=c\r\nnome=b\r\n");
    // When the section appears twice, the key is added to the first copy even though the second
    // already holds it.
    QTest::newRow("first of two sections")
        << true << QByteArray("[Geral]\r\nA=1\r\n[GERAL]\r\nNome=b\r\n") << "Nome"
        << "c" << QByteArray("[Geral]\r\nA=1\r\nNome=c\r\n[GERAL]\r\nNome=b\r\n");
    // A new key goes right after the section's last entry, so the blank and comment lines before
    // the next section stay where they were.
    QTest::newRow("new key after the last entry, not after blank and comment lines")
        << true << QByteArray("[Geral]\r\nA=1\r\n; c\r\nB=2\r\n\r\n; d\r\n[Outra]\r\nX=1\r\n") << "Nome"
        << "z" << QByteArray("[Geral]\r\nA=1\r\n; c\r\nB=2\r\nNome=z\r\n\r\n; d\r\n[Outra]\r\nX=1\r\n");
    // A section with no entries gets the new key directly under its header, before the blank line.
    QTest::newRow("section without entries")
        << true << QByteArray("[Geral]\r\n\r\n[Outra]\r\nx=1\r\n") << "Nome"
        << "z" << QByteArray("[Geral]\r\nNome=z\r\n\r\n[Outra]\r\nx=1\r\n");
    // A key of the same name in another section is not a match: the key is added to the requested
    // section.
    QTest::newRow("same key in another section untouched")
        << true << QByteArray("[Outra]\r\nNome=o\r\n[Geral]\r\nX=1\r\n") << "Nome"
        << "g" << QByteArray("[Outra]\r\nNome=o\r\n[Geral]\r\nX=1\r\nNome=g\r\n");
    // A missing final line break is added before the new entry is appended.
    QTest::newRow("last entry without a line break") << true << QByteArray("[Geral]\r\nX=1") << "Nome"
                                                     << "g" << QByteArray("[Geral]\r\nX=1\r\nNome=g\r\n");
    // A missing section is appended at the end of the file, with its header and the entry.
    QTest::newRow("missing section, file ends with CRLF")
        << true << QByteArray("[Outra]\r\nx=1\r\n") << "Nome"
        << "z" << QByteArray("[Outra]\r\nx=1\r\n[Geral]\r\nNome=z\r\n");
    // The file's last line gets a line break before the appended section.
    QTest::newRow("missing section, file ends without a line break")
        << true << QByteArray("[Outra]\r\nx=1") << "Nome"
        << "z" << QByteArray("[Outra]\r\nx=1\r\n[Geral]\r\nNome=z\r\n");
    // Line endings follow the file: an LF-only file gets LF on rewritten and added lines alike.
    QTest::newRow("LF-only file keeps its line endings") << true << QByteArray("[Geral]\nA=1\n; c\n") << "A"
                                                         << "2" << QByteArray("[Geral]\nA=2\n; c\n");
    QTest::newRow("LF-only file, new key") << true << QByteArray("[Geral]\nA=1\n") << "B"
                                           << "2" << QByteArray("[Geral]\nA=1\nB=2\n");
    // Values are written in the Windows-1252 code page, one byte per character.
    QTest::newRow("Windows-1252 value") << false << QByteArray() << "Cidade"
                                        << "São João" << QByteArray("[Geral]\r\nCidade=S\xE3o Jo\xE3o\r\n");
    // A character the code page lacks is written as a question mark.
    QTest::newRow("character outside the code page") << false << QByteArray() << "Nome"
                                                     << "Łukasz" << QByteArray("[Geral]\r\nNome=?ukasz\r\n");
    // Bytes on lines the write does not touch, a NUL among them, are copied unchanged. The
    // explicit length of 34 keeps the NUL and what follows it inside the QByteArray.
    QTest::newRow("undecodable bytes on untouched lines survive")
        << true << QByteArray("; \x81\x8D\x8F\x90\x9D\xFF\r\n[Geral]\r\nX=\x81\x00z\r\nNome=a\r\n", 34)
        << "Nome"
        << "b" << QByteArray("; \x81\x8D\x8F\x90\x9D\xFF\r\n[Geral]\r\nX=\x81\x00z\r\nNome=b\r\n", 34);
    // The CR LF inside the value is written as two spaces, so the value stays on its own line and
    // adds no entry.
    QTest::newRow("a line break in a value cannot add lines")
        << false << QByteArray() << "Nome"
        << "a\r\nID=x" << QByteArray("[Geral]\r\nNome=a  ID=x\r\n");
}

// Writes the row's file, or none, sets one key in section Geral and compares the file's bytes with
// the expected ones.
void IniFileTest::writesLikeThePrivateProfileFunctions()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    if (exists)
        QVERIFY(writeAll(path, before));
    quivel::IniFile(path).writeString(QStringLiteral("Geral"), key, value);
    QCOMPARE(readAll(path), after);
}

void IniFileTest::readsLikeThePrivateProfileFunctions_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected"); // "<absent>" when the default must come back

    const QString absent = QStringLiteral("<absent>");
    QTest::newRow("plain") << QByteArray("[Geral]\r\nNome=Ana\r\n") << "Ana";
    // Blanks and tabs around the key and the value are trimmed; those inside the value stay.
    QTest::newRow("blanks and tabs trimmed")
        << QByteArray("[Geral]\r\n \tNome \t= \t Ana Maria \t\r\n") << "Ana Maria";
    // One pair of matching quotes around the trimmed value is removed, and the blanks inside the
    // quotes are kept.
    QTest::newRow("double quotes removed") << QByteArray("[Geral]\r\nNome=\" Ana \"\r\n") << " Ana ";
    QTest::newRow("single quotes removed") << QByteArray("[Geral]\r\nNome=  ' x '  \r\n") << " x ";
    // Only the outermost pair is removed, so doubled quotes leave one pair.
    QTest::newRow("only one pair removed") << QByteArray("[Geral]\r\nNome=\"\"x\"\"\r\n") << "\"x\"";
    // A double quote paired with a single one is not a pair, so both stay.
    QTest::newRow("quotes that do not match stay") << QByteArray("[Geral]\r\nNome=\"x'\r\n") << "\"x'";
    QTest::newRow("a lone quote stays") << QByteArray("[Geral]\r\nNome=\"\r\n") << "\"";
    QTest::newRow("text after the first equals sign") << QByteArray("[Geral]\r\nNome=a=b\r\n") << "a=b";
    // A semicolon after the value is part of the value; the commented-out key case shows that a
    // line beginning with one is skipped.
    QTest::newRow("no inline comments") << QByteArray("[Geral]\r\nNome=a ;b\r\n") << "a ;b";
    // An entry that is present but empty returns an empty string, not the default.
    QTest::newRow("empty value is not absent") << QByteArray("[Geral]\r\nNome=\r\n") << "";
    QTest::newRow("section and key in any letter case") << QByteArray("[ gERAL ]\r\nnOmE=x\r\n") << "x";
    QTest::newRow("first of two equal keys") << QByteArray("[Geral]\r\nNome=a\r\nNOME=b\r\n") << "a";
    // Only the first section of that name is searched, so the key in the second copy is not found.
    // Writing likewise targets the first copy.
    QTest::newRow("only the first section counts")
        << QByteArray("[Geral]\r\nX=1\r\n[Geral]\r\nNome=b\r\n") << absent;
    QTest::newRow("key of another section") << QByteArray("[Outra]\r\nNome=x\r\n") << absent;
    // Entries before any section header belong to no section.
    QTest::newRow("key before any section") << QByteArray("Nome=x\r\n[Geral]\r\n") << absent;
    QTest::newRow("commented-out key") << QByteArray("[Geral]\r\n;Nome=x\r\n") << absent;
    // Bytes are decoded as Windows-1252.
    QTest::newRow("Windows-1252") << QByteArray("[Geral]\r\nNome=Jo\xE3o \x80\r\n") << "João €";
    QTest::newRow("LF only, last line without break") << QByteArray("[Geral]\nA=1\nNome=x") << "x";
    QTest::newRow("empty file") << QByteArray() << absent;
    // Lines of NUL and other control bytes are passed over and the key line between them is still
    // found. The length of 23 keeps the NULs in the data.
    QTest::newRow("NUL bytes and a key line among them")
        << QByteArray("\x00\x01\xFF\n[Geral]\n\x00\x02\nNome=x\n\x00", 23) << "x";
}

void IniFileTest::readsLikeThePrivateProfileFunctions()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    QVERIFY(writeAll(path, content));
    QCOMPARE(quivel::IniFile(path).readString(QStringLiteral("Geral"), QStringLiteral("Nome"),
                                              QStringLiteral("<absent>")),
             expected);
}

// A file that does not exist reads as the default value.
void IniFileTest::missingFileReadsAsDefaults()
{
    QTemporaryDir dir;
    const quivel::IniFile ini(dir.filePath(QStringLiteral("none.ini")));
    QCOMPARE(ini.readString(QStringLiteral("Geral"), QStringLiteral("Nome"), QStringLiteral("d")),
             QStringLiteral("d"));
}

void IniFileTest::binaryGarbageReadsAsAbsentAndSurvivesAWrite()
{
    // A fixed seed makes the 64 KiB of random bytes the same on every run.
    QRandomGenerator random(20220725);
    QByteArray garbage(64 * 1024, Qt::Uninitialized);
    for (char &b : garbage) {
        b = char(random.bounded(256));
        if (b == '=' || b == '[')
            b = '\x01'; // so that no line can parse as a key or a section
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    QVERIFY(writeAll(path, garbage));
    const quivel::IniFile ini(path);
    QCOMPARE(ini.readString(QStringLiteral("Geral"), QStringLiteral("Nome"), QStringLiteral("d")),
             QStringLiteral("d"));

    ini.writeString(QStringLiteral("Geral"), QStringLiteral("Nome"), QStringLiteral("x"));
    const QByteArray after = readAll(path);
    // The write leaves all of the garbage in place at the front and adds the section after it,
    // where the next read finds it.
    QVERIFY(after.startsWith(garbage));
    QCOMPARE(ini.readString(QStringLiteral("Geral"), QStringLiteral("Nome")), QStringLiteral("x"));
}

void IniFileTest::utf16FileStaysUtf16()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    // A UTF-16LE file with a byte-order mark must be read in UTF-16, and every later write must
    // stay in that encoding.
    QVERIFY(writeAll(path, utf16le(QStringLiteral("[Geral]\r\nNome=Zoë\r\n; 日本\r\n"))));
    const quivel::IniFile ini(path);
    QCOMPARE(ini.readString(QStringLiteral("Geral"), QStringLiteral("Nome")), QStringLiteral("Zoë"));

    ini.writeString(QStringLiteral("Geral"), QStringLiteral("Cidade"), QStringLiteral("Łódź"));
    // The lower-case key matches the existing Nome, whose spelling is kept. Cidade, added first,
    // sits after the last entry and before the comment line.
    ini.writeString(QStringLiteral("Geral"), QStringLiteral("nome"), QStringLiteral("Ἀθηνᾶ"));
    QCOMPARE(readAll(path), utf16le(QStringLiteral("[Geral]\r\nNome=Ἀθηνᾶ\r\nCidade=Łódź\r\n; 日本\r\n")));
    QCOMPARE(ini.readString(QStringLiteral("Geral"), QStringLiteral("Cidade")), QStringLiteral("Łódź"));
}

// The other program reads cfg.ini at each of its ticks. On Windows a file open for reading cannot be
// replaced, so a save that falls in that moment waits for the read to end instead of failing.
void IniFileTest::saveWaitsForTheOtherProgramsRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    QVERIFY(writeAll(path, "[Geral]\r\nPasta=A\r\n"));
    QFile reader(path);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    // The atomic flag lets the reader thread wait until the save is about to begin.
    std::atomic<bool> saving = false;
    std::thread readerEnds([&] {
        // Closed only once the save has begun, so that the save meets the open file.
        while (!saving)
            std::this_thread::yield();
        // The file stays open about 300 ms into the save, so the save has to wait that long rather
        // than fail at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        reader.close();
    });
    saving = true;
    try {
        quivel::IniFile(path).writeString(QStringLiteral("Geral"), QStringLiteral("Pasta"),
                                          QStringLiteral("B"));
    } catch (const quivel::Failure &failure) {
        // Joins before QFAIL returns from the test, because destroying a joinable std::thread
        // calls std::terminate.
        readerEnds.join();
        QFAIL(qPrintable(failure.message()));
    }
    readerEnds.join();
    QCOMPARE(readAll(path), QByteArray("[Geral]\r\nPasta=B\r\n"));
}

void IniFileTest::refusedWritesName_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<int>(
        "setup"); // 0 nothing, 1 read-only cfg.ini, 2 "dir" is a regular file, 3 path is a folder

    QTest::newRow("read-only file") << "cfg.ini" << 1;
    QTest::newRow("missing folder") << "missing/cfg.ini" << 0;
    QTest::newRow("parent is a regular file") << "dir/cfg.ini" << 2;
    QTest::newRow("path is a folder") << "cfg.ini" << 3;
}

void IniFileTest::refusedWritesName()
{
    QFETCH(QString, relativePath);
    QFETCH(int, setup);

    QTemporaryDir dir;
    const QString path = dir.filePath(relativePath);
    const QByteArray before("[Geral]\r\nNome=a\r\n");
    if (setup == 1) {
        QVERIFY(writeAll(path, before));
        // The owner and the group may only read. The check at the end confirms that the refused
        // write left the bytes as they were.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    } else if (setup == 2) {
        // A plain file named dir stands where the path needs a folder.
        QVERIFY(writeAll(dir.filePath(QStringLiteral("dir")), "plain file"));
    } else if (setup == 3) {
        // A folder named cfg.ini stands where the file should be.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("cfg.ini")));
    }

    try {
        quivel::IniFile(path).writeString(QStringLiteral("Geral"), QStringLiteral("Nome"),
                                          QStringLiteral("b"));
        QFAIL("the write was not refused");
    } catch (const quivel::Failure &failure) {
        // Every refusal gives the same message, which names the full path.
        QCOMPARE(failure.message(), QStringLiteral("Unable to write to ") + path);
    }
    if (setup == 1)
        QCOMPARE(readAll(path), before);
}

void IniFileTest::writableFileInAFolderThatIsNot()
{
#ifdef Q_OS_WIN
    QSKIP("a folder's read-only attribute does not keep files from being created in it on Windows");
#else
    // Root ignores the folder's permissions, so the folder would not restrict anything.
    if (geteuid() == 0)
        QSKIP("root may create files in any folder");
#endif
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("etc"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("etc")));
    const QString path = folder + QStringLiteral("/cfg.ini");
    QVERIFY(writeAll(path, "; kept\r\n[Geral]\r\nNome=a\r\n"));
    // The folder can be listed and entered, but no new file can be created in it. Both writes must
    // still succeed on cfg.ini itself.
    const QFileDevice::Permissions readAndEnter =
        QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::ExeUser;
    QVERIFY(QFile::setPermissions(folder, readAndEnter));

    // Only cfg.ini is the user's, as for a profile under /etc or in a program folder.
    QString failure;
    try {
        const quivel::IniFile ini(path);
        ini.writeString(QStringLiteral("Geral"), QStringLiteral("Nome"), QStringLiteral("b"));
        ini.writeString(QStringLiteral("Geral"), QStringLiteral("Email"), QStringLiteral("e@x"));
    } catch (const quivel::Failure &error) {
        failure = error.message();
    }
    // The file is read before write permission goes back to the folder so that QTemporaryDir can
    // remove it. The checks come after, so a failing check cannot leave the folder undeletable.
    const QByteArray after = readAll(path);
    QFile::setPermissions(folder, readAndEnter | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    QCOMPARE(failure, QString());
    QCOMPARE(after, QByteArray("; kept\r\n[Geral]\r\nNome=b\r\nEmail=e@x\r\n"));
}
