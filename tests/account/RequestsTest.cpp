/*
 * Drives TUsuario and quivel::ServiceClient against a local HttpFixture server, checking the exact
 * request lines, headers and cookies they send and what they make of each answer. Each test builds
 * a Setup, routes canned answers to the sign-in and list paths, and calls Login,
 * signInFromSavedProfile or getAudios on the profile. It then reads back the fixture's recorded
 * requests and the cfg.ini bytes. Data-driven tests pair a _data slot, whose rows QTest feeds
 * through QFETCH, with the slot of the same name. Several tests check that cfg.ini is written once
 * an answer is read, even a refusal, and left byte for byte as it was when a request fails.
 */
#include "RequestsTest.h"

#include "HttpFixture.h"
#include "TestFiles.h"
#include "account/U_Usuario.h"
#include "base/Failure.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The fixture routes answers by these paths and files recorded requests under them; the
// request-line checks put each path in front of the expected query.
const QByteArray signInPath = "/Get/AplicativoCliente.aspx";
const QByteArray listPath = "/Get/AplicativoAudios.aspx";

// A profile over a cfg.ini in its own folder, talking to the fixture on 25 July 2022 (day code 54).
struct Setup {
    // Members are built in declaration order: dir must exist before iniPath asks it for a path,
    // and iniPath before profile is made over it, so these four must keep their order.
    QTemporaryDir dir;
    HttpFixture server;
    QString iniPath = dir.filePath(QStringLiteral("cfg.ini"));
    TUsuario profile{iniPath};

    // No answer is routed and the fresh folder holds no cfg.ini, so each test routes what it needs
    // and writes a file only when it wants one.
    Setup()
    {
        profile.service().setServer(server.baseUrl());
        profile.service().setToday([] { return QDate(2022, 7, 25); });
        // Short limits keep the rows whose answer never comes from holding up the run.
        quivel::http::Timeouts quick;
        quick.connect = std::chrono::seconds(5);
        quick.stall = std::chrono::milliseconds(300);
        profile.service().setTimeouts(quick);
    }
};

} // namespace

// Each row gives the typed e-mail, password and stamp, and the exact bytes expected for e, s and
// u. Values are form-encoded: a blank goes as +, and & # + / : become %26 %23 %2B %2F %3A, so none
// is read as a separator, fragment or blank; @ stays as it is. For example, x&y#z w is sent as
// x%26y%23z+w.
void RequestsTest::bothRequestsEncodeEveryValue_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("senha");
    QTest::addColumn<QString>("ultimaData");
    QTest::addColumn<QByteArray>("e");
    QTest::addColumn<QByteArray>("s");
    QTest::addColumn<QByteArray>("u");

    QTest::newRow("plain") << "ana@radio.com"
                           << "abc"
                           << "25/07/2022 20:07:05" << QByteArray("ana@radio.com") << QByteArray("abc")
                           << QByteArray("25%2F07%2F2022+20%3A07%3A05");
    QTest::newRow("ampersand, number sign and blank in the password")
        << "a@b"
        << "x&y#z w"
        << "01/01/2000" << QByteArray("a@b") << QByteArray("x%26y%23z+w") << QByteArray("01%2F01%2F2000");
    QTest::newRow("plus sign in the e-mail")
        << "a+b@c.com"
        << "p"
        << "01/01/2000" << QByteArray("a%2Bb@c.com") << QByteArray("p") << QByteArray("01%2F01%2F2000");
    // Non-ASCII text goes as UTF-8 bytes: ã is C3 A3, sent as %C3%A3.
    QTest::newRow("non-ASCII") << "joão@c.com"
                               << "sé"
                               << "01/01/2000" << QByteArray("jo%C3%A3o@c.com") << QByteArray("s%C3%A9")
                               << QByteArray("01%2F01%2F2000");
    // The tilde is a character URLs leave unencoded, and one QUrl decodes again: the service is sent %7E.
    // (The stamp always goes as a date, so the tilde is tried in the account's values.)
    QTest::newRow("tilde in every value")
        << "a~b@c.com"
        << "~x~"
        << "01/01/2000" << QByteArray("a%7Eb@c.com") << QByteArray("%7Ex%7E") << QByteArray("01%2F01%2F2000");
    // An empty stamp is sent as 01/01/2000, and the test body checks that the profile keeps that
    // text afterwards.
    QTest::newRow("empty stamp asks from the first date")
        << "a@b"
        << "p"
        << "" << QByteArray("a@b") << QByteArray("p") << QByteArray("01%2F01%2F2000");
}

