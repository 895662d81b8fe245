/*
 * Tests the sign-in window TFrmLogin against a local HttpFixture that answers the sign-in path.
 * For each test, init builds a fresh temporary folder, a fixture, a TUsuario profile on cfg.ini
 * aimed at the fixture with short timeouts, and a message responder that records every box in
 * m_boxes instead of showing it, then shows the window. Each test then makes an attempt by button,
 * key, close request or a direct btnEntrarClick call. It checks the requests the fixture recorded,
 * the boxes, whether the window is still visible, its result and encerrarAplicacao(). cleanup
 * takes everything down in reverse order and removes the responder.
 */
#include "HttpFixture.h"
#include "TestFiles.h"
#include "account/U_Usuario.h"
#include "base/Translations.h"
#include "gui/MessageBox.h"
#include "gui/U_Login.h"

#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// The path the profile's service calls to sign in; requestsFor counts and reads only the requests
// made to it.
const QByteArray signInPath = "/Get/AplicativoCliente.aspx";
// The sentence shown when the service answers with an inactive user; the failure tests check that
// their error box is not this one.
const QString refusalText = QStringLiteral("Acesso não permitido a este usuário. Tente novamente.");

HttpFixture::Answer activeAnswer()
{
    // One active user ("ativo":"S"); after success the profile's Nome is "Ana", taken from this
    // answer.
    return HttpFixture::json(
        R"([{"nome":"Ana","sobrenome":"Lima","email":"ana@radio.example","cidade":"Natal","ativo":"S"}])");
}

HttpFixture::Answer refusedAnswer()
{
    // The same name with "ativo":"N", which the window treats as a refusal.
    return HttpFixture::json(R"([{"nome":"Ana","ativo":"N"}])");
}

// One message box as the responder received it.
struct Box {
    QString text;
    quivel::ui::MessageKind kind;
};

} // namespace

class TestLogin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowIsThePictureShape();
    void centredOnTheWorkAreaAndAsksForMsSansSerif();
    void placeholderShownExactlyWhileFieldEmpty_data();
    void placeholderShownExactlyWhileFieldEmpty();
    void placeholderClickFocusesItsField_data();
    void placeholderClickFocusesItsField();
    void enterInEmailMovesToPasswordWithoutAttempt();
    void enterOnWindowMovesFocusLikeTab();
    void escapeInFieldDoesNotClose_data();
    void escapeInFieldDoesNotClose();
    void everyCloseRequestIsOneAttempt_data();
    void everyCloseRequestIsOneAttempt();
    void refusalShowsTheSentenceAndKeepsTexts();
    void correctedSecondAttemptSucceeds();
    void failureShowsErrorAndKeepsWindow_data();
    void failureShowsErrorAndKeepsWindow();
    void valuesTheFileCannotCarryAreRefused_data();
    void valuesTheFileCannotCarryAreRefused();
    void emptyEmailSignsInFromSavedProfile();
    void closeButtonEndsWithoutAttempt();
    void closeRequestDuringAttemptStartsNoSecond();
    void closeButtonDuringAttemptEndsWithoutMessage();

private:
    QString sentEmail(int index) const;
    QString sentPassword(int index) const;

    // Held in unique_ptr so init can rebuild them for each test and cleanup can destroy them in a
    // set order.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HttpFixture> m_server;
    std::unique_ptr<TUsuario> m_profile;
    std::unique_ptr<TFrmLogin> m_login;
    QList<Box> m_boxes;
};

// The window program always speaks Portuguese: its start-up installs these texts.
void TestLogin::initTestCase()
{
    QVERIFY(quivel::installPortugueseTexts(*QCoreApplication::instance()));
}

void TestLogin::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_server = std::make_unique<HttpFixture>();
    m_profile = std::make_unique<TUsuario>(m_dir->filePath(QStringLiteral("cfg.ini")));
    // Points the profile's service at this test's fixture.
    m_profile->service().setServer(m_server->baseUrl());
    // Two 2-second timeouts keep the failing cases short.
    m_profile->service().setTimeouts({std::chrono::seconds(2), std::chrono::seconds(2)});
    m_boxes.clear();
    // Each box is recorded and answered Ok at once, so no modal box stops a test.
    quivel::ui::setResponder([this](const QString &text, quivel::ui::MessageKind kind) {
        m_boxes.append({text, kind});
        return quivel::ui::Answer::Ok;
    });
    m_login = std::make_unique<TFrmLogin>(*m_profile);
    m_login->show();
    // Waits until the window is on screen, so focus and key clicks reach it.
    QVERIFY(QTest::qWaitForWindowExposed(m_login.get()));
}

