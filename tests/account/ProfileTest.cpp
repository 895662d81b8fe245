/*
 * Exercises TUsuario, the profile stored in a cfg.ini file. Loading replaces every field, using
 * defaults for absent keys. Saving writes the eight [Geral] keys in a fixed order and keeps every
 * other line; for keys the file already holds, it rewrites only fields changed on that object
 * since it last read the file, so two programs sharing one cfg.ini do not undo each other's saves.
 * The password is stored under ID, scrambled byte by byte with a rotating key that the local
 * scrambled helper recomputes to build expected bytes. A value the file's encoding cannot carry
 * stops the whole save before anything is written, or becomes '?' for names that came from the
 * service; optional keys (ManterAnterior, proxy, LimiteKbps) are written only when set to
 * something the file does not already say.
 */
#include "ProfileTest.h"

#include "FullDisk.h"
#include "TestFiles.h"
#include "account/U_Usuario.h"
#include "base/Failure.h"
#include "net/Session.h"
#include "net/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {

// Key for the ID and ProxySenha values; scrambled indexes it by the 1-based position modulo 61, so
// position 1 uses its second byte and position 61 wraps round to its first.
const QByteArray scramblingKey = "!*73q8Wer5t06%&*2914zX3cV7bNmLkJhG8fD-s2ApOiUyT+rE51=9w!?()~Q";

// The scrambled byte of a password byte at 1-based position: the complement of the key byte, XOR-ed.
unsigned char scrambled(qsizetype position, unsigned char byte)
{
    // 0xFF minus the key byte is that byte's bitwise complement, and XOR undoes itself, so running
    // a scrambled byte through this at the same position gives back the plain byte;
    // passwordsTheFileCannotCarry relies on that to find a character that scrambles to a chosen
    // byte.
    return static_cast<unsigned char>(0xFF - static_cast<unsigned char>(scramblingKey[position % 61])) ^ byte;
}

// The bytes after "ID=" on the ID line of a file written by the profile.
QByteArray idBytes(const QByteArray &file)
{
    // The leading CRLF makes this match only a line whose key is exactly ID, not a longer key that
    // ends in ID=.
    const qsizetype start = file.indexOf("\r\nID=");
    if (start < 0)
        return "<no ID line>";
    // Skips the five bytes CR, LF, I, D and '=' so that from is the first byte of the value.
    const qsizetype from = start + 5;
    return file.mid(from, file.indexOf("\r\n", from) - from);
}

TUsuario loaded(const QString &path)
{
    // The result of carregarPerfil is ignored; for a new object on a missing file this gives the
    // empty profile.
    TUsuario profile(path);
    profile.carregarPerfil();
    return profile;
}

QByteArray utf16le(const QString &text)
{
    // Starts with the little-endian byte order mark FF FE, then writes each UTF-16 code unit low
    // byte first; for the text A that gives FF FE 41 00, and a character beyond 16 bits is written
    // as its two surrogate code units.
    QByteArray out("\xFF\xFE", 2);
    for (const QChar c : text)
        out += char(c.unicode() & 0xFF) + QByteArray(1, char(c.unicode() >> 8));
    return out;
}

// The profile's field that cfg.ini keeps under key.
void setField(TUsuario &profile, const QString &key, const QString &value)
{
    // Lets a data row name a field by its cfg.ini key; ID is the password field.
    const QHash<QString, void (TUsuario::*)(const QString &)> setters{
        {QStringLiteral("Nome"), &TUsuario::setNome},
        {QStringLiteral("Sobrenome"), &TUsuario::setSobrenome},
        {QStringLiteral("Email"), &TUsuario::setEmail},
        {QStringLiteral("Cidade"), &TUsuario::setCidade},
        {QStringLiteral("Data"), &TUsuario::setUltimaData},
        {QStringLiteral("Hora"), &TUsuario::setHora},
        {QStringLiteral("Pasta"), &TUsuario::setPasta},
        {QStringLiteral("ID"), &TUsuario::setSenha},
    };
    (profile.*setters.value(key))(value);
}

QString field(const TUsuario &profile, const QString &key)
{
    // The read-side twin of setField, with the same key-to-field mapping.
    const QHash<QString, QString (TUsuario::*)() const> getters{
        {QStringLiteral("Nome"), &TUsuario::Nome},       {QStringLiteral("Sobrenome"), &TUsuario::Sobrenome},
        {QStringLiteral("Email"), &TUsuario::Email},     {QStringLiteral("Cidade"), &TUsuario::Cidade},
        {QStringLiteral("Data"), &TUsuario::UltimaData}, {QStringLiteral("Hora"), &TUsuario::Hora},
        {QStringLiteral("Pasta"), &TUsuario::Pasta},     {QStringLiteral("ID"), &TUsuario::Senha},
    };
    return (profile.*getters.value(key))();
}

// A text outside Windows-1252 for each key. What the user gives is refused, naming the value and the
// characters the file cannot carry; the service's names are kept with "?" for those characters.
void addTextsOutsideCp1252()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("failure"); // empty: saved as keptAs
    QTest::addColumn<QString>("keptAs");

    // %1 takes the characters the file cannot hold; each refused row's message is the field's own
    // wording, then the value, then this text.
    const QString why =
        QStringLiteral(" cannot be saved in cfg.ini: it holds characters outside Windows-1252 (%1).");
    // A service name loses each character outside Windows-1252 to one '?': five Cyrillic letters
    // give five question marks.
    QTest::newRow("Nome, from the service") << "Nome"
                                            << "Ольга" << QString() << "?????";
    QTest::newRow("Sobrenome, from the service") << "Sobrenome"
                                                 << "Wałęsa" << QString() << "Wa??sa";
    QTest::newRow("Cidade, from the service: ó is Windows-1252, Ł and ź are not")
        << "Cidade"
        << "Łódź" << QString() << "?ód?";
    QTest::newRow("Email") << "Email"
                           << "ana@例え.jp"
                           << "The e-mail ana@例え.jp" + why.arg("例え") << QString();
    // The note character is a surrogate pair in QString; the message lists it once, though the
    // value holds it twice, so each offending character is named once and whole.
    QTest::newRow("Email: a character beyond 16 bits, twice")
        << "Email"
        << "rádio🎵🎵@x"
        << "The e-mail rádio🎵🎵@x" + why.arg("🎵") << QString();
    QTest::newRow("Data") << "Data"
                          << "٢٥/07/2022 20:07:05"
                          << "The time of the last synchronisation ٢٥/07/2022 20:07:05" + why.arg("٢٥")
                          << QString();
    QTest::newRow("Hora") << "Hora"
                          << "06:30 ص"
                          << "The daily time 06:30 ص" + why.arg("ص") << QString();
    // The folder appears in the message with native separators, so its slashes become backslashes
    // on Windows.
    QTest::newRow("Pasta") << "Pasta"
                           << "/home/x/радио"
                           << "The folder " + QDir::toNativeSeparators("/home/x/радио") + why.arg("радио")
                           << QString();
}

} // namespace