void RequestsTest::bothRequestsEncodeEveryValue()
{
    QFETCH(QString, email);
    QFETCH(QString, senha);
    QFETCH(QString, ultimaData);
    QFETCH(QByteArray, e);
    QFETCH(QByteArray, s);
    QFETCH(QByteArray, u);

    Setup setup;
    // Both paths are routed: Login must succeed before the list is asked for, and an empty array
    // gives an empty list.
    setup.server.route(signInPath, HttpFixture::json(R"([{"ativo":"S"}])"));
    setup.server.route(listPath, HttpFixture::json("[]"));
    QVERIFY(setup.profile.Login(email, senha));
    // The stamp is set after Login, so the list sends the row's value whatever the sign-in did to
    // the profile.
    setup.profile.setUltimaData(ultimaData);
    QCOMPARE(setup.profile.getAudios(), QStringList());

    const QList<HttpFixture::Request> signIns = setup.server.requestsFor(signInPath);
    const QList<HttpFixture::Request> lists = setup.server.requestsFor(listPath);
    // Exactly one request each, so a retry or an extra call fails the test.
    QCOMPARE(signIns.size(), 1);
    QCOMPARE(lists.size(), 1);
    // The whole request line is compared, which fixes the key order e, s, d, u and the HTTP/1.1
    // version. The list repeats the sign-in's three keys and adds u.
    QCOMPARE(signIns[0].requestLine, "GET " + signInPath + "?e=" + e + "&s=" + s + "&d=54 HTTP/1.1");
    QCOMPARE(lists[0].requestLine, "GET " + listPath + "?e=" + e + "&s=" + s + "&d=54&u=" + u + " HTTP/1.1");
    // Both requests carry the same three headers; Host names the fixture's loopback address and
    // port.
    for (const HttpFixture::Request &request : {signIns[0], lists[0]}) {
        QCOMPARE(request.header("Accept"), QByteArray(quivel::http::acceptHeader));
        QCOMPARE(request.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
        QCOMPARE(request.header("Host"), "127.0.0.1:" + QByteArray::number(setup.server.port()));
    }
    // Only the empty-stamp row checks this: getAudios writes the default date into the profile.
    if (ultimaData.isEmpty())
        QCOMPARE(setup.profile.UltimaData(), QStringLiteral("01/01/2000"));
}

// Each row gives a stamp in the regional format of its locale and the day-first text expected in
// the query. For example, en_US 12/13/26 7:05:16 AM is read as month 12, day 13, year 26 taken as
// 2026, and sent as 13%2F12%2F2026+07%3A05%3A16. The PM row turns 8 into 20.
void RequestsTest::listStampGoesDayFirstWhateverTheSettings_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("ultimaData");
    QTest::addColumn<QByteArray>("u");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    QTest::newRow("en_US") << us << "12/13/26 7:05:16 AM" << QByteArray("13%2F12%2F2026+07%3A05%3A16");
    QTest::newRow("en_US evening") << us << "7/25/22 8:07:05 PM" << QByteArray("25%2F07%2F2022+20%3A07%3A05");
    QTest::newRow("pt_BR") << brazil << "25/07/2022 20:07:05" << QByteArray("25%2F07%2F2022+20%3A07%3A05");
    QTest::newRow("C") << QLocale::c() << "25 Jul 2022 20:07:05" << QByteArray("25%2F07%2F2022+20%3A07%3A05");
}

void RequestsTest::listStampGoesDayFirstWhateverTheSettings()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, ultimaData);
    QFETCH(QByteArray, u);

    Setup setup;
    setup.server.route(listPath, HttpFixture::json("[]"));
    setup.profile.setUltimaData(ultimaData);
    // No sign-in comes first: getAudios is given the locale's format settings, and the stored
    // stamp is read with them.
    setup.profile.getAudios(quivel::FormatSettings::fromLocale(locale));
    // u is the last key, so the check anchors at the end of the query.
    QVERIFY(setup.server.requests().last().query.endsWith("&u=" + u));
    // cfg.ini keeps the regional text.
    QCOMPARE(setup.profile.UltimaData(), ultimaData);
}