void TestLogin::cleanup()
{
    // The window goes first, before the profile it was built on, then the server and the folder.
    m_login.reset();
    m_profile.reset();
    m_server.reset();
    m_dir.reset();
    // Removes the responder, whose lambda captures this test object.
    quivel::ui::setResponder({});
}

QString TestLogin::sentEmail(int index) const
{
    // The query arrives as raw bytes. Decoding it fully restores characters that were escaped in
    // the URL, such as the space and # in "s3 cr#t".
    return QUrlQuery(QString::fromLatin1(m_server->requestsFor(signInPath).at(index).query))
        .queryItemValue(QStringLiteral("e"), QUrl::FullyDecoded);
}

QString TestLogin::sentPassword(int index) const
{
    return QUrlQuery(QString::fromLatin1(m_server->requestsFor(signInPath).at(index).query))
        .queryItemValue(QStringLiteral("s"), QUrl::FullyDecoded);
}

void TestLogin::windowIsThePictureShape()
{
    QCOMPARE(m_login->windowTitle(), QStringLiteral("QUIVEL PR"));
    QVERIFY(m_login->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(m_login->testAttribute(Qt::WA_TranslucentBackground));
    // The picture is 518 by 321 pixels. The points (1,1) and (516,319) fall in its 5-pixel margin
    // and are outside the mask, while the centre (259,160) is inside.
    QCOMPARE(m_login->size(), QSize(518, 321));
    // Outside the picture (its 5-pixel margin) the window is not there; inside it, it is.
    const QRegion shape = m_login->mask();
    QVERIFY(!shape.isEmpty());
    QVERIFY(!shape.contains(QPoint(1, 1)));
    QVERIFY(!shape.contains(QPoint(516, 319)));
    QVERIFY(shape.contains(QPoint(259, 160)));
    // The sign-in button and the e-mail field lie within the shape, so they can be clicked.
    QVERIFY(shape.boundingRect().intersects(m_login->btnEntrar->geometry()));
    QVERIFY(shape.contains(m_login->EdUsuario->geometry().center()));
}

void TestLogin::centredOnTheWorkAreaAndAsksForMsSansSerif()
{
    m_login->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_login.get()));
    const QRect workArea = m_login->screen()->availableGeometry();
    // The frame's centre may be off the work area's centre by at most one pixel across x and y
    // together, which allows for rounding.
    const QPoint offCentre = m_login->frameGeometry().center() - workArea.center();
    QVERIFY2(offCentre.manhattanLength() <= 1,
             qPrintable(QStringLiteral("%1,%2 from the centre").arg(offCentre.x()).arg(offCentre.y())));
    for (QWidget *control :
         {static_cast<QWidget *>(m_login->EdUsuario), static_cast<QWidget *>(m_login->EdSenha),
          static_cast<QWidget *>(m_login->lblUsuario), static_cast<QWidget *>(m_login->lblSenha)}) {
        // The family and size the controls ask for.
        QCOMPARE(control->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(control->font().pixelSize(), 13);
    }
    m_login->hide();
}

void TestLogin::placeholderShownExactlyWhileFieldEmpty_data()
{
    QTest::addColumn<bool>("passwordField");
    QTest::newRow("e-mail") << false;
    QTest::newRow("senha") << true;
}