void ProfileTest::aNewProfileIsEmptyAndTouchesNoFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    const TUsuario profile(path);
    QCOMPARE(profile.enderecoIni(), path);
    // Every getter of a freshly built profile returns empty text, and the path it was given is
    // kept as enderecoIni.
    QVERIFY(profile.Nome().isEmpty() && profile.Sobrenome().isEmpty() && profile.Email().isEmpty() &&
            profile.Cidade().isEmpty() && profile.Senha().isEmpty() && profile.UltimaData().isEmpty() &&
            profile.Hora().isEmpty() && profile.Pasta().isEmpty());
    QVERIFY(!QFile::exists(path)); // constructing neither reads nor writes
}

void ProfileTest::loadFillsEveryFieldWithDefaults_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("nome");

    // An absent Data key loads as the full default stamp, while an empty or blank one loads as the
    // date alone; the other keys of the section still load.
    QTest::newRow("no Data key") << QByteArray("[Geral]\r\nNome=Ana\r\n") << "01/01/2000 00:00:00"
                                 << "Ana";
    QTest::newRow("empty Data") << QByteArray("[Geral]\r\nData=\r\n") << "01/01/2000"
                                << "";
    QTest::newRow("blank Data") << QByteArray("[Geral]\r\nData=   \r\n") << "01/01/2000"
                                << "";
    QTest::newRow("stamp") << QByteArray("[Geral]\r\nData=25/07/2022 20:07:05\r\n") << "25/07/2022 20:07:05"
                           << "";
    // Keys outside [Geral] are not read, so a Nome in another section leaves the field empty and
    // Data gets its absent-key default.
    QTest::newRow("no section") << QByteArray("[Outra]\r\nNome=x\r\n") << "01/01/2000 00:00:00"
                                << "";
}

void ProfileTest::loadFillsEveryFieldWithDefaults()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, data);
    QFETCH(QString, nome);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    QVERIFY(writeAll(path, file));
    TUsuario profile(path);
    profile.setSobrenome(QStringLiteral("stale"));
    profile.setSenha(QStringLiteral("stale"));
    QVERIFY(profile.carregarPerfil());
    QCOMPARE(profile.UltimaData(), data);
    QCOMPARE(profile.Nome(), nome);
    QCOMPARE(profile.Sobrenome(), QString()); // every key replaces the field, absent ones with empty text
    QCOMPARE(profile.Senha(), QString());
}

void ProfileTest::loadWithoutFileChangesNothing()
{
    QTemporaryDir dir;
    TUsuario profile(dir.filePath(QStringLiteral("cfg.ini")));
    profile.setNome(QStringLiteral("kept"));
    // With no file, carregarPerfil returns false and leaves the fields as they were.
    QVERIFY(!profile.carregarPerfil());
    QCOMPARE(profile.Nome(), QStringLiteral("kept"));
}

void ProfileTest::saveWritesTheEightKeysInOrder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    TUsuario profile(path);
    profile.setNome(QStringLiteral("Ana"));
    profile.setSobrenome(QStringLiteral("Souza"));
    profile.setEmail(QStringLiteral("ana@radio.com.br"));
    profile.setCidade(QStringLiteral("São Paulo"));
    profile.setUltimaData(QStringLiteral("25/07/2022 20:07:05"));
    profile.setHora(QStringLiteral("08:00:00"));
    profile.setPasta(QStringLiteral("C:\\Rádio"));
    profile.setSenha(QStringLiteral("abc"));
    // The expected bytes put the keys in the order Nome, Sobrenome, Email, Cidade, Data, Hora,
    // Pasta, ID, with CRLF line ends and Windows-1252 text (ã is E3, á is E1); the literal is
    // split after \xE1 because a hex escape would otherwise take in the d of dio as another hex
    // digit.
    profile.SalvarArquivoIni();

    // "abc" scrambles with the key's second, third and fourth characters: '*', '7', '3'.
    QCOMPARE(readAll(path), QByteArray("[Geral]\r\nNome=Ana\r\nSobrenome=Souza\r\nEmail=ana@radio.com.br\r\n"
                                       "Cidade=S\xE3o Paulo\r\nData=25/07/2022 20:07:05\r\nHora=08:00:00\r\n"
                                       "Pasta=C:\\R\xE1"
                                       "dio\r\nID=\xB4\xAA\xAF\r\n"));
}

void ProfileTest::saveKeepsEverythingElse()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    // The starting file opens with a comment line, spells Email in capitals, holds an unknown key,
    // and has a second section with a key named like one of the eight.
    QVERIFY(writeAll(
        path, "; installed by hand\r\n[Geral]\r\nEMAIL=old@x\r\nExtra=1\r\n\r\n[Outra]\r\nNome=o\r\n"));
    TUsuario profile(path);
    profile.setEmail(QStringLiteral("new@x"));
    // Only Email is set, yet the expected file shows the existing line rewritten under its own
    // spelling, the seven missing keys added in order after the last line of [Geral] and before
    // its blank line, and the comment, Extra and [Outra] left untouched.
    profile.SalvarArquivoIni();
    QCOMPARE(readAll(path), QByteArray("; installed by hand\r\n[Geral]\r\nEMAIL=new@x\r\nExtra=1\r\nNome=\r\n"
                                       "Sobrenome=\r\nCidade=\r\nData=\r\nHora=\r\nPasta=\r\nID=\r\n\r\n"
                                       "[Outra]\r\nNome=o\r\n"));
}

void ProfileTest::newFileIsTheOwnersAlone()
{
#ifndef Q_OS_UNIX
    QSKIP("Windows files have no permission bits of this kind");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    TUsuario profile(path);
    profile.setSenha(QStringLiteral("segredo"));
    profile.SalvarArquivoIni();
    // QFile reports the owner's bits twice (as owner and as user): only the owner's count here.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // A newly created file holding a password has no group or other bits at all, while its owner
    // can still write it.
    QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
    QVERIFY(QFile::permissions(path) & QFileDevice::WriteOwner);
#endif
}

void ProfileTest::savingAPasswordClosesFileAndFolder_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("password"); // set before the save; empty: what the file holds stays
    QTest::addColumn<bool>("closed");      // the file is the owner's alone and the folder closed to others

    // savedId is abc scrambled from position 1, so the second row's file already holds a password
    // before the save.
    QByteArray savedId;
    for (qsizetype i = 0; i < 3; ++i)
        savedId += char(scrambled(i + 1, "abc"[i]));
    // The rows cover a password set now, a password already in the file while only Hora changes,
    // and an empty ID, where the permissions set below must stay as they are.
    QTest::newRow("a password saved now") << QByteArray("[Geral]\r\nHora=08:00:00\r\n") << "segredo" << true;
    QTest::newRow("a password saved before, another key now")
        << "[Geral]\r\nHora=08:00:00\r\nID=" + savedId + "\r\n"
        << "" << true;
    QTest::newRow("no password") << QByteArray("[Geral]\r\nHora=08:00:00\r\nID=\r\n") << "" << false;
}