// Rows pin the d value for a date. It keeps falling for years before 2000, down to 1 and then
// below zero, and is not held at zero.
void RequestsTest::dayCodeFollowsTheInjectedDate_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QByteArray>("d");

    QTest::newRow("25 July 2022") << QDate(2022, 7, 25) << QByteArray("54");
    QTest::newRow("1 January 2000") << QDate(2000, 1, 1) << QByteArray("2");
    QTest::newRow("31 December 2099") << QDate(2099, 12, 31) << QByteArray("142");
    QTest::newRow("before 2000") << QDate(1999, 1, 1) << QByteArray("1");
    QTest::newRow("negative") << QDate(1990, 1, 1) << QByteArray("-8");
}

void RequestsTest::dayCodeFollowsTheInjectedDate()
{
    QFETCH(QDate, today);
    QFETCH(QByteArray, d);

    Setup setup;
    // Overrides the date the Setup gave, before any request is made.
    setup.profile.service().setToday([today] { return today; });
    setup.server.route(listPath, HttpFixture::json("[]"));
    setup.profile.getAudios();
    // The ampersands on both sides match the whole value, so 54 would not pass on a query holding
    // d=542. This works because d is never last: u follows it.
    QVERIFY(setup.server.requests().last().query.contains("&d=" + d + "&"));
}

// Rows fix how the first array element is read. ativo counts only when it is exactly the string S,
// case and blanks included, so s, SIM, S with a blank and JSON true all refuse. Keys are
// case-sensitive, a repeated key takes its last value, and objects after the first are never read.
void RequestsTest::signInReadsTheFirstObject_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("nome");

    QTest::newRow("active") << QByteArray(R"([{"nome":"A","ativo":"S"}])") << true << "A";
    QTest::newRow("lower-case s") << QByteArray(R"([{"nome":"A","ativo":"s"}])") << false << "A";
    QTest::newRow("N") << QByteArray(R"([{"ativo":"N"}])") << false << "";
    QTest::newRow("SIM") << QByteArray(R"([{"ativo":"SIM"}])") << false << "";
    QTest::newRow("S with a blank") << QByteArray(R"([{"ativo":"S "}])") << false << "";
    QTest::newRow("JSON true") << QByteArray(R"([{"ativo":true}])") << false << "";
    QTest::newRow("no ativo") << QByteArray(R"([{"nome":"A"}])") << false << "A";
    QTest::newRow("second object does not count")
        << QByteArray(R"([{"nome":"A"},{"nome":"B","ativo":"S"}])") << false << "A";
    QTest::newRow("later pair overrides")
        << QByteArray(R"([{"nome":"A","ativo":"S","nome":"B"}])") << true << "B";
    QTest::newRow("last ativo decides") << QByteArray(R"([{"ativo":"S","ativo":"N"}])") << false << "";
    QTest::newRow("names are case-sensitive") << QByteArray(R"([{"Nome":"X","ATIVO":"S"}])") << false << "";
    QTest::newRow("text unchanged") << QByteArray(R"([{"nome":"  a\u00e9\"b  ","ativo":"S"}])") << true
                                    << "  aé\"b  ";
    // Non-string values keep their JSON text: 12.50e1 is not turned into 125, and null gives the
    // text null.
    QTest::newRow("number as written") << QByteArray(R"([{"nome":12.50e1}])") << false << "12.50e1";
    QTest::newRow("integer") << QByteArray(R"([{"nome":-42}])") << false << "-42";
    QTest::newRow("null and false") << QByteArray(R"([{"nome":null,"ativo":false}])") << false << "null";
    // A nested object or array gives an empty value, and the pairs inside it are not read, so the
    // inner ativo S does not sign in. A top-level ativo after an array still counts.
    QTest::newRow("object value is empty, its pairs do not count")
        << QByteArray(R"([{"nome":{"nome":"X","ativo":"S"}}])") << false << "";
    QTest::newRow("array value is empty") << QByteArray(R"([{"nome":["X"],"ativo":"S"}])") << true << "";
}