void TestLogin::placeholderShownExactlyWhileFieldEmpty()
{
    QFETCH(bool, passwordField);
    QLineEdit *edit = passwordField ? m_login->EdSenha : m_login->EdUsuario;
    QLabel *placeholder = passwordField ? m_login->lblSenha : m_login->lblUsuario;
    QLabel *other = passwordField ? m_login->lblUsuario : m_login->lblSenha;
    QCOMPARE(placeholder->text(), passwordField ? QStringLiteral("Senha") : QStringLiteral("E-mail"));

    // The placeholder shows only while its field is empty. Typing "a" and then "b@c" makes four
    // characters, so four backspaces empty the field again, and the other field's placeholder
    // stays shown throughout.
    QVERIFY(placeholder->isVisible());
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A);
    QVERIFY(!placeholder->isVisible());
    QTest::keyClicks(edit, QStringLiteral("b@c"));
    QVERIFY(!placeholder->isVisible());
    QVERIFY(other->isVisible());
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(edit, Qt::Key_Backspace);
    QVERIFY(edit->text().isEmpty());
    QVERIFY(placeholder->isVisible());
    QCOMPARE(m_login->focusWidget(), edit);
    // The placeholder lies over its field, so it must be drawn in front of it.
    QVERIFY(edit->geometry().contains(placeholder->geometry()));
    // Children later in the list are stacked above earlier ones, so the label comes after its
    // field.
    QVERIFY(m_login->children().indexOf(placeholder) > m_login->children().indexOf(edit));
}

void TestLogin::placeholderClickFocusesItsField_data()
{
    QTest::addColumn<bool>("passwordField");
    QTest::newRow("e-mail") << false;
    QTest::newRow("senha") << true;
}

void TestLogin::placeholderClickFocusesItsField()
{
    QFETCH(bool, passwordField);
    QLineEdit *edit = passwordField ? m_login->EdSenha : m_login->EdUsuario;
    QLineEdit *other = passwordField ? m_login->EdUsuario : m_login->EdSenha;
    other->setFocus();
    QCOMPARE(m_login->focusWidget(), other);
    // A click on the placeholder label gives focus to its field and sends no request.
    QTest::mouseClick(passwordField ? m_login->lblSenha : m_login->lblUsuario, Qt::LeftButton);
    QCOMPARE(m_login->focusWidget(), edit);
    QVERIFY(m_server->requests().isEmpty());
}

void TestLogin::enterInEmailMovesToPasswordWithoutAttempt()
{
    QCOMPARE(m_login->focusWidget(), m_login->EdUsuario); // the window opens in the e-mail field
    QTest::keyClicks(m_login->EdUsuario, QStringLiteral("ana@radio.example"));
    // Return in the e-mail field only moves focus to the password; no request is made.
    QTest::keyClick(m_login->EdUsuario, Qt::Key_Return);
    QCOMPARE(m_login->focusWidget(), m_login->EdSenha);
    QVERIFY(m_login->isVisible());
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(m_login->EdUsuario->text(), QStringLiteral("ana@radio.example"));
}

void TestLogin::enterOnWindowMovesFocusLikeTab()
{
    m_login->EdUsuario->setFocus();
    // The key goes to the window itself while the e-mail field has focus.
    QTest::keyClick(m_login.get(), Qt::Key_Return);
    QCOMPARE(m_login->focusWidget(), m_login->EdSenha);
    QVERIFY(m_login->isVisible());
    QVERIFY(m_server->requests().isEmpty());
}

void TestLogin::escapeInFieldDoesNotClose_data()
{
    QTest::addColumn<bool>("passwordField");
    QTest::newRow("e-mail") << false;
    QTest::newRow("senha") << true;
}

void TestLogin::escapeInFieldDoesNotClose()
{
    QFETCH(bool, passwordField);
    // A route is set, so an attempt would have been recorded; none is.
    m_server->route(signInPath, activeAnswer());
    QLineEdit *edit = passwordField ? m_login->EdSenha : m_login->EdUsuario;
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("x"));
    // Escape inside a field leaves the window open, the text as typed and the server unasked.
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(m_login->isVisible());
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(edit->text(), QStringLiteral("x"));
}