void ProfileTest::savingAPasswordClosesFileAndFolder()
{
#ifndef Q_OS_UNIX
    QSKIP("On Windows the folder's access list applies");
#else
    QFETCH(QByteArray, before);
    QFETCH(QString, password);
    QFETCH(bool, closed);

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("perfil"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/cfg.ini");
    QVERIFY(writeAll(path, before));
    using P = QFileDevice;
    // fileOpen is mode 0644 and folderOpen is 0777, open enough that any tightening done by the
    // save shows.
    const auto fileOpen = P::ReadOwner | P::WriteOwner | P::ReadGroup | P::ReadOther;
    const auto folderOpen =
        fileOpen | P::ExeOwner | P::WriteGroup | P::ExeGroup | P::WriteOther | P::ExeOther;
    QVERIFY(QFile::setPermissions(path, fileOpen));
    QVERIFY(QFile::setPermissions(folder, folderOpen));

    // The file is loaded first, so the save rewrites an existing file instead of creating one.
    TUsuario profile = loaded(path);
    if (!password.isEmpty())
        profile.setSenha(password);
    // Hora changes in every row, so each row makes a real save even when the password is left
    // alone.
    profile.setHora(QStringLiteral("09:00:00"));
    profile.SalvarArquivoIni();
    QVERIFY(readAll(path).contains("\r\nHora=09:00:00\r\n"));

    // QFile reports the owner's bits twice (as owner and as user): only the owner's, group's and others'
    // count.
    const auto modeBits = P::ReadOwner | P::WriteOwner | P::ExeOwner | P::ReadGroup | P::WriteGroup |
                          P::ExeGroup | P::ReadOther | P::WriteOther | P::ExeOther;
    // Closed means the file at 0600 and the folder at 0750; otherwise both keep the modes set
    // above.
    QCOMPARE(QFile::permissions(path) & modeBits, closed ? P::ReadOwner | P::WriteOwner : fileOpen);
    // The group keeps reading the folder: the monitoring user reads the run records beside cfg.ini.
    QCOMPARE(QFile::permissions(folder) & modeBits,
             closed ? P::ReadOwner | P::WriteOwner | P::ExeOwner | P::ReadGroup | P::ExeGroup : folderOpen);
#endif
}

void ProfileTest::scramblingWrapsTheKey()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    TUsuario profile(path);
    // Sixty-two bytes is one past the 61 positions the key cycles through: id[i] is scrambled at
    // position i+1 with key byte (i+1) % 61, so id[59], id[60] and id[61] use key bytes 60, 0 and
    // 1.
    const QString password(62, u'a');
    profile.setSenha(password);
    profile.SalvarArquivoIni();
    const QByteArray id = idBytes(readAll(path));
    // The stored value is exactly one byte per password byte, with no quotes around it.
    QCOMPARE(id.size(), 62);
    QCOMPARE(quint8(id[0]), quint8((0xFF - '*') ^ 'a'));  // first with K[1]
    QCOMPARE(quint8(id[59]), quint8((0xFF - 'Q') ^ 'a')); // 60th with K[60]
    QCOMPARE(quint8(id[60]), quint8((0xFF - '!') ^ 'a')); // 61st with K[0]
    QCOMPARE(quint8(id[61]), quint8((0xFF - '*') ^ 'a')); // 62nd with K[1] again
    QCOMPARE(loaded(path).Senha(), password);
}

void ProfileTest::saveAndLoadGiveBackEveryField()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    QString everyPrintable;
    // Every printable ASCII character, 0x20 to 0x7E, ninety-five in all, becomes the password.
    for (char c = 0x20; c < 0x7F; ++c)
        everyPrintable += QLatin1Char(c);
    // Some printable characters scramble to the bytes Windows-1252 leaves undefined (0x81, 0x8D, ...).
    QByteArray expectedId;
    // The position is i+1 because scrambling positions are 1-based.
    for (qsizetype i = 0; i < everyPrintable.size(); ++i)
        expectedId += char(scrambled(i + 1, everyPrintable.at(i).toLatin1()));

    TUsuario profile(path);
    profile.setNome(QStringLiteral("José"));
    profile.setSobrenome(QStringLiteral("d'Ávila"));
    profile.setEmail(QStringLiteral("jose+radio@x.com"));
    profile.setCidade(QStringLiteral("Florianópolis"));
    profile.setUltimaData(QStringLiteral("25/07/2022 20:07:05"));
    profile.setHora(QStringLiteral("23:59:00"));
    profile.setPasta(QStringLiteral("/srv/rádio/áudios"));
    profile.setSenha(everyPrintable);
    profile.SalvarArquivoIni();
    // The file holds the scrambled bytes exactly as computed, whichever byte values they take.
    QCOMPARE(idBytes(readAll(path)), expectedId);

    // The other fields' accented letters and apostrophe all exist in Windows-1252, so each field
    // reads back exactly as set.
    const TUsuario back = loaded(path);
    QCOMPARE(back.Nome(), profile.Nome());
    QCOMPARE(back.Sobrenome(), profile.Sobrenome());
    QCOMPARE(back.Email(), profile.Email());
    QCOMPARE(back.Cidade(), profile.Cidade());
    QCOMPARE(back.UltimaData(), profile.UltimaData());
    QCOMPARE(back.Hora(), profile.Hora());
    QCOMPARE(back.Pasta(), profile.Pasta());
    QCOMPARE(back.Senha(), everyPrintable);
}

void ProfileTest::valuesThatWouldNotReadBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("readBack");

    // A value with leading or trailing blanks, or one enclosed in quotes, is written inside double
    // quotes, and reading strips only those added quotes.
    QTest::newRow("leading and trailing blanks quoted") << " x " << QByteArray("Nome=\" x \"") << " x ";
    QTest::newRow("enclosing quotes quoted again") << "'x'" << QByteArray("Nome=\"'x'\"") << "'x'";
    // A line break cannot stay on the key's line and is written as a space, so this value reads
    // back changed.
    QTest::newRow("line break kept on one line") << "a\nb" << QByteArray("Nome=a b") << "a b";
    QTest::newRow("empty value") << "" << QByteArray("Nome=") << "";
}

void ProfileTest::valuesThatWouldNotReadBack()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, line);
    QFETCH(QString, readBack);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    TUsuario profile(path);
    profile.setNome(value);
    profile.SalvarArquivoIni();
    const QByteArray file = readAll(path);
    // QVERIFY2 prints the whole file when the expected line is missing.
    QVERIFY2(file.contains("\r\n" + line + "\r\n"), file.constData());
    QCOMPARE(file.count("\r\n"), 9); // one section and eight keys, whatever the values
    QCOMPARE(loaded(path).Nome(), readBack);
    // Data was never set, so it is written empty and loads as the date-only default, as for an
    // empty Data key when loading.
    QCOMPARE(loaded(path).UltimaData(), QStringLiteral("01/01/2000"));
}