void RequestsTest::signInReadsTheFirstObject()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, active);
    QFETCH(QString, nome);

    Setup setup;
    setup.server.route(signInPath, HttpFixture::json(body));
    // Nome is filled even for refused rows, as the no-ativo and second-object rows show.
    QCOMPARE(setup.profile.Login(QStringLiteral("a@b"), QStringLiteral("p")), active);
    QCOMPARE(setup.profile.Nome(), nome);
    // Refused or not, the answer was read: the profile is saved.
    TUsuario saved(setup.iniPath);
    QVERIFY(saved.carregarPerfil());
    QCOMPARE(saved.Nome(), nome);
    QCOMPARE(saved.Email(), QStringLiteral("a@b"));
    QCOMPARE(saved.Senha(), QStringLiteral("p"));
}

void RequestsTest::signInFillsTheProfile()
{
    Setup setup;
    // The extra numeric key x is passed over without failing the sign-in.
    setup.server.route(signInPath,
                       HttpFixture::json(R"([{"nome":"Ana","sobrenome":"Souza","email":"ana@srv",)"
                                         R"("cidade":"Curitiba","ativo":"S","x":1}])"));
    QVERIFY(setup.profile.Login(QStringLiteral("ANA@typed"), QStringLiteral("pw")));
    QCOMPARE(setup.profile.Nome(), QStringLiteral("Ana"));
    QCOMPARE(setup.profile.Sobrenome(), QStringLiteral("Souza"));
    QCOMPARE(setup.profile.Cidade(), QStringLiteral("Curitiba"));
    QCOMPARE(setup.profile.Email(), QStringLiteral("ana@srv")); // the server's e-mail is what is kept
    // CRLF on both sides makes this match the whole Email line, so a longer value would not pass.
    QVERIFY(readAll(setup.iniPath).contains("\r\nEmail=ana@srv\r\n"));
}

void RequestsTest::silentSignInUsesTheSavedProfile_data()
{
    QTest::addColumn<bool>("explicitCall"); // false: Login with an empty e-mail, as the login window may
    QTest::newRow("signInFromSavedProfile") << true;
    QTest::newRow("Login with an empty e-mail") << false;
}

void RequestsTest::silentSignInUsesTheSavedProfile()
{
    QFETCH(bool, explicitCall);
    Setup setup;
    // The file gives the e-mail, the stored ID and Pasta, but no Data key.
    QVERIFY(writeAll(setup.iniPath,
                     "[Geral]\r\nEmail=saved@x\r\nID=\xB4\xAA\xAF\r\nPasta=/srv\r\n")); // ID of "abc"
    setup.server.route(signInPath, HttpFixture::json(R"([{"ativo":"S"}])"));
    // This in-memory e-mail is not sent: the saved profile is loaded over it before the request.
    setup.profile.setEmail(QStringLiteral("memory@x"));
    QVERIFY(explicitCall ? setup.profile.signInFromSavedProfile()
                         : setup.profile.Login(QString(), QStringLiteral("ignored")));
    // The password passed to Login is not sent either; s comes from the file's ID.
    QCOMPARE(setup.server.requests().last().query, QByteArray("e=saved@x&s=abc&d=54"));
    QCOMPARE(setup.profile.Pasta(), QStringLiteral("/srv"));
    // With no Data key in the file, the stamp ends as the first date with a time.
    QCOMPARE(setup.profile.UltimaData(), QStringLiteral("01/01/2000 00:00:00"));
}

// Without a cfg.ini the first start signs in with what the profile holds, nothing, and saves the answer.
void RequestsTest::silentSignInOfANewInstallationSendsNothing()
{
    Setup setup;
    setup.server.route(signInPath, HttpFixture::json(R"([{"nome":"Ana","ativo":"N"}])"));
    QVERIFY(!setup.profile.signInFromSavedProfile());
    // Empty values still go as keys, in the usual e, s, d order.
    QCOMPARE(setup.server.requests().last().query, QByteArray("e=&s=&d=54"));
    TUsuario saved(setup.iniPath);
    // The refused answer is still saved, so the new installation ends with a file that holds Nome.
    QVERIFY(saved.carregarPerfil());
    QCOMPARE(saved.Nome(), QStringLiteral("Ana"));
}