void TestLogin::everyCloseRequestIsOneAttempt_data()
{
    // Each row is one way of ending the dialog, seven in all. Each must lead to exactly one
    // sign-in attempt, and on success the window ends Accepted, even for reject() and
    // done(Rejected).
    QTest::addColumn<std::function<void(TFrmLogin &)>>("closeRequest");
    QTest::newRow("Entrar button") << std::function<void(TFrmLogin &)>(
        [](TFrmLogin &w) { QTest::mouseClick(w.btnEntrar, Qt::LeftButton); });
    QTest::newRow("Enter in password") << std::function<void(TFrmLogin &)>([](TFrmLogin &w) {
        w.EdSenha->setFocus();
        // Key_Enter, the keypad key, where the other tests use Return.
        QTest::keyClick(w.EdSenha, Qt::Key_Enter);
    });
    QTest::newRow("Escape on the window")
        << std::function<void(TFrmLogin &)>([](TFrmLogin &w) { QTest::keyClick(&w, Qt::Key_Escape); });
    QTest::newRow("close()") << std::function<void(TFrmLogin &)>([](TFrmLogin &w) { w.close(); });
    QTest::newRow("reject()") << std::function<void(TFrmLogin &)>([](TFrmLogin &w) { w.reject(); });
    QTest::newRow("accept()") << std::function<void(TFrmLogin &)>([](TFrmLogin &w) { w.accept(); });
    QTest::newRow("done(Rejected)") << std::function<void(TFrmLogin &)>(
        [](TFrmLogin &w) { w.done(QDialog::Rejected); });
}

void TestLogin::everyCloseRequestIsOneAttempt()
{
    QFETCH(std::function<void(TFrmLogin &)>, closeRequest);
    m_server->route(signInPath, activeAnswer());
    m_login->EdUsuario->setText(QStringLiteral("ana@radio.example"));
    // A password with a space and a #, both of which the query has to escape.
    m_login->EdSenha->setText(QStringLiteral("s3 cr#t"));

    closeRequest(*m_login);

    QCOMPARE(m_server->requestsFor(signInPath).size(), 1);
    QCOMPARE(sentEmail(0), QStringLiteral("ana@radio.example"));
    QVERIFY(!m_login->isVisible());
    QCOMPARE(m_login->result(), int(QDialog::Accepted));
    // encerrarAplicacao() stays false after a successful sign-in.
    QVERIFY(!m_login->encerrarAplicacao());
    QVERIFY(m_boxes.isEmpty());
    // The profile takes its Nome from the service's answer.
    QCOMPARE(m_profile->Nome(), QStringLiteral("Ana"));
}

void TestLogin::refusalShowsTheSentenceAndKeepsTexts()
{
    m_server->route(signInPath, refusedAnswer());
    QTest::keyClicks(m_login->EdUsuario, QStringLiteral("ana@radio.example"));
    m_login->EdSenha->setFocus();
    QTest::keyClicks(m_login->EdSenha, QStringLiteral("errada"));
    QTest::keyClick(m_login->EdSenha, Qt::Key_Return);

    // A refusal: one request and one plain box with the sentence. Both texts are kept and focus
    // returns to the password.
    QCOMPARE(m_server->requestsFor(signInPath).size(), 1);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.at(0).text, refusalText);
    QCOMPARE(m_boxes.at(0).kind, quivel::ui::MessageKind::Plain);
    QVERIFY(m_login->isVisible());
    QCOMPARE(m_login->EdUsuario->text(), QStringLiteral("ana@radio.example"));
    QCOMPARE(m_login->EdSenha->text(), QStringLiteral("errada"));
    QCOMPARE(m_login->focusWidget(), m_login->EdSenha);
}

void TestLogin::correctedSecondAttemptSucceeds()
{
    // The handler chooses its answer from the raw query, so only the password "certa" signs in.
    m_server->setHandler([](const HttpFixture::Request &r) {
        return r.query.contains("s=certa") ? activeAnswer() : refusedAnswer();
    });
    m_login->EdUsuario->setText(QStringLiteral("ana@radio.example"));
    m_login->EdSenha->setText(QStringLiteral("errada"));
    // Called directly. The checks follow at once, so the attempt has ended by the time the call
    // returns.
    m_login->btnEntrarClick();
    QVERIFY(m_login->isVisible());
    QCOMPARE(m_boxes.size(), 1);

    m_login->EdSenha->clear();
    m_login->EdSenha->setText(QStringLiteral("certa"));
    m_login->btnEntrarClick();

    QCOMPARE(m_server->requestsFor(signInPath).size(), 2);
    QCOMPARE(sentPassword(0), QStringLiteral("errada"));
    QCOMPARE(sentPassword(1), QStringLiteral("certa"));
    QVERIFY(!m_login->isVisible());
    QCOMPARE(m_login->result(), int(QDialog::Accepted));
    // Still one box: the successful second attempt adds none.
    QCOMPARE(m_boxes.size(), 1);
}