void ProfileTest::passwordsTheFileCannotCarry_data()
{
    QTest::addColumn<int>("target");   // the scrambled byte the accented character must give
    QTest::addColumn<int>("where");    // 0 first, 1 middle, 2 last
    QTest::addColumn<bool>("carried"); // false: the save is refused

    // Line feed, carriage return and NUL would cut the ID line, so they are refused wherever they
    // fall; blanks, a tab or quotes at either end are carried, because the scrambled value is then
    // written inside double quotes.
    QTest::newRow("line feed") << 0x0A << 1 << false;
    QTest::newRow("carriage return") << 0x0D << 1 << false;
    QTest::newRow("NUL") << 0x00 << 1 << false;
    QTest::newRow("NUL at the end") << 0x00 << 2 << false;
    QTest::newRow("leading blank") << 0x20 << 0 << true;
    QTest::newRow("trailing tab") << 0x09 << 2 << true;
    QTest::newRow("leading double quote") << int('"') << 0 << true;
    QTest::newRow("trailing single quote") << int('\'') << 2 << true;
}

void ProfileTest::passwordsTheFileCannotCarry()
{
    QFETCH(int, target);
    QFETCH(int, where);
    QFETCH(bool, carried);

    // Look for an accented Latin-1 letter that scrambles to the target byte at some position.
    QString password;
    // Tries prefix lengths 0 to 60, one for each key position; the character at position prefix+1
    // is the target byte scrambled there, because scrambling that character again gives the
    // target.
    for (int prefix = 0; prefix < 61 && password.isEmpty(); ++prefix) {
        // A byte that must come first allows no prefix, so only position 1 is tried.
        if (where == 0 && prefix > 0)
            break;
        const int accented = scrambled(prefix + 1, quint8(target));
        // Only results from 0xC0 up are used; these code points are encoded in Windows-1252 as the
        // same single byte, so the scrambled byte is the one computed.
        if (accented < 0xC0)
            continue;
        // The prefix is k repeated, and zz follows unless the target byte must be the last one.
        password = QString(prefix, u'k') + QChar(accented) + (where == 2 ? QString() : QStringLiteral("zz"));
    }
    QVERIFY2(!password.isEmpty(), "no accented letter gives this byte");
    // The expected value is scrambled from the password's Windows-1252 bytes, the encoding the
    // password is scrambled in.
    const QByteArray scrambledBytes = [&] {
        QByteArray out;
        const QByteArray plain = quivel::text::toCp1252(password);
        for (qsizetype i = 0; i < plain.size(); ++i)
            out += char(scrambled(i + 1, quint8(plain[i])));
        return out;
    }();
    // Confirms that the target byte really appears in the scrambled password.
    QVERIFY(scrambledBytes.contains(char(target)));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    TUsuario profile(path);
    profile.setSenha(password);
    // Nome changes in the same save: a refusal must drop this change too, and a carried password
    // must leave Nome readable.
    profile.setNome(QStringLiteral("after"));
    if (!carried) {
        // Stored, it would read back as another password and every later sign-in would be refused.
        try {
            profile.SalvarArquivoIni();
            QFAIL("a password the file cannot carry was saved");
        } catch (const quivel::Failure &failure) {
            QCOMPARE(
                failure.message(),
                QStringLiteral("The password cannot be saved in cfg.ini: scrambled as the file keeps it, "
                               "it gives a line break or NUL, which would cut its line. Choose another "
                               "password."));
        }
        QVERIFY(!QFile::exists(path)); // not even the keys beside it
        return;
    }
    profile.SalvarArquivoIni();
    const QByteArray file = readAll(path);
    // Nine line breaks, one for the section and one for each of the eight keys, show that no
    // scrambled byte split a line.
    QCOMPARE(file.count("\r\n"), 9);
    QCOMPARE(idBytes(file), '"' + scrambledBytes + '"');
    const TUsuario back = loaded(path);
    QCOMPARE(back.Senha(), password);
    QCOMPARE(back.Nome(), QStringLiteral("after"));
}

void ProfileTest::valuesOutsideCp1252_data()
{
    // The same rows as the UTF-16 case, plus a password row whose message names no characters.
    addTextsOutsideCp1252();
    // The password is never shown, not even its characters.
    QTest::newRow("ID")
        << "ID"
        << "pa🎵ss€Ж"
        << "The password cannot be saved in cfg.ini: it holds characters outside Windows-1252." << QString();
}

void ProfileTest::valuesOutsideCp1252()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, failure);
    QFETCH(QString, keptAs);

    // A row with no failure is a service name: it is saved to a new file and must read back with
    // '?' in place of each character the file cannot hold.
    if (failure.isEmpty()) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cfg.ini"));
        TUsuario profile(path);
        setField(profile, key, value);
        profile.SalvarArquivoIni();
        QCOMPARE(field(loaded(path), key), keptAs);
        return;
    }

    const QString text = QStringLiteral("[Geral]\r\nNome=before\r\nHora=08:00:00\r\n");
    // The text is ASCII, so its Latin-1 bytes make a file that is plain Windows-1252.
    QList<QByteArray> files{text.toLatin1()};
    // The password is scrambled in Windows-1252 whatever the file's encoding: a UTF-16 file cannot carry
    // it either.
    if (key == u"ID")
        files.append(utf16le(text));
    // Each starting file gets a fresh directory and a fresh load, so each encoding is checked on
    // its own.
    for (const QByteArray &before : files) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cfg.ini"));
        QVERIFY(writeAll(path, before));
        TUsuario profile = loaded(path);
        // A value the file can carry, changed in the same save, is not written either.
        setField(profile, key == u"Nome" ? QStringLiteral("Cidade") : QStringLiteral("Nome"),
                 QStringLiteral("after"));
        setField(profile, key, value);
        try {
            profile.SalvarArquivoIni();
            QFAIL("a value the file cannot carry was saved");
        } catch (const quivel::Failure &refusal) {
            QCOMPARE(refusal.message(), failure);
        }
        // A byte-for-byte match with the starting file shows the refused save wrote nothing.
        QCOMPARE(readAll(path), before);
    }
}

void ProfileTest::utf16FileCarriesEveryText_data()
{
    addTextsOutsideCp1252();
}