// Any non-empty e-mail counts as typed, even one of blanks alone: it is not trimmed, so the saved
// file is not read.
void RequestsTest::givenEmailDoesNotReadTheFile_data()
{
    QTest::addColumn<QString>("email");
    QTest::newRow("an address") << "new@x";
    QTest::newRow("blanks count as given") << "  ";
}

void RequestsTest::givenEmailDoesNotReadTheFile()
{
    QFETCH(QString, email);

    Setup setup;
    QVERIFY(writeAll(setup.iniPath, "[Geral]\r\nNome=Old\r\nEmail=saved@x\r\nPasta=/srv\r\n"));
    setup.server.route(signInPath, HttpFixture::json(R"([{"ativo":"N"}])"));
    QVERIFY(!setup.profile.Login(email, QStringLiteral("pw")));
    // Nome stays empty, not Old, which shows the file was not loaded before the request.
    QCOMPARE(setup.profile.Nome(), QString());
    QCOMPARE(setup.profile.Email(), email);
    // What the profile held in memory (nothing) is written back over the saved values.
    const QByteArray file = readAll(setup.iniPath);
    QVERIFY(file.contains("\r\nNome=\r\n"));
    QVERIFY(file.contains("\r\nPasta=\r\n"));
}

// An empty body is a refusal, not a failure: Login returns false without throwing, and the typed
// account is saved. A lone [ or an empty [] instead throws on sign-in, as
// failuresLeaveTheFileAsItWas checks.
void RequestsTest::emptySignInAnswerSavesAndRefuses()
{
    Setup setup;
    setup.server.route(signInPath, HttpFixture::json(""));
    QVERIFY(!setup.profile.Login(QStringLiteral("x@y"), QStringLiteral("pw")));
    TUsuario saved(setup.iniPath);
    QVERIFY(saved.carregarPerfil());
    QCOMPARE(saved.Email(), QStringLiteral("x@y"));
    QCOMPARE(saved.Senha(), QStringLiteral("pw"));
}

// Every arquivo pair is taken in order, repeats within one object included, unlike the sign-in,
// where the last pair wins. Key names are case-sensitive, and an empty or unfinished body gives an
// empty list rather than a failure.
void RequestsTest::listGivesEveryArquivoInOrder_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("three objects")
        << QByteArray(R"([{"arquivo":"a.mp3"},{"x":"y"},{"arquivo":"b.mp3","arquivo":"c.mp3"}])")
        << QStringList{"a.mp3", "b.mp3", "c.mp3"};
    QTest::newRow("Arquivo is another name") << QByteArray(R"([{"Arquivo":"a.mp3"}])") << QStringList{};
    QTest::newRow("empty body") << QByteArray() << QStringList{};
    QTest::newRow("lone bracket") << QByteArray("[") << QStringList{};
    QTest::newRow("empty array") << QByteArray("[]") << QStringList{};
    QTest::newRow("blank between brackets") << QByteArray("[ ]") << QStringList{};
    // Only top-level object elements are searched. Strings, arrays, numbers and null are skipped,
    // and an arquivo inside a nested value is not read.
    QTest::newRow("elements that are not objects are passed over")
        << QByteArray(R"(["z.mp3",{"arquivo":"a.mp3"},[{"arquivo":"n.mp3"}],7,null])")
        << QStringList{"a.mp3"};
    QTest::newRow("nested objects do not contribute")
        << QByteArray(R"([{"x":{"arquivo":"n.mp3"},"arquivo":"a.mp3","y":[{"arquivo":"m.mp3"}]}])")
        << QStringList{"a.mp3"};
    // Names are kept as sent: nothing is trimmed or deduplicated, and an empty name stays in the
    // list.
    QTest::newRow("duplicates kept, text unchanged")
        << QByteArray(R"([{"arquivo":" a.mp3"},{"arquivo":" a.mp3"},{"arquivo":""}])")
        << QStringList{" a.mp3", " a.mp3", ""};
    QTest::newRow("literal values") << QByteArray(R"([{"arquivo":5},{"arquivo":true}])")
                                    << QStringList{"5", "true"};
}