void TestLogin::failureShowsErrorAndKeepsWindow_data()
{
    QTest::addColumn<std::function<void(HttpFixture &)>>("breakServer");
    // Four ways the service fails: the fixture closed, a 500 status with an HTML body, a JSON
    // answer whose body is not JSON, and an answer dropped partway through, with dropAfter at 5.
    QTest::newRow("server down") << std::function<void(HttpFixture &)>([](HttpFixture &s) { s.close(); });
    QTest::newRow("status 500") << std::function<void(HttpFixture &)>(
        [](HttpFixture &s) { s.route(signInPath, HttpFixture::status(500, "<h1>erro</h1>")); });
    QTest::newRow("not JSON") << std::function<void(HttpFixture &)>(
        [](HttpFixture &s) { s.route(signInPath, HttpFixture::json("<html>manutencao</html>")); });
    QTest::newRow("dropped mid-answer") << std::function<void(HttpFixture &)>([](HttpFixture &s) {
        HttpFixture::Answer a = activeAnswer();
        a.dropAfter = 5;
        s.route(signInPath, a);
    });
}

void TestLogin::failureShowsErrorAndKeepsWindow()
{
    QFETCH(std::function<void(HttpFixture &)>, breakServer);
    breakServer(*m_server);
    m_login->EdUsuario->setText(QStringLiteral("ana@radio.example"));
    m_login->EdSenha->setText(QStringLiteral("segredo"));

    m_login->btnEntrarClick();

    // Each failure gives one Error box with some text that is not the refusal sentence. The window
    // and both texts stay as they were.
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.at(0).kind, quivel::ui::MessageKind::Error);
    QVERIFY(!m_boxes.at(0).text.isEmpty());
    QVERIFY(m_boxes.at(0).text != refusalText);
    QVERIFY(m_login->isVisible());
    QVERIFY(!m_login->encerrarAplicacao());
    QCOMPARE(m_login->EdUsuario->text(), QStringLiteral("ana@radio.example"));
    QCOMPARE(m_login->EdSenha->text(), QStringLiteral("segredo"));

    // The window is still usable: once the server answers again, the next attempt goes through.
    m_boxes.clear();
    // A second fixture that answers. Moving the profile's service to it shows the same window can
    // still sign in and close.
    HttpFixture working;
    working.route(signInPath, activeAnswer());
    m_profile->service().setServer(working.baseUrl());
    m_login->btnEntrarClick();
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(m_login->result(), int(QDialog::Accepted));
    QVERIFY(!m_login->isVisible());
}

void TestLogin::valuesTheFileCannotCarryAreRefused_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");

    // The message for an e-mail names the characters outside Windows-1252. The second row's
    // password is one the message says would turn, once scrambled for the file, into a line break
    // or NUL.
    QTest::newRow("password outside Windows-1252")
        << "ana@radio.example"
        << "pa🎵ss€Ж"
        << "A senha não pode ser salva no cfg.ini: contém caracteres fora do Windows-1252.";
    QTest::newRow("password whose scrambled form holds a line feed")
        << "ana@radio.example"
        << "ßeta"
        << "A senha não pode ser salva no cfg.ini: embaralhada como o arquivo a guarda, ela gera uma quebra "
           "de linha ou um NUL, que cortaria a sua linha. Escolha outra senha.";
    QTest::newRow("e-mail outside Windows-1252") << "ana@例え.jp"
                                                 << "segredo"
                                                 << "O e-mail ana@例え.jp não pode ser salvo no cfg.ini: "
                                                    "contém caracteres fora do Windows-1252 (例え).";
}

// Saved mangled, the password would be refused at every later start; the service is not asked, nothing
// is written, and the window stays for another attempt.
void TestLogin::valuesTheFileCannotCarryAreRefused()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, message);

    // Saved beforehand, so cfg.ini exists and its bytes can be compared after the refused attempt.
    m_profile->setEmail(QStringLiteral("old@radio.example"));
    m_profile->SalvarArquivoIni();
    const QByteArray before = readAll(m_profile->enderecoIni());
    // A route is set that would sign in; no request reaches it.
    m_server->route(signInPath, HttpFixture::json(R"([{"nome":"Ana","ativo":"S"}])"));
    m_login->EdUsuario->setText(email);
    m_login->EdSenha->setText(password);

    m_login->btnEntrarClick();

    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.at(0).kind, quivel::ui::MessageKind::Error);
    QCOMPARE(m_boxes.at(0).text, message);
    QVERIFY(m_server->requestsFor(signInPath).isEmpty());
    QVERIFY(m_login->isVisible());
    QVERIFY(!m_login->encerrarAplicacao());
    QCOMPARE(readAll(m_profile->enderecoIni()), before);
}