void ProfileTest::utf16FileCarriesEveryText()
{
    QFETCH(QString, key);
    QFETCH(QString, value);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    // A file that starts with the UTF-16 LE mark is read and rewritten as UTF-16, so it can keep
    // text outside Windows-1252.
    QVERIFY(writeAll(path, utf16le(QStringLiteral("[Geral]\r\nNome=before\r\n"))));
    TUsuario profile = loaded(path);
    setField(profile, key, value);
    profile.SalvarArquivoIni();
    const QByteArray file = readAll(path);
    QVERIFY(file.startsWith("\xFF\xFE"));
    // mid(2) drops the byte order mark that utf16le puts first, leaving just the encoded line to
    // search for.
    QVERIFY(
        file.contains(utf16le(QStringLiteral("\r\n") + key + u'=' + value + QStringLiteral("\r\n")).mid(2)));
    // Even the service names read back whole here, where a Windows-1252 file would give '?'.
    QCOMPARE(field(loaded(path), key), value);
}

void ProfileTest::emptyPasswordWritesEmptyId()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    TUsuario profile(path);
    // A profile that never had a password writes ID with nothing after the '='.
    profile.SalvarArquivoIni();
    QCOMPARE(idBytes(readAll(path)), QByteArray());
    QCOMPARE(loaded(path).Senha(), QString());
}

void ProfileTest::saveFailureNamesTheFile()
{
    QTemporaryDir dir;
    // The parent folder does not exist, so the file cannot be created there.
    const QString path = dir.filePath(QStringLiteral("gone/cfg.ini"));
    TUsuario profile(path);
    profile.setNome(QStringLiteral("Ana"));
    try {
        profile.SalvarArquivoIni();
        QFAIL("saving into a missing folder succeeded");
    } catch (const quivel::Failure &failure) {
        QCOMPARE(failure.message(), QStringLiteral("Unable to write to ") + path);
    }
    // After the failed save, the object still holds the value that was set.
    QCOMPARE(profile.Nome(), QStringLiteral("Ana"));
}

void ProfileTest::saveReplacesTheFileOnce()
{
#ifdef Q_OS_LINUX
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    QVERIFY(writeAll(path, "[Geral]\r\nNome=Velho\r\n"));
    // Every replacement of cfg.ini is a new file renamed or written under its name; inotify counts them.
    const int watch = inotify_init1(IN_NONBLOCK);
    QVERIFY(watch >= 0);
    // Watching the directory catches both ways the name can change: a file renamed onto cfg.ini
    // shows as IN_MOVED_TO, and a file written in place shows as IN_CLOSE_WRITE; events for files
    // under any other name are not counted.
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(),
                              IN_MOVED_TO | IN_CLOSE_WRITE) >= 0);
    TUsuario profile(path);
    profile.setNome(QStringLiteral("Ana"));
    profile.setEmail(QStringLiteral("ana@radio.example"));
    profile.setSenha(QStringLiteral("segredo"));
    profile.setPasta(dir.path());
    profile.SalvarArquivoIni();

    int replacements = 0;
    // The buffer is aligned for inotify_event, so the records can be read from it where they lie.
    alignas(inotify_event) char buffer[8192];
    // read returns -1 once nothing is queued, which ends the loop.
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char *at = buffer; at < buffer + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            // The name is padded with NULs up to len bytes, so QByteArray stops at the first NUL
            // and holds just the name; an event that carries no name has len 0.
            const QByteArray name = event->len ? QByteArray(event->name) : QByteArray();
            if (name == "cfg.ini")
                ++replacements;
            // Each record is the fixed header followed by len bytes of name.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    // A crash can never leave some keys written and others not.
    QCOMPARE(replacements, 1);
    // Nome and the password, the first and last of the eight keys, both come from that single
    // replacement.
    QCOMPARE(loaded(path).Nome(), QStringLiteral("Ana"));
    QCOMPARE(loaded(path).Senha(), QStringLiteral("segredo"));
#else
    QSKIP("counts the replacements with inotify, which only Linux has");
#endif
}

void ProfileTest::saveOnAFullDiskKeepsTheFile()
{
    FullDisk disk;
    if (!disk.mounted())
        QSKIP(disk.skipReason());
    const QString path = disk.filePath(QStringLiteral("cfg.ini"));
    TUsuario profile(path);
    profile.setNome(QStringLiteral("Ana"));
    profile.setEmail(QStringLiteral("ana@radio.example"));
    profile.setSenha(QStringLiteral("segredo"));
    profile.setUltimaData(QStringLiteral("05/03/2024 07:00:00"));
    profile.setHora(QStringLiteral("08:00:00"));
    profile.setPasta(QStringLiteral("/srv/audio"));
    profile.SalvarArquivoIni();
    const QByteArray before = readAll(path);
    // The first save succeeded on this disk; once it is filled, a save that changes only the stamp
    // must fail with the file's path and leave the earlier bytes in place.
    QVERIFY(disk.fill());

    profile.setUltimaData(QStringLiteral("06/03/2024 07:00:00"));
    try {
        profile.SalvarArquivoIni();
        QFAIL("a save on a full disk reported success");
    } catch (const quivel::Failure &failure) {
        QCOMPARE(failure.message(), QStringLiteral("Unable to write to ") + path);
    }
    QCOMPARE(readAll(path), before);
}

namespace {

// A complete [Geral] with all eight keys and the password abc scrambled under ID; several cases
// load it into two profiles to stand for this program and another one sharing the file.
const QByteArray sharedIni =
    "[Geral]\r\nNome=Ana\r\nSobrenome=Souza\r\nEmail=ana@radio.com.br\r\nCidade=Natal\r\n"
    "Data=25/07/2022 20:07:05\r\nHora=06:00:00\r\nPasta=/radio/a\r\nID=\xB4\xAA\xAF\r\n";

} // namespace

void ProfileTest::saveWritesOnlyWhatChangedHere_data()
{
    // What the other program saved after this profile read the file, and what this one changes.
    QTest::addColumn<QByteArray>("otherKey");
    QTest::addColumn<QByteArray>("otherValue");
    QTest::addColumn<QString>("ownKey");
    QTest::newRow("folder there, stamp here") << QByteArray("Pasta") << QByteArray("/radio/b") << "Data";
    QTest::newRow("time there, folder here") << QByteArray("Hora") << QByteArray("07:30:00") << "Pasta";
    QTest::newRow("account there, stamp here")
        << QByteArray("Email") << QByteArray("novo@radio.com.br") << "Data";
    // In this row both change Pasta, and this profile saves last, so its value stands.
    QTest::newRow("the same key: the later save stands")
        << QByteArray("Pasta") << QByteArray("/radio/b") << "Pasta";
}