void RequestsTest::listGivesEveryArquivoInOrder()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, names);

    Setup setup;
    setup.profile.setUltimaData(QStringLiteral("25/07/2022 20:07:05"));
    setup.server.route(listPath, HttpFixture::json(body));
    // The list is asked for without a sign-in first.
    QCOMPARE(setup.profile.getAudios(), names);
    QVERIFY(!QFile::exists(setup.iniPath)); // the list never saves the profile
}

// The same ú is sent as one ISO-8859-1 byte or as two UTF-8 bytes. With no charset declared, the
// bytes are read as in the ISO-8859-1 row.
void RequestsTest::answersAreDecodedByTheirCharset_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("encoded");

    QTest::newRow("ISO-8859-1") << QByteArray("application/json; charset=ISO-8859-1")
                                << QByteArray("m\xFAsica");
    QTest::newRow("UTF-8") << QByteArray("application/json; charset=utf-8") << QByteArray("m\xC3\xBAsica");
    QTest::newRow("none declared") << QByteArray("application/json") << QByteArray("m\xFAsica");
}

void RequestsTest::answersAreDecodedByTheirCharset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, encoded);

    Setup setup;
    // The row's bytes go into both answers, so one charset rule is checked on the sign-in and on
    // the list.
    HttpFixture::Answer signIn = HttpFixture::json("[{\"nome\":\"" + encoded + "\",\"ativo\":\"S\"}]");
    signIn.contentType = contentType;
    HttpFixture::Answer list = HttpFixture::json("[{\"arquivo\":\"" + encoded + ".mp3\"}]");
    list.contentType = contentType;
    setup.server.route(signInPath, signIn);
    setup.server.route(listPath, list);
    QVERIFY(setup.profile.Login(QStringLiteral("a@b"), QStringLiteral("p")));
    QCOMPARE(setup.profile.Nome(), QStringLiteral("música"));
    QCOMPARE(setup.profile.getAudios(), QStringList{QStringLiteral("música.mp3")});
}

void RequestsTest::euroSignOfAnIso885915AnswerIsStored()
{
    Setup setup;
    // The literal is split after \xE1 because a hex escape runs on through every following hex
    // digit, and d would join it.
    HttpFixture::Answer signIn = HttpFixture::json("[{\"nome\":\"R\xE1"
                                                   "dio 100\xA4\",\"ativo\":\"S\"}]");
    signIn.contentType = "application/json; charset=ISO-8859-15";
    setup.server.route(signInPath, signIn);
    QVERIFY(setup.profile.Login(QStringLiteral("a@b"), QStringLiteral("p")));
    // The expected ending is the euro sign, so \xA4 was read by ISO-8859-15 as the header names,
    // not as ISO-8859-1, where that byte is another sign.
    QCOMPARE(setup.profile.Nome(), QString::fromUtf8("Rádio 100€"));
    // cfg.ini is Windows-1252, where the euro sign is 0x80.
    QVERIFY(readAll(setup.iniPath)
                .contains("\r\nNome=R\xE1"
                          "dio 100\x80\r\n"));
}