void TestLogin::emptyEmailSignsInFromSavedProfile()
{
    // A saved e-mail and password with an empty e-mail field. The request sends the saved pair,
    // not the password typed into the window.
    m_profile->setEmail(QStringLiteral("salvo@radio.example"));
    m_profile->setSenha(QStringLiteral("guardada"));
    m_profile->SalvarArquivoIni();
    m_server->route(signInPath, activeAnswer());
    m_login->EdSenha->setText(QStringLiteral("qualquer"));

    m_login->btnEntrarClick();

    QCOMPARE(m_server->requestsFor(signInPath).size(), 1);
    QCOMPARE(sentEmail(0), QStringLiteral("salvo@radio.example"));
    QCOMPARE(sentPassword(0), QStringLiteral("guardada"));
    QCOMPARE(m_login->result(), int(QDialog::Accepted));
}

void TestLogin::closeButtonEndsWithoutAttempt()
{
    m_server->route(signInPath, activeAnswer());
    m_login->EdUsuario->setText(QStringLiteral("ana@radio.example"));
    QVERIFY(!m_login->encerrarAplicacao());

    // SBFechar ends the window Rejected, sets encerrarAplicacao(), sends nothing and shows no box.
    // cfg.ini, never saved in this test, still does not exist.
    QTest::mouseClick(m_login->SBFechar, Qt::LeftButton);

    QVERIFY(m_login->encerrarAplicacao());
    QVERIFY(!m_login->isVisible());
    QCOMPARE(m_login->result(), int(QDialog::Rejected));
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(!QFile::exists(m_profile->enderecoIni()));
}

void TestLogin::closeRequestDuringAttemptStartsNoSecond()
{
    HttpFixture::Answer slow = refusedAnswer();
    // The 400 ms delay keeps the attempt running. The timer fires at 100 ms inside btnEntrarClick,
    // which shows events are processed while the attempt waits.
    slow.delayMs = 400;
    m_server->route(signInPath, slow);
    m_login->EdUsuario->setText(QStringLiteral("ana@radio.example"));
    bool pressedDuringAttempt = false;
    QTimer::singleShot(100, m_login.get(), [&] {
        pressedDuringAttempt = true;
        // The button, close() and Escape, all during the attempt. None starts a second request,
        // and the window stays open after the refusal.
        QTest::mouseClick(m_login->btnEntrar, Qt::LeftButton);
        m_login->close();
        QTest::keyClick(m_login.get(), Qt::Key_Escape);
    });

    m_login->btnEntrarClick();

    QVERIFY(pressedDuringAttempt);
    QTest::qWait(50); // a second request would have been sent by now
    QCOMPARE(m_server->requestsFor(signInPath).size(), 1);
    QCOMPARE(m_boxes.size(), 1); // the one refusal, decided by the running attempt
    QVERIFY(m_login->isVisible());
}

void TestLogin::closeButtonDuringAttemptEndsWithoutMessage()
{
    HttpFixture::Answer slow = refusedAnswer();
    slow.delayMs = 400;
    m_server->route(signInPath, slow);
    m_login->EdUsuario->setText(QStringLiteral("ana@radio.example"));
    // The close button pressed while the slow refusal is still on its way.
    QTimer::singleShot(100, m_login.get(), [&] { QTest::mouseClick(m_login->SBFechar, Qt::LeftButton); });

    m_login->btnEntrarClick();

    // The window ends Rejected with encerrarAplicacao() set, and the refusal that arrives later
    // shows no box.
    QVERIFY(m_login->encerrarAplicacao());
    QVERIFY(!m_login->isVisible());
    QCOMPARE(m_login->result(), int(QDialog::Rejected));
    QVERIFY(m_boxes.isEmpty());
}

QTEST_MAIN(TestLogin)
#include "test_login.moc"