void ProfileTest::saveWritesOnlyWhatChangedHere()
{
    QFETCH(QByteArray, otherKey);
    QFETCH(QByteArray, otherValue);
    QFETCH(QString, ownKey);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    QVERIFY(writeAll(path, sharedIni));
    // This profile reads the file before the other program saves, so its copy of otherKey is
    // stale.
    TUsuario profile = loaded(path);

    // The other program's save, after this profile read the file.
    TUsuario other = loaded(path);
    if (otherKey == "Pasta")
        other.setPasta(QString::fromLatin1(otherValue));
    else if (otherKey == "Hora")
        other.setHora(QString::fromLatin1(otherValue));
    else
        other.setEmail(QString::fromLatin1(otherValue));
    other.SalvarArquivoIni();

    if (ownKey == "Data")
        profile.setUltimaData(QStringLiteral("26/07/2022 06:00:00"));
    else
        profile.setPasta(QStringLiteral("/radio/c"));
    // Its save must rewrite only ownKey; writing back its stale copy of otherKey would undo the
    // other program's change.
    profile.SalvarArquivoIni();

    QByteArray expected = sharedIni;
    // Replaces a key's whole line in the expected text: at lies just past the CRLF before the key,
    // and end is the CRLF that closes the line.
    const auto replace = [&](const QByteArray &key, const QByteArray &value) {
        const qsizetype at = expected.indexOf("\r\n" + key + "=") + 2;
        const qsizetype end = expected.indexOf("\r\n", at);
        expected.replace(at, end - at, key + "=" + value);
    };
    // In the last row Pasta is replaced twice, and the second replace, this profile's value, wins.
    replace(otherKey, otherValue);
    if (ownKey == "Data")
        replace("Data", "26/07/2022 06:00:00");
    else
        replace("Pasta", "/radio/c");
    QCOMPARE(readAll(path), expected);
}

void ProfileTest::reloadTakesWhatTheOtherProgramSaved()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    QVERIFY(writeAll(path, sharedIni));
    TUsuario profile = loaded(path);
    profile.setHora(QStringLiteral("09:00:00")); // changed here, not saved yet

    TUsuario other = loaded(path);
    other.setPasta(QStringLiteral("/radio/b"));
    other.setHora(QStringLiteral("07:30:00"));
    other.setSenha(QStringLiteral("nova"));
    other.SalvarArquivoIni();

    // reloadSaved takes Pasta and the password from the file but keeps Hora, which was changed
    // here and not yet saved, over the file's 07:30:00; Nome, changed by neither program, stays as
    // loaded.
    profile.reloadSaved();
    QCOMPARE(profile.Pasta(), QStringLiteral("/radio/b"));
    QCOMPARE(profile.Senha(), QStringLiteral("nova"));
    QCOMPARE(profile.Hora(), QStringLiteral("09:00:00"));
    QCOMPARE(profile.Nome(), QStringLiteral("Ana"));

    // Saved, the change made here is the last word; what came from the other program is not written back.
    profile.SalvarArquivoIni();
    QVERIFY(readAll(path).contains("\r\nHora=09:00:00\r\n"));
    QVERIFY(readAll(path).contains("\r\nPasta=/radio/b\r\n"));
}

void ProfileTest::reloadOfAnUnreadableFileKeepsTheProfile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    QVERIFY(writeAll(path, sharedIni));
    TUsuario profile = loaded(path);

    QVERIFY(QFile::remove(path));
    // Reloading when the file is missing leaves every field, the password included, as it was
    // loaded.
    profile.reloadSaved();
    QCOMPARE(profile.Pasta(), QStringLiteral("/radio/a"));
    QCOMPARE(profile.Senha(), QStringLiteral("abc"));

    // Something that cannot be read as a file stands in its place: the profile stays, rather than every
    // key read as empty.
    QVERIFY(QDir().mkpath(path));
    profile.reloadSaved();
    QCOMPARE(profile.Pasta(), QStringLiteral("/radio/a"));
    // Had the keys been read as empty, Data would hold its default instead of the loaded stamp.
    QCOMPARE(profile.UltimaData(), QStringLiteral("25/07/2022 20:07:05"));
}

void ProfileTest::keepYesterdayReadsAsANumber_data()
{
    QTest::addColumn<QByteArray>("line"); // what [Geral] says after the eight keys
    QTest::addColumn<bool>("on");
    QTest::newRow("an older file: no key") << QByteArray() << false;
    QTest::newRow("1") << QByteArray("ManterAnterior=1\r\n") << true;
    QTest::newRow("0") << QByteArray("ManterAnterior=0\r\n") << false;
    QTest::newRow("empty") << QByteArray("ManterAnterior=\r\n") << false;
    // The key name is matched regardless of case, blanks around '=' are ignored, and 01 reads as
    // the number 1, so the option is on.
    QTest::newRow("another number, spelt otherwise") << QByteArray("manteranterior = 01\r\n") << true;
    // Text that is not a number reads as 0, off, just like an empty value.
    QTest::newRow("a word is no number") << QByteArray("ManterAnterior=sim\r\n") << false;
}

void ProfileTest::keepYesterdayReadsAsANumber()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, on);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    // The line goes after the eight keys of sharedIni, still inside [Geral].
    QVERIFY(writeAll(path, sharedIni + line));
    const TUsuario profile = loaded(path);
    QCOMPARE(profile.ManterAnterior(), on);
    // The rest loads as before.
    QCOMPARE(profile.Pasta(), QStringLiteral("/radio/a"));
    QCOMPARE(profile.Senha(), QStringLiteral("abc"));
}

void ProfileTest::keepYesterdayIsWrittenOnlyWhenChanged_data()
{
    QTest::addColumn<QByteArray>("before"); // empty: no cfg.ini yet
    QTest::addColumn<int>("choice");        // -1: not set here; else off or on
    QTest::addColumn<QByteArray>("after");  // the file after a save that also moves the stamp
    // stamped is a copy of sharedIni with Data moved to 06:00:00, the stamp every row sets before
    // its last save; replace works on the copy, so sharedIni stays intact.
    const QByteArray stamped = QByteArray(sharedIni).replace("20:07:05", "06:00:00");
    QTest::newRow("older file, untouched: as it was but the stamp") << sharedIni << -1 << stamped;
    // Setting off where the file has no key writes nothing, because a missing key already reads as
    // off.
    QTest::newRow("older file, left off") << sharedIni << 0 << stamped;
    QTest::newRow("older file, turned on: one line after the last key")
        << sharedIni << 1 << stamped + "ManterAnterior=1\r\n";
    QTest::newRow("on, turned off: rewritten in place") << sharedIni + "ManterAnterior=1\r\n"
                                                        << 0 << stamped + "ManterAnterior=0\r\n";
    // Setting the value the key already reads as keeps the file's own spelling of it.
    QTest::newRow("on as 01, left on: the file's own text stays") << sharedIni + "ManterAnterior=01\r\n"
                                                                  << 1 << stamped + "ManterAnterior=01\r\n";
    // A profile saved into a new file writes only the eight keys, with Data holding the stamp.
    QTest::newRow("new file, untouched: the eight keys only")
        << QByteArray() << -1
        << QByteArray("[Geral]\r\nNome=\r\nSobrenome=\r\nEmail=\r\nCidade=\r\n"
                      "Data=25/07/2022 06:00:00\r\nHora=\r\nPasta=\r\nID=\r\n");
    QTest::newRow("new file, turned on: after the eight")
        << QByteArray() << 1
        << QByteArray("[Geral]\r\nNome=\r\nSobrenome=\r\nEmail=\r\nCidade=\r\n"
                      "Data=25/07/2022 06:00:00\r\nHora=\r\nPasta=\r\nID=\r\nManterAnterior=1\r\n");
}