// Each row is one faulty answer, given to both paths. Transport and status problems fail both
// requests, and malformed JSON fails both with the unreadable message. The lone bracket, the empty
// array and a non-object first element fail only the sign-in; the list reads them as empty.
void RequestsTest::failuresLeaveTheFileAsItWas_data()
{
    QTest::addColumn<HttpFixture::Answer>("answer");
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<bool>("listFails");  // false: the list takes this answer as an empty list
    QTest::addColumn<QString>("message"); // the start of the failure's message, empty: any

    const HttpFixture::Answer none;
    const QString unreadable = QStringLiteral("The server's answer could not be read: ");
    // A 302 counts as a failure; nothing is routed to the Location it names.
    HttpFixture::Answer redirect = HttpFixture::status(302);
    redirect.extraHeaders = {{"Location", "/elsewhere"}};
    // More than 5 MB of body in one name; both requests fail on it.
    HttpFixture::Answer huge =
        HttpFixture::json("[{\"arquivo\":\"" + QByteArray(5 * 1024 * 1024, 'a') + "\"}]");
    HttpFixture::Answer stall = HttpFixture::json("[]");
    // The fixture takes the request but never replies, so only the Setup's short limits end the
    // call.
    stall.neverAnswer = true;

    // An empty message column matches any message, since every string starts with the empty one.
    QTest::newRow("server down") << none << true << true << "";
    QTest::newRow("redirect") << redirect << false << true << "";
    QTest::newRow("500 HTML page") << HttpFixture::status(500, "<html>oops</html>") << false << true << "";
    QTest::newRow("404") << HttpFixture::status(404, "no") << false << true << "";
    QTest::newRow("broken JSON") << HttpFixture::json(R"([{"nome":"A")") << false << true << unreadable;
    QTest::newRow("HTML with status 200")
        << HttpFixture::status(200, "<html></html>") << false << true << unreadable;
    QTest::newRow("object instead of array")
        << HttpFixture::json(R"({"nome":"A","ativo":"S"})") << false << true << unreadable;
    QTest::newRow("bare value") << HttpFixture::json(R"("S")") << false << true << unreadable;
    QTest::newRow("trailing garbage")
        << HttpFixture::json(R"([{"ativo":"S"}] x)") << false << true << unreadable;
    QTest::newRow("lone bracket") << HttpFixture::json("[") << false << false << unreadable;
    QTest::newRow("empty array") << HttpFixture::json("[]") << false << false << unreadable;
    QTest::newRow("first element not an object")
        << HttpFixture::json(R"(["S",{"ativo":"S"}])") << false << false << unreadable;
    QTest::newRow("5 MB answer") << huge << false << true << "";
    QTest::newRow("never answers") << stall << false << true << "";
}

void RequestsTest::failuresLeaveTheFileAsItWas()
{
    QFETCH(HttpFixture::Answer, answer);
    QFETCH(bool, serverDown);
    QFETCH(bool, listFails);
    QFETCH(QString, message);

    Setup setup;
    // Old values in the file let the byte comparisons below catch any write at all.
    const QByteArray before("[Geral]\r\nNome=Old\r\nEmail=old@x\r\nData=\r\n");
    QVERIFY(writeAll(setup.iniPath, before));
    setup.server.route(signInPath, answer);
    setup.server.route(listPath, answer);
    if (serverDown)
        setup.server.close();

    // Login must throw quivel::Failure; a normal return of either value reaches QFAIL.
    try {
        setup.profile.Login(QStringLiteral("new@x"), QStringLiteral("pw"));
        QFAIL("the sign-in did not fail");
    } catch (const quivel::Failure &failure) {
        QVERIFY2(failure.message().startsWith(message), qPrintable(failure.message()));
    }
    // A byte-for-byte comparison, so a failed sign-in must write nothing, not even the same
    // values.
    QCOMPARE(readAll(setup.iniPath), before);
    QCOMPARE(setup.profile.Email(), QStringLiteral("new@x")); // step 2 happened before the request

    // An empty stamp makes getAudios fill in the default date. The check after the call shows this
    // happens whether or not the request fails.
    setup.profile.setUltimaData(QString());
    try {
        const QStringList names = setup.profile.getAudios();
        // Reaching here means the list did not throw, which only rows marked false allow;
        // otherwise the names are printed.
        QVERIFY2(!listFails, qPrintable(names.join(u',')));
        QCOMPARE(names, QStringList());
    } catch (const quivel::Failure &failure) {
        QVERIFY2(listFails, qPrintable(failure.message()));
        QVERIFY2(failure.message().startsWith(message), qPrintable(failure.message()));
    }
    QCOMPARE(setup.profile.UltimaData(), QStringLiteral("01/01/2000"));
    // Neither call wrote the file, although the profile's e-mail and stamp changed in memory.
    QCOMPARE(readAll(setup.iniPath), before);
}