void ProfileTest::keepYesterdayIsWrittenOnlyWhenChanged()
{
    QFETCH(QByteArray, before);
    QFETCH(int, choice);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    TUsuario profile(path);
    // An empty before means there is no file yet, so the profile saves into a new one.
    if (!before.isEmpty()) {
        QVERIFY(writeAll(path, before));
        QVERIFY(profile.carregarPerfil());
    }

    // A save that changes nothing leaves the file byte for byte.
    if (!before.isEmpty()) {
        profile.SalvarArquivoIni();
        QCOMPARE(readAll(path), before);
    }

    if (choice >= 0)
        profile.setManterAnterior(choice == 1);
    profile.setUltimaData(QStringLiteral("25/07/2022 06:00:00"));
    profile.SalvarArquivoIni();
    QCOMPARE(readAll(path), after);
    if (choice >= 0)
        QCOMPARE(loaded(path).ManterAnterior(), choice == 1);
}

void ProfileTest::keepYesterdaySavedByTheOtherProgramIsTakenUp()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    QVERIFY(writeAll(path, sharedIni));
    TUsuario profile = loaded(path);

    TUsuario other = loaded(path);
    other.setManterAnterior(true);
    other.SalvarArquivoIni();

    // reloadSaved takes up the ManterAnterior the other program saved.
    profile.reloadSaved();
    QVERIFY(profile.ManterAnterior());

    // Turned off there after this profile took it up: this profile's next save, of its stamp, does not put
    // it back, and its next reading takes the change up.
    other.setManterAnterior(false);
    other.SalvarArquivoIni();
    profile.setUltimaData(QStringLiteral("26/07/2022 06:00:00"));
    profile.SalvarArquivoIni();
    QVERIFY(readAll(path).endsWith("\r\nManterAnterior=0\r\n"));
    QVERIFY(readAll(path).contains("\r\nData=26/07/2022 06:00:00\r\n"));
    profile.reloadSaved();
    QVERIFY(!profile.ManterAnterior());
}

void ProfileTest::proxyKeysAreWrittenOnlyWhenSet_data()
{
    QTest::addColumn<QByteArray>("before");  // the file before
    QTest::addColumn<QStringList>("choice"); // Proxy, ProxyUsuario, ProxySenha set here; empty: none set
    QTest::addColumn<QByteArray>("after");   // the file after a save that also moves the stamp
    const QByteArray stamped = QByteArray(sharedIni).replace("20:07:05", "06:00:00");
    QByteArray scrambledAbc;
    for (qsizetype i = 0; i < 3; ++i)
        scrambledAbc += char(scrambled(i + 1, "abc"[i]));
    QTest::newRow("older file, untouched: as it was but the stamp") << sharedIni << QStringList() << stamped;
    // Empty text for all three matches the absent keys, so setting them adds no lines.
    QTest::newRow("older file, the system's proxy as before: nothing added")
        << sharedIni << QStringList{"", "", ""} << stamped;
    // ProxySenha is scrambled like ID, from position 1, and the three proxy keys follow the last
    // key of [Geral] in this order.
    QTest::newRow("older file, a proxy with password: after the last key, the password scrambled as ID")
        << sharedIni << QStringList{"10.0.0.1:3128", "estudio", "abc"}
        << stamped + "Proxy=10.0.0.1:3128\r\nProxyUsuario=estudio\r\nProxySenha=" + scrambledAbc + "\r\n";
    // Proxy keys already in the file are rewritten where they stand, and emptied when cleared.
    QTest::newRow("user and password taken away: written empty in place")
        << sharedIni + "Proxy=10.0.0.1:3128\r\nProxyUsuario=estudio\r\nProxySenha=" + scrambledAbc + "\r\n"
        << QStringList{"nenhum", "", ""} << stamped + "Proxy=nenhum\r\nProxyUsuario=\r\nProxySenha=\r\n";
}

void ProfileTest::proxyKeysAreWrittenOnlyWhenSet()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, choice);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    QVERIFY(writeAll(path, before));
    TUsuario profile(path);
    QVERIFY(profile.carregarPerfil());
    profile.SalvarArquivoIni();
    // A load followed by a save that changes nothing leaves the file byte for byte.
    QCOMPARE(readAll(path), before);

    if (!choice.isEmpty()) {
        profile.setProxy(choice.at(0));
        profile.setProxyUsuario(choice.at(1));
        profile.setProxySenha(choice.at(2));
    }
    profile.setUltimaData(QStringLiteral("25/07/2022 06:00:00"));
    profile.SalvarArquivoIni();
    QCOMPARE(readAll(path), after);
    // The proxy password reads back in plain text and ID still reads as abc, so the two scrambled
    // values do not get in each other's way.
    if (!choice.isEmpty()) {
        const TUsuario again = loaded(path);
        QCOMPARE(again.Proxy(), choice.at(0));
        QCOMPARE(again.ProxyUsuario(), choice.at(1));
        QCOMPARE(again.ProxySenha(), choice.at(2));
        QCOMPARE(again.Senha(), QStringLiteral("abc"));
    }
}

void ProfileTest::capReadsAsAWholeNumber_data()
{
    QTest::addColumn<QByteArray>("line"); // what [Geral] says after the eight keys
    QTest::addColumn<qint64>("cap");
    // Accepted values are plain decimal digits, with blanks allowed around the key, the '=' and
    // the value, or enclosed in double quotes, from 0 to 10000000; any other text, or a number
    // outside that range, reads as 0, meaning no cap.
    QTest::newRow("an older file: no key, no cap") << QByteArray() << qint64(0);
    QTest::newRow("512") << QByteArray("LimiteKbps=512\r\n") << qint64(512);
    QTest::newRow("0: no cap") << QByteArray("LimiteKbps=0\r\n") << qint64(0);
    QTest::newRow("empty: no cap") << QByteArray("LimiteKbps=\r\n") << qint64(0);
    QTest::newRow("blanks around, spelt otherwise") << QByteArray("limitekbps =  800 \r\n") << qint64(800);
    QTest::newRow("quoted") << QByteArray("LimiteKbps=\"640\"\r\n") << qint64(640);
    QTest::newRow("the largest") << QByteArray("LimiteKbps=10000000\r\n") << qint64(10000000);
    // A value read from the file that is past the largest counts as no cap, not as the largest;
    // clamping happens only through setLimiteKbps, as the rows below show.
    QTest::newRow("one more than the largest: no cap") << QByteArray("LimiteKbps=10000001\r\n") << qint64(0);
    // Too large for any integer type, the value still reads as no cap instead of wrapping round.
    QTest::newRow("beyond any integer: no cap")
        << QByteArray("LimiteKbps=99999999999999999999999\r\n") << qint64(0);
    QTest::newRow("negative: no cap") << QByteArray("LimiteKbps=-512\r\n") << qint64(0);
    QTest::newRow("a sign: no cap") << QByteArray("LimiteKbps=+512\r\n") << qint64(0);
    QTest::newRow("a unit: no cap") << QByteArray("LimiteKbps=512k\r\n") << qint64(0);
    QTest::newRow("a fraction: no cap") << QByteArray("LimiteKbps=1.5\r\n") << qint64(0);
    QTest::newRow("a word: no cap") << QByteArray("LimiteKbps=rapido\r\n") << qint64(0);
}