// Each name must stay one path segment under /Audios/. / becomes %2F, so ../x/y.mp3 is a single
// segment and no parent step. %, #, ?, + and & are escaped, a blank goes as %20 rather than the +
// used in query values, and non-ASCII text goes as UTF-8.
void RequestsTest::audioUrlIsOnePathSegment_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("plain") << "a.mp3" << QByteArray("/Audios/a.mp3");
    QTest::newRow("blank") << "a b.mp3" << QByteArray("/Audios/a%20b.mp3");
    QTest::newRow("slash and dots") << "../x/y.mp3" << QByteArray("/Audios/..%2Fx%2Fy.mp3");
    QTest::newRow("percent, number sign, question mark")
        << "100%#?.mp3" << QByteArray("/Audios/100%25%23%3F.mp3");
    QTest::newRow("accent") << "música.mp3" << QByteArray("/Audios/m%C3%BAsica.mp3");
    QTest::newRow("plus and ampersand") << "a+b&c.mp3" << QByteArray("/Audios/a%2Bb%26c.mp3");
}

void RequestsTest::audioUrlIsOnePathSegment()
{
    QFETCH(QString, nome);
    QFETCH(QByteArray, path);

    // No fixture is needed: only the URL is built and checked.
    quivel::ServiceClient service;
    service.setServer(QUrl(QStringLiteral("http://127.0.0.1:8080")));
    const QUrl url = service.audioUrl(nome);
    QVERIFY(url.isValid());
    QCOMPARE(url.toEncoded(), "http://127.0.0.1:8080" + path);
    // Decoding the path gives the name back unchanged, so the escaping neither loses nor adds
    // anything.
    QCOMPARE(url.path(QUrl::FullyDecoded), QStringLiteral("/Audios/") + nome);
}

void RequestsTest::copiesShareASessionOtherClientsNever_data()
{
    QTest::addColumn<bool>("copy"); // the second client is a copy of the first, else one made apart
    QTest::newRow("a copy goes on with the first one's connection and cookies") << true;
    QTest::newRow("a client made apart opens its own connection") << false;
}

// A run asks on a copy of the profile's client, and goes on where the sign-in left off; any other client
// to the same server never takes that connection, nor reads an answer on it, nor sends its cookies.
void RequestsTest::copiesShareASessionOtherClientsNever()
{
    QFETCH(bool, copy);
    HttpFixture server;
    HttpFixture::Answer signIn = HttpFixture::json(R"([{"ativo":"S"}])");
    // keepOpen leaves the connection open after the answer so a later request can reuse it, and
    // the cookie marks the session.
    signIn.keepOpen = true;
    signIn.extraHeaders = {{"Set-Cookie", "ASP.NET_SessionId=abc123; path=/"}};
    server.route(signInPath, signIn);
    HttpFixture::Answer list = HttpFixture::json("[]");
    list.keepOpen = true;
    server.route(listPath, list);

    quivel::ServiceClient first;
    first.setServer(server.baseUrl());
    // Made before the first request: a copy shares what its original does later, too.
    quivel::ServiceClient second = copy ? first : quivel::ServiceClient();
    second.setServer(server.baseUrl());

    // Order matters: first signs in and gets the cookie, then second lists, then first lists
    // again.
    QVERIFY(first.signIn(QStringLiteral("a@b"), QStringLiteral("p")).has_value());
    QCOMPARE(second.listAudios(QStringLiteral("a@b"), QStringLiteral("p"), {}).names, QStringList());
    QCOMPARE(first.listAudios(QStringLiteral("a@b"), QStringLiteral("p"), {}).names, QStringList());

    const QList<HttpFixture::Request> requests = server.requests();
    // The fixture numbers connections: the sign-in used 1, so a 2 means the second client opened
    // its own.
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.at(0).connection, 1);
    QCOMPARE(requests.at(1).connection, copy ? 1 : 2);
    // A client made apart sends no Cookie header, so the session cookie goes only with the client
    // that got it and its copies.
    QCOMPARE(requests.at(1).header("Cookie"), copy ? QByteArray("ASP.NET_SessionId=abc123") : QByteArray());
    // The first client's connection was still kept for it.
    QCOMPARE(requests.at(2).connection, 1);
    QCOMPARE(requests.at(2).header("Cookie"), QByteArray("ASP.NET_SessionId=abc123"));
}