// A cap edited by hand into anything else is no cap, and the rest of the file loads as it would without it.
void ProfileTest::capReadsAsAWholeNumber()
{
    QFETCH(QByteArray, line);
    QFETCH(qint64, cap);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    // ManterAnterior follows the cap line, so each row also shows that a bad cap does not stop the
    // next key from loading.
    QVERIFY(writeAll(path, sharedIni + line + "ManterAnterior=1\r\n"));
    const TUsuario profile = loaded(path);
    QCOMPARE(profile.LimiteKbps(), cap);
    QCOMPARE(profile.Pasta(), QStringLiteral("/radio/a"));
    QCOMPARE(profile.Senha(), QStringLiteral("abc"));
    QVERIFY(profile.ManterAnterior());
}

void ProfileTest::capIsWrittenOnlyWhenChanged_data()
{
    QTest::addColumn<QByteArray>("before"); // empty: no cfg.ini yet
    QTest::addColumn<qint64>("choice");     // -1: not set here; any other number is set, negative too
    QTest::addColumn<QByteArray>("after");  // the file after a save that also moves the stamp
    QTest::addColumn<qint64>("readBack");
    const QByteArray stamped = QByteArray(sharedIni).replace("20:07:05", "06:00:00");
    QTest::newRow("older file, untouched: as it was but the stamp")
        << sharedIni << qint64(-1) << stamped << qint64(0);
    // Choosing 0 matches the absent key, so nothing is added.
    QTest::newRow("older file, no cap chosen: nothing added")
        << sharedIni << qint64(0) << stamped << qint64(0);
    QTest::newRow("older file, a cap: one line after the last key")
        << sharedIni << qint64(512) << stamped + "LimiteKbps=512\r\n"
        << qint64(512);
    QTest::newRow("a cap changed: rewritten in place")
        << sharedIni + "LimiteKbps=512\r\nManterAnterior=1\r\n"
        << qint64(2000) << stamped + "LimiteKbps=2000\r\nManterAnterior=1\r\n"
        << qint64(2000);
    // Setting 0 where the file has a cap empties the value in place, rather than writing 0 or
    // removing the line.
    QTest::newRow("a cap taken away: emptied in place") << sharedIni + "LimiteKbps=512\r\n"
                                                        << qint64(0) << stamped + "LimiteKbps=\r\n"
                                                        << qint64(0);
    // 0512 reads as 512, so choosing 512 again changes nothing and the file's text stays.
    QTest::newRow("the same cap in the file's own spelling: its text stays")
        << sharedIni + "LimiteKbps=0512\r\n"
        << qint64(512) << stamped + "LimiteKbps=0512\r\n"
        << qint64(512);
    // rapido reads as 0, so choosing 0 keeps that text as it is.
    QTest::newRow("a text that is no cap, no cap chosen: its text stays")
        << sharedIni + "LimiteKbps=rapido\r\n"
        << qint64(0) << stamped + "LimiteKbps=rapido\r\n"
        << qint64(0);
    // A negative choice becomes 0, which matches the absent key, so nothing is written; -1 itself
    // cannot be a row's choice, because it marks a row that sets nothing.
    QTest::newRow("a negative cap is none") << sharedIni << qint64(-40) << stamped << qint64(0);
    // A choice above the largest is clamped to 10000000 before it is written.
    QTest::newRow("more than the largest is the largest")
        << sharedIni << qint64(50000000) << stamped + "LimiteKbps=10000000\r\n"
        << qint64(10000000);
    QTest::newRow("new file, a cap: after the eight")
        << QByteArray() << qint64(64)
        << QByteArray("[Geral]\r\nNome=\r\nSobrenome=\r\nEmail=\r\nCidade=\r\n"
                      "Data=25/07/2022 06:00:00\r\nHora=\r\nPasta=\r\nID=\r\nLimiteKbps=64\r\n")
        << qint64(64);
}

void ProfileTest::capIsWrittenOnlyWhenChanged()
{
    QFETCH(QByteArray, before);
    QFETCH(qint64, choice);
    QFETCH(QByteArray, after);
    QFETCH(qint64, readBack);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    TUsuario profile(path);
    if (!before.isEmpty()) {
        QVERIFY(writeAll(path, before));
        QVERIFY(profile.carregarPerfil());
        // A save that changes nothing leaves the file byte for byte.
        profile.SalvarArquivoIni();
        QCOMPARE(readAll(path), before);
    }

    if (choice != -1)
        profile.setLimiteKbps(choice);
    profile.setUltimaData(QStringLiteral("25/07/2022 06:00:00"));
    profile.SalvarArquivoIni();
    QCOMPARE(readAll(path), after);
    // The cap in memory already holds the clamped value, the same one the file reads back.
    QCOMPARE(profile.LimiteKbps(), readBack);
    QCOMPARE(loaded(path).LimiteKbps(), readBack);
}

// Outside runs the session keeps the cap the profile was loaded with; a run takes its own when it starts
// (RunSnapshot), so reading cfg.ini again in the middle of one, as the minute's check does, changes nothing.
void ProfileTest::capReachesTheSessionWhenLoaded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    QVERIFY(writeAll(path, sharedIni + "LimiteKbps=512\r\n"));
    TUsuario profile(path);
    // Constructing a profile loads nothing, so the session starts with no cap.
    QCOMPARE(profile.service().session().rateCap(), qint64(0));
    QVERIFY(profile.carregarPerfil());
    QCOMPARE(profile.service().session().rateCap(), qint64(512));

    TUsuario other = loaded(path);
    other.setLimiteKbps(64);
    other.SalvarArquivoIni();
    // reloadSaved updates the profile's cap but not the session's, and setLimiteKbps leaves the
    // session alone as well.
    profile.reloadSaved();
    QCOMPARE(profile.LimiteKbps(), qint64(64));
    QCOMPARE(profile.service().session().rateCap(), qint64(512));
    profile.setLimiteKbps(128);
    QCOMPARE(profile.service().session().rateCap(), qint64(512));

    // Only carregarPerfil passes the cap on to the session, and it passes the file's 64, not the
    // unsaved 128.
    QVERIFY(profile.carregarPerfil());
    QCOMPARE(profile.service().session().rateCap(), qint64(64));
}
