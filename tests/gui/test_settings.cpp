/*
 * Qt Test checks for the settings window and its connection dialog, run against a profile whose
 * cfg.ini sits in a new temporary directory for each test. init builds that directory, a private
 * home on non-Windows systems and a filled profile, and it swaps the message box for a responder
 * that records each message and answers Ok, so nothing blocks and tests can check text and kind;
 * cleanup undoes this in reverse. Tests drive the window's public widgets with clicks and keys,
 * then compare cfg.ini's raw bytes and the profile's getters with the expected results. The
 * helpers pickWith and openConnection connect to the signals sent when the modal folder picker or
 * connection dialog appears, so a test's action runs inside that dialog's event loop, and
 * disconnect once the click returns.
 */
#include "TestFiles.h"
#include "account/U_Usuario.h"
#include "base/Translations.h"
#include "gui/ConnectionDialog.h"
#include "gui/FolderDialog.h"
#include "gui/MessageBox.h"
#include "gui/U_Configuracoes.h"
#include "net/Session.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// One recorded call to the message responder; m_messages keeps them in call order, so tests can
// check both how many messages there were and what each one said.
struct Message {
    QString text;
    quivel::ui::MessageKind kind;
};

// A missing or unopenable file yields an empty array instead of failing, so "before" and "after"
// comparisons read a file that was never written as empty bytes.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

using quivel::ui::ConnectionDialog;

// QtTest runs each private slot as a test function, with init before it and cleanup after it; the
// members below are rebuilt for each test.
class TestSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The caller's HOME and XDG_CONFIG_HOME, kept from the start of the run; a null value means
    // the variable was unset, and cleanupTestCase unsets it again instead of setting it empty.
    QByteArray m_home;
    QByteArray m_configHome;
    // Built fresh in init over iniPath(). Windows hold a reference to it, and each test's windows
    // are locals that are destroyed before cleanup resets it.
    std::unique_ptr<TUsuario> m_profile;
    // Filled by the responder installed in init and cleared at the start of each test, so a count
    // of 1 means exactly one message during that test.
    QList<Message> m_messages;
    // Brazilian Portuguese formats, passed to every window the tests build.
    quivel::FormatSettings m_format =
        quivel::FormatSettings::fromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));

    // The same path init gives the profile, so reading it sees exactly what SalvarArquivoIni
    // wrote.
    QString iniPath() const { return m_dir->filePath(QStringLiteral("cfg.ini")); }

    // A window over the test's profile, shown as the main window shows it.
    std::unique_ptr<TFrmConfiguracoes> showWindow()
    {
        // The window keeps a reference to *m_profile, so the profile must outlive the window that
        // is returned.
        auto window = std::make_unique<TFrmConfiguracoes>(*m_profile, m_format);
        // Showing is what loads the fields (see fieldsFilledAtEveryShowing), so tests that check
        // what is displayed use this instead of a bare constructor.
        window->show();
        return window;
    }

    // Clicks "..." and lets `act` answer the folder dialog; returns the folder it opened at.
    static QString pickWith(TFrmConfiguracoes &window, const std::function<void(QFileDialog *)> &act)
    {
        // Filled inside the slot before `act` runs, because `act` usually accepts or rejects the
        // dialog, after which its directory is no longer read.
        QString openedAt;
        // The folder dialog runs modally inside the click handler, so this slot runs while
        // mouseClick below is still executing and the value is set by the time it returns.
        auto connection = connect(window.dlgPasta, &TFolderDialog::dialogShown, [&](QFileDialog *dialog) {
            openedAt = dialog->directory().absolutePath();
            act(dialog);
        });
        QTest::mouseClick(window.btnBuscarPasta, Qt::LeftButton);
        // Without this, a second pick in the same test would also run this lambda, which captures
        // locals that no longer exist.
        disconnect(connection);
        return openedAt;
    }

    // Setting the directory first makes the accepted selection that folder; accept() ends the
    // dialog's event loop just as the Choose button would.
    static void choose(QFileDialog *dialog, const QString &folder)
    {
        dialog->setDirectory(folder);
        static_cast<QDialog *>(dialog)->accept(); // what the Choose button does
    }

    // Clicks "Conexão..." and lets `act` drive the dialog inside its event loop. A dialog `act` leaves open
    // is cancelled, so that a failed check inside it cannot hold the test.
    static void openConnection(TFrmConfiguracoes &window, const std::function<void(ConnectionDialog &)> &act)
    {
        // Stays false if the click never brought up the dialog, and the QVERIFY at the end then
        // fails the test.
        bool opened = false;
        auto connection =
            connect(&window, &TFrmConfiguracoes::connectionDialogShown, [&](ConnectionDialog *dialog) {
                opened = true;
                act(*dialog);
                // A failed QVERIFY inside `act` returns from the lambda early, so the dialog may
                // still be open; rejecting it ends its event loop so the click can return.
                if (dialog->isVisible())
                    dialog->reject();
            });
        QTest::mouseClick(window.btnConexao, Qt::LeftButton);
        disconnect(connection);
        // QVERIFY inside this static helper only returns from the helper; the test still records
        // the failure.
        QVERIFY(opened);
    }

    // Clicks a choice on its round mark, where a person does, not in the middle of its empty width.
    static void pick(QRadioButton *option)
    {
        // The y value is half the height and x is 8 pixels from the left, the point where the
        // round indicator is drawn, instead of the centre of a possibly wide widget.
        QTest::mouseClick(option, Qt::LeftButton, {}, {8, option->height() / 2});
    }

    // What the dialog shows, in one line a comparison can name.
    static QString shown(const ConnectionDialog &dialog)
    {
        // Checks the options in a fixed order; if none is checked the result is "no choice", which
        // no expected string in the tests contains.
        const QString mode = dialog.optNoProxy->isChecked()       ? QStringLiteral("none")
                             : dialog.optSystemProxy->isChecked() ? QStringLiteral("system")
                             : dialog.optThisProxy->isChecked()   ? QStringLiteral("this")
                                                                  : QStringLiteral("no choice");
        return QStringLiteral("%1 [%2] %3/%4 cap %5 %6")
            .arg(mode, dialog.edtProxy->text(), dialog.edtUser->text(), dialog.edtPassword->text(),
                 dialog.chkLimit->isChecked() ? QStringLiteral("on") : QStringLiteral("off"))
            .arg(dialog.spnLimit->value());
    }

    // The test's profile saved with its eight keys and the daily time, then `lines` added as by hand.
    QByteArray savedWith(const QByteArray &lines)
    {
        // Sets a time so that the saved file has a Hora line like the window would write;
        // otherwise later byte comparisons would depend on an empty time.
        m_profile->setHora(QStringLiteral("06:00:00"));
        m_profile->SalvarArquivoIni();
        // The file without the extra lines; tests build their expectations as base + lines.
        const QByteArray base = fileBytes(iniPath());
        // On a failed write the result is empty, and each caller's QVERIFY(!base.isEmpty()) stops
        // the test before any comparison.
        if (!writeAll(iniPath(), base + lines))
            return {};
        return base;
    }

    // mkpath creates any missing parents and does nothing if the folder already exists, so tests
    // can call this twice for the same name.
    QString makeFolder(const QString &name) const
    {
        const QString path = m_dir->filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // Where the picker opens with no folder to start from: the Music folder of the home each test gets
    // (Linux), or the user's own (Windows, where a test cannot move the user's known folders).
    QString musicFolder() const
    {
#ifdef Q_OS_WIN
        // On Windows the user's real Music folder, cleaned so it compares with the dialog's
        // absolutePath().
        return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
#else
        // Under the temporary home; init creates it before this is relied on.
        return QDir(m_dir->filePath(QStringLiteral("Music"))).absolutePath();
#endif
    }

private slots:
    // The window program always speaks Portuguese: its start-up installs these texts.
    void initTestCase()
    {
        // Without these texts every Portuguese caption and message compared below would differ, so
        // the whole run stops here.
        QVERIFY(quivel::installPortugueseTexts(*QCoreApplication::instance()));
        // Read once before any test changes them; cleanupTestCase puts them back.
        m_home = qgetenv("HOME");
        m_configHome = qgetenv("XDG_CONFIG_HOME");
    }
    void cleanupTestCase()
    {
        // Restores both variables; a null saved value means the variable was absent and is unset
        // again.
        for (const auto &[name, value] :
             {std::pair{"HOME", m_home}, std::pair{"XDG_CONFIG_HOME", m_configHome}})
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }

    void init()
    {
        // A new directory for each test, so cfg.ini and folders never carry over between tests;
        // cleanup deletes it.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The current directory becomes a "working" folder that is neither the destination nor
        // Music, so a picker falling back to the current directory would open at a place the tests
        // can tell apart.
        QVERIFY(QDir::setCurrent(makeFolder(QStringLiteral("working"))));
#ifndef Q_OS_WIN
        // The Music folder has to exist, because the QVERIFY below checks for it on every
        // platform.
        makeFolder(QStringLiteral("Music"));
        // HOME and XDG_CONFIG_HOME point into the temporary directory, so standard locations are
        // looked up there and not in the real user's home.
        qputenv("HOME", QFile::encodeName(m_dir->path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral(".config"))));
#endif
        // Stops a test early if the place the picker should fall back to is missing, instead of
        // failing later with a less clear comparison.
        QVERIFY(QFileInfo(musicFolder()).isDir());
        // Every profile field a window shows is set here; the folder exists, so a test that
        // changes nothing could save without a warning.
        m_profile = std::make_unique<TUsuario>(iniPath());
        m_profile->setNome(QStringLiteral("Ana"));
        m_profile->setSobrenome(QStringLiteral("Conceição"));
        m_profile->setEmail(QStringLiteral("ana@radio.example"));
        m_profile->setCidade(QStringLiteral("São Paulo"));
        m_profile->setUltimaData(QStringLiteral("05/03/2024 07:00:00"));
        m_profile->setPasta(makeFolder(QStringLiteral("audios")));
        m_messages.clear();
        // Each message box call is recorded and answered with Ok at once, so no modal box waits
        // for a person and tests can assert on text and kind.
        quivel::ui::setResponder([this](const QString &text, quivel::ui::MessageKind kind) {
            m_messages.append({text, kind});
            return quivel::ui::Answer::Ok;
        });
    }
    void cleanup()
    {
        // The responder captures `this`; it is cleared first, so nothing that runs while the
        // profile is torn down can append to a list being reset.
        quivel::ui::setResponder({});
        m_profile.reset();
        // Moves the process out of the temporary tree before it is deleted, so the directory is
        // not the process's current directory when it is removed.
        QDir::setCurrent(QDir::tempPath());
        m_dir.reset();
    }

    // Checks the fixed frame of the window: size, flags, title, colours, folder picker settings,
    // time format, buttons and read-only fields.
    void windowShape()
    {
        TFrmConfiguracoes window(*m_profile, m_format);
        // The form's 386 × 409 and one row for the choice of keeping yesterday's audio.
        QCOMPARE(window.size(), QSize(386, 439));
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(window.windowTitle(), QStringLiteral("Configurações"));
        // The header is drawn above the body where they overlap.
        QWidget *atOverlap = window.pnlFundo->childAt(100, 40);
        QVERIFY(atOverlap == window.pnlHeader || window.pnlHeader->isAncestorOf(atOverlap));
        QCOMPARE(window.pnlHeader->palette().color(QPalette::Window), QColor(31, 114, 190));
        QCOMPARE(window.pnlBody->palette().color(QPalette::Window), QColor(115, 173, 213));
        QCOMPARE(window.dlgPasta->Title(), QStringLiteral("QUIVEL PR"));
        QCOMPARE(window.dlgPasta->Options(), TFolderDialog::TFolderOptions{TFolderDialog::fdoNewDialogStyle});
        QCOMPARE(window.dlgPasta->DialogPosition(), TFolderDialog::fdpScreenCenter);
        QCOMPARE(window.dlgPasta->Caption(), QString());
        // Before any showing the picker's starting folder is the Music folder in native
        // separators, not the profile's "audios" folder.
        QCOMPARE(window.dlgPasta->Directory(), QDir::toNativeSeparators(musicFolder()));
        QCOMPARE(window.edtHora->displayFormat(), QStringLiteral("HH:mm"));
        QVERIFY(!window.edtHora->calendarPopup());
        // None of these buttons can be a default button, so Enter cannot trigger Salvar;
        // enterAndEscapeCloseNothing checks the effect of this.
        for (QPushButton *button :
             {window.btnSalvar, window.btnCancelar, window.btnBuscarPasta, window.btnConexao}) {
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }
        // The two main buttons never take keyboard focus, so a key press cannot be sent to them by
        // focus.
        QCOMPARE(window.btnSalvar->focusPolicy(), Qt::NoFocus);
        QCOMPARE(window.btnCancelar->focusPolicy(), Qt::NoFocus);
        QCOMPARE(window.btnSalvar->iconSize(), QSize(32, 32));
        QCOMPARE(window.btnFechar->iconSize(), QSize(28, 28));
        // These fields can be changed only through the profile or, for the folder, the picker or
        // code; tests that need a typed folder call setText.
        for (QLineEdit *edit :
             {window.edtEmail, window.edtNome, window.edtSobrenome, window.edtCidade, window.edtPasta})
            QVERIFY(edit->isReadOnly());
    }

    // A width of -1 marks rows where only the top-left corner is checked, since a label's size
    // follows its text and font.
    void controlGeometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        // The background panel matches the whole window size, 386 × 439, checked in windowShape.
        QTest::newRow("pnlFundo") << "pnlFundo" << QRect(0, 0, 386, 439) << QString();
        QTest::newRow("pnlHeader") << "pnlHeader" << QRect(2, 2, 382, 41) << QString();
        // The body starts at y 37 while the header goes down to 2 + 41 = 43, which gives the
        // overlap windowShape checks.
        QTest::newRow("pnlBody") << "pnlBody" << QRect(2, 37, 382, 400) << QString();
        QTest::newRow("lblTitle") << "lblTitle" << QRect(16, 8, -1, -1) << "Configurações";
        QTest::newRow("btnFechar") << "btnFechar" << QRect(352, 2, 30, 30) << QString();
        QTest::newRow("lblEmail") << "lblEmail" << QRect(8, 8, -1, -1) << "E-mail:";
        QTest::newRow("lblNome") << "lblNome" << QRect(8, 58, -1, -1) << "Nome:";
        QTest::newRow("lblSobrenome") << "lblSobrenome" << QRect(8, 108, -1, -1) << "Sobrenome:";
        QTest::newRow("lblCidade") << "lblCidade" << QRect(8, 158, -1, -1) << "Cidade:";
        QTest::newRow("lblPasta") << "lblPasta" << QRect(8, 208, -1, -1) << "Pasta:";
        QTest::newRow("lblHora") << "lblHora" << QRect(8, 258, -1, -1) << "Hora:";
        QTest::newRow("edtEmail") << "edtEmail" << QRect(8, 26, 370, 26) << QString();
        QTest::newRow("edtNome") << "edtNome" << QRect(8, 76, 370, 26) << QString();
        QTest::newRow("edtSobrenome") << "edtSobrenome" << QRect(8, 126, 370, 26) << QString();
        QTest::newRow("edtCidade") << "edtCidade" << QRect(8, 176, 370, 26) << QString();
        QTest::newRow("edtPasta") << "edtPasta" << QRect(8, 226, 342, 26) << QString();
        // The button starts at x 349 while the folder field ends at 8 + 342 = 350, so the two
        // share one pixel column.
        QTest::newRow("btnBuscarPasta") << "btnBuscarPasta" << QRect(349, 225, 29, 28) << "...";
        QTest::newRow("edtHora") << "edtHora" << QRect(8, 276, 89, 26) << QString();
        QTest::newRow("chkManterAnterior") << "chkManterAnterior" << QRect(8, 312, 370, 24)
                                           << "Manter o áudio de ontem no ar até chegar o de hoje";
        QTest::newRow("btnConexao") << "btnConexao" << QRect(258, 276, 120, 26) << "Conexão...";
        // The buttons sit one row lower, under the choice.
        QTest::newRow("btnSalvar") << "btnSalvar" << QRect(248, 345, 118, 41) << "Salvar";
        QTest::newRow("btnCancelar") << "btnCancelar" << QRect(8, 345, 140, 41) << "Cancelar";
    }
    // Looks up each control by object name, so renaming a widget fails its row here.
    void controlGeometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        TFrmConfiguracoes window(*m_profile, m_format);
        auto *control = window.findChild<QWidget *>(name);
        QVERIFY(control);
        // Rows with width -1 compare only the position; the others compare the whole geometry.
        if (geometry.width() < 0)
            QCOMPARE(control->pos(), geometry.topLeft());
        else
            QCOMPARE(control->geometry(), geometry);
        // Labels and buttons, including the check box, have their text checked too; rows with a
        // null text then require an empty caption, such as for btnFechar.
        if (auto *label = qobject_cast<QLabel *>(control))
            QCOMPARE(label->text(), text);
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            QCOMPARE(button->text(), text);
    }

    // Empty, out-of-range and non-numeric times all fall back to 08:00; times with or without
    // seconds show hours and minutes.
    void timeShown_data()
    {
        QTest::addColumn<QString>("hora");
        QTest::addColumn<QTime>("shown");
        QTest::newRow("first use: empty") << QString() << QTime(8, 0);
        QTest::newRow("hours and minutes") << QStringLiteral("18:30") << QTime(18, 30);
        QTest::newRow("with seconds") << QStringLiteral("18:30:00") << QTime(18, 30);
        QTest::newRow("no time: 99:99") << QStringLiteral("99:99") << QTime(8, 0);
        QTest::newRow("letters") << QStringLiteral("abc") << QTime(8, 0);
    }
    // Hour and minute are compared on their own so that seconds in the editor do not matter, and
    // the text check makes sure the display drops them.
    void timeShown()
    {
        QFETCH(QString, hora);
        QFETCH(QTime, shown);
        m_profile->setHora(hora);
        auto window = showWindow();
        QCOMPARE(window->edtHora->time().hour(), shown.hour());
        QCOMPARE(window->edtHora->time().minute(), shown.minute());
        QCOMPARE(window->edtHora->text(), shown.toString(QStringLiteral("HH:mm")));
        // The fallback to 08:00 happens silently, so no message may be recorded.
        QVERIFY2(m_messages.isEmpty(), "an unreadable time is replaced without a message");
    }

    // Hides the window, changes every profile field, then shows it again, proving the fields are
    // reloaded at each showing and not only when the window is built.
    void fieldsFilledAtEveryShowing()
    {
        auto window = showWindow();
        QCOMPARE(window->edtEmail->text(), QStringLiteral("ana@radio.example"));
        QCOMPARE(window->edtNome->text(), QStringLiteral("Ana"));
        QCOMPARE(window->edtSobrenome->text(), QStringLiteral("Conceição"));
        QCOMPARE(window->edtCidade->text(), QStringLiteral("São Paulo"));
        QCOMPARE(window->edtPasta->text(), m_profile->Pasta());

        window->hide();
        m_profile->setNome(QStringLiteral("Bia"));
        m_profile->setSobrenome(QStringLiteral("Souza"));
        m_profile->setEmail(QStringLiteral("bia@radio.example"));
        m_profile->setCidade(QStringLiteral("Recife"));
        m_profile->setHora(QStringLiteral("06:15:00"));
        m_profile->setPasta(makeFolder(QStringLiteral("outra")));
        // A time typed into the editor before hiding must be replaced by the profile's 06:15 when
        // the window is shown again.
        window->edtHora->setTime(QTime(23, 59));
        window->show();
        QCOMPARE(window->edtEmail->text(), QStringLiteral("bia@radio.example"));
        QCOMPARE(window->edtNome->text(), QStringLiteral("Bia"));
        QCOMPARE(window->edtSobrenome->text(), QStringLiteral("Souza"));
        QCOMPARE(window->edtCidade->text(), QStringLiteral("Recife"));
        QCOMPARE(window->edtHora->time(), QTime(6, 15));
        QCOMPARE(window->edtPasta->text(), m_profile->Pasta());
    }

    // Blanks and control characters alone count as no folder.
    void emptyFolderIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks and control characters") << QStringLiteral(" \t\r\n ");
    }
    // A refused save shows one warning, keeps the window open, and changes neither the profile nor
    // cfg.ini.
    void emptyFolderIsRefused()
    {
        QFETCH(QString, text);
        // Saved first so cfg.ini exists and "before" holds real bytes to compare against.
        m_profile->SalvarArquivoIni();
        const QByteArray before = fileBytes(iniPath());
        const QString pastaBefore = m_profile->Pasta();
        auto window = showWindow();
        window->edtPasta->setText(text);
        QTest::mouseClick(window->btnSalvar, Qt::LeftButton);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].text, QStringLiteral("A Pasta para salvar arquivos deve ser informada."));
        QCOMPARE(m_messages[0].kind, quivel::ui::MessageKind::Warning);
        QVERIFY(window->isVisible());
        QCOMPARE(m_profile->Pasta(), pastaBefore);
        QCOMPARE(fileBytes(iniPath()), before);
    }

    void missingFolderIsRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("deleted after picking") << QStringLiteral("deleted");
        QTest::newRow("padded with a blank") << QStringLiteral("padded");
        QTest::newRow("a file, not a folder") << QStringLiteral("file");
    }
    // A folder that passed the emptiness check but is not an existing directory is refused with
    // its own warning.
    void missingFolderIsRefused()
    {
        QFETCH(QString, how);
        // A known time lets the test prove that a refused save does not apply the 21:00 set below.
        m_profile->setHora(QStringLiteral("10:00:00"));
        m_profile->SalvarArquivoIni();
        const QByteArray before = fileBytes(iniPath());
        const QString pastaBefore = m_profile->Pasta();
        const QString picked = makeFolder(QStringLiteral("nova"));

        auto window = showWindow();
        pickWith(*window, [&](QFileDialog *dialog) { choose(dialog, picked); });
        // The picker fills the field with native separators.
        QCOMPARE(window->edtPasta->text(), QDir::toNativeSeparators(picked));
        if (how == QLatin1String("deleted")) {
            // The folder existed when it was picked and is gone by Salvar, so the check has to
            // happen at saving time.
            QVERIFY(QDir().rmdir(picked));
        } else if (how == QLatin1String("padded")) {
            // Only the emptiness test strips; the folder test takes the text as it is.
            window->edtPasta->setText(picked + QLatin1Char(' '));
        } else {
            // A real file whose path is put in the field: it exists, but it is not a folder.
            QFile file(m_dir->filePath(QStringLiteral("arquivo.mp3")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            window->edtPasta->setText(file.fileName());
        }
        // Changing the time shows that nothing from the window is applied when the folder is
        // refused.
        window->edtHora->setTime(QTime(21, 0));
        QTest::mouseClick(window->btnSalvar, Qt::LeftButton);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].text, QStringLiteral("A Pasta para salvar arquivos não foi encontrada."));
        QCOMPARE(m_messages[0].kind, quivel::ui::MessageKind::Warning);
        QVERIFY(window->isVisible());
        QCOMPARE(m_profile->Pasta(), pastaBefore);
        QCOMPARE(m_profile->Hora(), QStringLiteral("10:00:00"));
        QCOMPARE(fileBytes(iniPath()), before);
    }

    void closingWritesNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Cancelar") << QStringLiteral("btnCancelar");
        QTest::newRow("header close") << QStringLiteral("btnFechar");
    }
    // Cancelar and the header's close button both hide the window without saving the picked folder
    // or the new time, and without a message.
    void closingWritesNothing()
    {
        QFETCH(QString, button);
        m_profile->setHora(QStringLiteral("10:00:00"));
        m_profile->SalvarArquivoIni();
        const QByteArray before = fileBytes(iniPath());
        const QString pastaBefore = m_profile->Pasta();
        const QString picked = makeFolder(QStringLiteral("nova"));

        auto window = showWindow();
        pickWith(*window, [&](QFileDialog *dialog) { choose(dialog, picked); });
        QCOMPARE(window->edtPasta->text(), QDir::toNativeSeparators(picked));
        window->edtHora->setTime(QTime(21, 0));
        // The button is looked up by the object name from the data row.
        QTest::mouseClick(window->findChild<QAbstractButton *>(button), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QCOMPARE(m_profile->Pasta(), pastaBefore);
        QCOMPARE(m_profile->Hora(), QStringLiteral("10:00:00"));
        QCOMPARE(fileBytes(iniPath()), before);
        QVERIFY(m_messages.isEmpty());
    }

    void pickerOpensAtTheDestinationFolderThenAtLastPick_data()
    {
        QTest::addColumn<QString>("pasta"); // the profile's folder: "audios" exists, "sumiu" does not
        QTest::addColumn<QString>("opensAt");
        QTest::newRow("destination folder set") << "audios"
                                                << "audios";
        // Not at the current folder ("working"), the installation folder of a program started from its
        // shortcut: at the user's Music folder.
        QTest::newRow("no destination folder") << ""
                                               << "Music";
        QTest::newRow("destination folder gone") << "sumiu"
                                                 << "Music";
    }
    // The picker's first opening uses the destination folder if it exists, and the Music folder
    // otherwise; the next opening uses the last folder picked.
    void pickerOpensAtTheDestinationFolderThenAtLastPick()
    {
        QFETCH(QString, pasta);
        QFETCH(QString, opensAt);
        // An empty row leaves the profile's folder null, while "sumiu" gives a path that was never
        // created.
        m_profile->setPasta(pasta.isEmpty() ? QString() : m_dir->filePath(pasta));
        const QString first = makeFolder(QStringLiteral("primeira"));
        auto window = showWindow();
        QVERIFY(QDir::setCurrent(m_dir->path())); // later changes of directory do not matter
        const QString openedAt = pickWith(*window, [&](QFileDialog *dialog) { choose(dialog, first); });
        // Music rows are compared with musicFolder(), the others with the absolute path of the
        // named folder under the temporary directory.
        QCOMPARE(openedAt, opensAt == QLatin1String("Music") ? musicFolder()
                                                             : QDir(m_dir->filePath(opensAt)).absolutePath());
        QCOMPARE(window->edtPasta->text(), QDir::toNativeSeparators(first));

        // The second opening starts at the first pick, "primeira"; rejecting it must leave the
        // field as it was.
        const QString second = pickWith(*window, [](QFileDialog *dialog) { dialog->reject(); });
        QCOMPARE(second, first);
        QCOMPARE(window->edtPasta->text(),
                 QDir::toNativeSeparators(first)); // a cancelled pick changes nothing
    }

    // The stored time keeps the seconds of the time first shown: 18:30:45 edited to 19:10 is
    // stored as 19:10:45, and an empty time shown as 08:00 and left alone is stored as 08:00:00.
    void saveWritesEveryKeyAndCloses_data()
    {
        QTest::addColumn<QString>("hora");
        QTest::addColumn<QTime>("picked");
        QTest::addColumn<QString>("stored");
        QTest::newRow("first use, time untouched") << QString() << QTime() << QStringLiteral("08:00:00");
        QTest::newRow("time changed") << QStringLiteral("18:30") << QTime(7, 5) << QStringLiteral("07:05:00");
        QTest::newRow("seconds of the shown time kept")
            << QStringLiteral("18:30:45") << QTime(19, 10) << QStringLiteral("19:10:45");
    }
    void saveWritesEveryKeyAndCloses()
    {
        QFETCH(QString, hora);
        QFETCH(QTime, picked);
        QFETCH(QString, stored);
        m_profile->setHora(hora);
        // Accented letters that cfg.ini can store, so the save succeeds and the expected bytes can
        // be built with toLatin1.
        const QString folder = makeFolder(QStringLiteral("Áudios da rádio"));

        auto window = showWindow();
        pickWith(*window, [&](QFileDialog *dialog) { choose(dialog, folder); });
        // An invalid QTime in a row means the editor is left as the showing set it.
        if (picked.isValid())
            window->edtHora->setTime(picked);
        QTest::mouseClick(window->btnSalvar, Qt::LeftButton);

        QVERIFY(m_messages.isEmpty());
        QVERIFY(!window->isVisible());
        QCOMPARE(m_profile->Hora(), stored);
        QCOMPARE(m_profile->Pasta(), QDir::toNativeSeparators(folder)); // as shown and stored on Windows
        // The expected file: one [Geral] section, CRLF line ends, keys in a fixed order ending
        // with an empty ID, and text in a single-byte encoding, which is why the time and folder
        // go through toLatin1.
        const QByteArray expected =
            "[Geral]\r\nNome=Ana\r\nSobrenome=Concei\xe7\xe3o\r\n"
            "Email=ana@radio.example\r\nCidade=S\xe3o Paulo\r\n"
            "Data=05/03/2024 07:00:00\r\nHora=" +
            stored.toLatin1() + "\r\nPasta=" + QDir::toNativeSeparators(folder).toLatin1() + "\r\nID=\r\n";
        QCOMPARE(fileBytes(iniPath()), expected);

        // A new showing displays what was saved.
        window->show();
        // The new showing reads back what was saved; the editor shows only hours and minutes, so
        // 19:10:45 appears as 19:10.
        QCOMPARE(window->edtPasta->text(), QDir::toNativeSeparators(folder));
        QCOMPARE(window->edtHora->text(), stored.left(5));
    }

    // A save that cannot write cfg.ini reports an error, keeps the window open, and leaves the
    // profile's folder and time as they were.
    void saveFailureKeepsWindowOpen()
    {
        // The settings file's folder is a file: nothing can be written there.
        const QString blocker = m_dir->filePath(QStringLiteral("bloqueio"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // cfg.ini's parent path is an ordinary file, so no write can create it.
        TUsuario profile(blocker + QStringLiteral("/cfg.ini"));
        const QString previous = makeFolder(QStringLiteral("antiga"));
        profile.setPasta(previous);
        profile.setHora(QStringLiteral("07:30:00"));
        const QString folder = makeFolder(QStringLiteral("nova"));

        TFrmConfiguracoes window(profile, m_format);
        window.show();
        // The text is set directly, skipping the picker; the folder exists, so only the write can
        // fail.
        window.edtPasta->setText(folder);
        window.edtHora->setTime(QTime(9, 45));
        QTest::mouseClick(window.btnSalvar, Qt::LeftButton);

        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].kind, quivel::ui::MessageKind::Error);
        // The error text must name the file that could not be written.
        QVERIFY(m_messages[0].text.contains(QStringLiteral("cfg.ini")));
        QVERIFY(window.isVisible());
        // Not saved, so not in force: the runs go on with what cfg.ini holds.
        QCOMPARE(profile.Pasta(), previous);
        QCOMPARE(profile.Hora(), QStringLiteral("07:30:00"));
        // The window still shows what the user picked, to try again.
        QCOMPARE(window.edtPasta->text(), folder);
    }

    // A folder cfg.ini cannot carry is refused, not saved mangled: every run would then find it missing.
    void folderTheFileCannotCarryIsRefused()
    {
        m_profile->setHora(QStringLiteral("07:30:00"));
        m_profile->SalvarArquivoIni();
        const QByteArray before = readAll(iniPath());
        const QString previous = m_profile->Pasta();
        // Created on disk, so the existence check passes and only the encoding check can refuse
        // it.
        const QString folder = makeFolder(QStringLiteral("радио"));

        auto window = showWindow();
        window->edtPasta->setText(folder);
        window->edtHora->setTime(QTime(9, 45));
        QTest::mouseClick(window->btnSalvar, Qt::LeftButton);

        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].kind, quivel::ui::MessageKind::Error);
        QCOMPARE(m_messages[0].text,
                 QStringLiteral("A pasta %1 não pode ser salva no cfg.ini: contém caracteres "
                                "fora do Windows-1252 (радио).")
                     .arg(QDir::toNativeSeparators(folder)));
        QVERIFY(window->isVisible());
        QCOMPARE(m_profile->Pasta(), previous);
        QCOMPARE(m_profile->Hora(), QStringLiteral("07:30:00"));
        QCOMPARE(readAll(iniPath()), before);
    }

    // The caption's size hint must fit the check box's width, so the caption is not clipped, and
    // the box must lie between the time row and the buttons.
    void keepYesterdayCaptionFitsItsRow()
    {
        TFrmConfiguracoes window(*m_profile, m_format);
        QVERIFY2(window.chkManterAnterior->sizeHint().width() <= window.chkManterAnterior->width(),
                 qPrintable(QString::number(window.chkManterAnterior->sizeHint().width())));
        QVERIFY(window.chkManterAnterior->geometry().bottom() < window.btnSalvar->geometry().top());
        QVERIFY(window.chkManterAnterior->geometry().top() > window.edtHora->geometry().bottom());
    }

    // A file without ManterAnterior shows the box unticked, and saving it unticked adds no key; a
    // changed value is saved as 1 or 0 on the file's last line; Cancelar or close keep the file's
    // value.
    void keepYesterdayShownAndSaved_data()
    {
        QTest::addColumn<QByteArray>("line"); // ManterAnterior in cfg.ini before the window opens
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("button"); // pressed after the box is set to `choice`
        QTest::addColumn<bool>("choice");
        QTest::addColumn<QByteArray>("after"); // the ManterAnterior line afterwards, empty for none
        QTest::newRow("an older file, saved untouched: no key added")
            << QByteArray() << false << "btnSalvar" << false << QByteArray();
        QTest::newRow("an older file, ticked and saved")
            << QByteArray() << false << "btnSalvar" << true << QByteArray("ManterAnterior=1");
        QTest::newRow("on, unticked and saved") << QByteArray("ManterAnterior=1\r\n") << true << "btnSalvar"
                                                << false << QByteArray("ManterAnterior=0");
        QTest::newRow("ticked, then cancelled")
            << QByteArray() << false << "btnCancelar" << true << QByteArray();
        QTest::newRow("unticked, then closed") << QByteArray("ManterAnterior=1\r\n") << true << "btnFechar"
                                               << false << QByteArray("ManterAnterior=1");
    }
    // The key is added to cfg.ini by hand after the profile is saved, so the window must read it
    // from the file when it is shown.
    void keepYesterdayShownAndSaved()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, shown);
        QFETCH(QString, button);
        QFETCH(bool, choice);
        QFETCH(QByteArray, after);
        m_profile->setHora(QStringLiteral("06:00:00"));
        m_profile->SalvarArquivoIni();
        // Appends the data row's line after the saved keys, where a hand edit would put it.
        QVERIFY(writeAll(iniPath(), fileBytes(iniPath()) + line));

        auto window = showWindow(); // reads cfg.ini again, as it does for the other program's saves
        QCOMPARE(window->chkManterAnterior->isChecked(), shown);
        // The box is clicked only when its state has to change, so each row ends with the box
        // equal to `choice`.
        if (choice != shown)
            QTest::mouseClick(window->chkManterAnterior, Qt::LeftButton);
        QCOMPARE(window->chkManterAnterior->isChecked(), choice);
        QTest::mouseClick(window->findChild<QAbstractButton *>(button), Qt::LeftButton);

        QVERIFY(m_messages.isEmpty());
        QVERIFY(!window->isVisible());
        const bool saved = button == QLatin1String("btnSalvar");
        // The profile's value changes only through Salvar; after Cancelar or close it is still the
        // value read from the file.
        QCOMPARE(m_profile->ManterAnterior(), saved ? choice : shown);
        const QByteArray file = fileBytes(iniPath());
        // The key must appear once or not at all, never twice.
        QCOMPARE(file.count("ManterAnterior"), after.isEmpty() ? 0 : 1);
        // When present, the key is the file's last line, directly after a CRLF.
        if (!after.isEmpty())
            QVERIFY2(file.endsWith("\r\n" + after + "\r\n"), file.constData());
    }

    // Each row gives the file's connection lines before, what the dialog is set to, the lines
    // expected after Salvar, and what a later opening of the dialog shows.
    void connectionChoiceSavedWithSalvar_data()
    {
        QTest::addColumn<QByteArray>("before"); // cfg.ini's connection lines before the window opens
        QTest::addColumn<QString>("choice");    // "none", "system", or the address for "Usar este proxy"
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("cap");          // 0: unticked
        QTest::addColumn<QByteArray>("after"); // the connection lines after Salvar
        QTest::addColumn<QString>("reopened"); // what the dialog shows at the window's next showing
        // Keeping the system proxy with no cap on a file without connection keys writes no keys at
        // all.
        QTest::newRow("an older file, OK untouched: nothing added")
            << QByteArray() << "system"
            << ""
            << "" << 0 << QByteArray() << "system [] / cap off 1000";
        QTest::newRow("no proxy") << QByteArray() << "none"
                                  << ""
                                  << "" << 0 << QByteArray("Proxy=nenhum\r\n") << "none [] / cap off 1000";
        // The password line is compared as the exact bytes given here, not as the typed text.
        QTest::newRow("this proxy, its user and password, and a cap")
            << QByteArray() << "10.0.0.1:3128"
            << "estudio"
            << "abc" << 512
            << QByteArray("Proxy=10.0.0.1:3128\r\nProxyUsuario=estudio\r\nProxySenha=\xB4\xAA\xAF\r\n"
                          "LimiteKbps=512\r\n")
            << "this [10.0.0.1:3128] estudio/abc cap on 512";
        // Blanks around a typed address are trimmed before it is saved and shown.
        QTest::newRow("blanks around the address dropped")
            << QByteArray() << " proxy.local:8080 "
            << ""
            << "" << 0 << QByteArray("Proxy=proxy.local:8080\r\n")
            << "this [proxy.local:8080] / cap off 1000";
        // Going back to the system proxy writes Proxy=sistema, and taking the cap away leaves
        // LimiteKbps with an empty value instead of removing the line.
        QTest::newRow("back to the system's, the cap taken away")
            << QByteArray("Proxy=10.0.0.1:3128\r\nLimiteKbps=512\r\n") << "system"
            << ""
            << "" << 0 << QByteArray("Proxy=sistema\r\nLimiteKbps=\r\n") << "system [] / cap off 1000";
        QTest::newRow("the cap alone")
            << QByteArray() << "system"
            << ""
            << "" << 2000 << QByteArray("LimiteKbps=2000\r\n") << "system [] / cap on 2000";
        // A cap that is not a number opens as no cap and, while untouched, is written back
        // unchanged.
        QTest::newRow("a cap edited by hand is shown as none and left as it was")
            << QByteArray("Proxy=nenhum\r\nLimiteKbps=rapido\r\n") << "none"
            << ""
            << "" << 0 << QByteArray("Proxy=nenhum\r\nLimiteKbps=rapido\r\n") << "none [] / cap off 1000";
    }
    // The dialog's OK hands its choice to the window, whose Salvar saves it with the rest, and a new showing
    // shows what was saved.
    void connectionChoiceSavedWithSalvar()
    {
        // OK only hands the dialog's choice to the window; the file changes at Salvar, and a new
        // showing displays what was saved.
        QFETCH(QByteArray, before);
        QFETCH(QString, choice);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, cap);
        QFETCH(QByteArray, after);
        QFETCH(QString, reopened);
        // Writes the profile and appends the row's connection lines, returning the file without
        // them.
        const QByteArray base = savedWith(before);
        QVERIFY(!base.isEmpty());

        auto window = showWindow();
        openConnection(*window, [&](ConnectionDialog &dialog) {
            if (choice == QLatin1String("none")) {
                pick(dialog.optNoProxy);
            } else if (choice == QLatin1String("system")) {
                pick(dialog.optSystemProxy);
            } else {
                pick(dialog.optThisProxy);
                dialog.edtProxy->setText(choice);
            }
            dialog.edtUser->setText(user);
            dialog.edtPassword->setText(password);
            // The box is clicked only if its state differs from what the row needs, and a cap
            // above 0 means ticked.
            if (dialog.chkLimit->isChecked() != (cap > 0))
                QTest::mouseClick(dialog.chkLimit, Qt::LeftButton);
            if (cap > 0)
                dialog.spnLimit->setValue(cap);
            QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
            // A valid choice closes the dialog on OK.
            QVERIFY(!dialog.isVisible());
        });
        // Nothing is saved before the window's Salvar.
        QCOMPARE(fileBytes(iniPath()), base + before);
        QTest::mouseClick(window->btnSalvar, Qt::LeftButton);

        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.value(0).text));
        QVERIFY(!window->isVisible());
        QCOMPARE(fileBytes(iniPath()), base + after);
        // A row with no cap gives 0 here.
        QCOMPARE(m_profile->LimiteKbps(), qint64(cap));
        QCOMPARE(m_profile->ProxyUsuario(), user);
        QCOMPARE(m_profile->ProxySenha(), password);
        // The proxy's choice is in force at once, as the companion's config makes it.
        QCOMPARE(m_profile->service().session().proxy().password, password);

        // Showing again reloads the window from the file, and the dialog opened afterwards shows
        // the saved choice.
        window->show();
        QString reading;
        openConnection(*window, [&](ConnectionDialog &dialog) { reading = shown(dialog); });
        QCOMPARE(reading, reopened);
    }

    void connectionDroppedUnlessSaved_data()
    {
        QTest::addColumn<QString>("dialogButton");
        QTest::addColumn<QString>("windowButton");
        QTest::newRow("the dialog's Cancelar, then Salvar") << "btnCancel"
                                                            << "btnSalvar";
        QTest::newRow("the dialog's close button, then Salvar") << "btnClose"
                                                                << "btnSalvar";
        QTest::newRow("OK, then the window's Cancelar") << "btnOk"
                                                        << "btnCancelar";
        QTest::newRow("OK, then the window's close button") << "btnOk"
                                                            << "btnFechar";
    }
    // Changes made in the dialog are lost unless OK is followed by the window's Salvar: cancelling
    // or closing either one leaves cfg.ini and the profile as they were.
    void connectionDroppedUnlessSaved()
    {
        QFETCH(QString, dialogButton);
        QFETCH(QString, windowButton);
        // A file with a proxy, a user and a cap but no password, so the dialog opens with the
        // proxy chosen and the cap ticked.
        const QByteArray before("Proxy=10.0.0.1:3128\r\nProxyUsuario=estudio\r\nLimiteKbps=512\r\n");
        const QByteArray base = savedWith(before);
        QVERIFY(!base.isEmpty());

        auto window = showWindow();
        openConnection(*window, [&](ConnectionDialog &dialog) {
            pick(dialog.optNoProxy);
            dialog.edtUser->setText(QStringLiteral("outro"));
            QTest::mouseClick(dialog.chkLimit, Qt::LeftButton);
            // The cap started ticked from LimiteKbps=512, so one click unticks it.
            QVERIFY(!dialog.chkLimit->isChecked());
            // The dialog's button is looked up by the object name from the data row.
            QTest::mouseClick(dialog.findChild<QAbstractButton *>(dialogButton), Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
        });
        QTest::mouseClick(window->findChild<QAbstractButton *>(windowButton), Qt::LeftButton);

        QVERIFY(m_messages.isEmpty());
        QVERIFY(!window->isVisible());
        QCOMPARE(fileBytes(iniPath()), base + before);
        QCOMPARE(m_profile->Proxy(), QStringLiteral("10.0.0.1:3128"));
        QCOMPARE(m_profile->ProxyUsuario(), QStringLiteral("estudio"));
        QCOMPARE(m_profile->LimiteKbps(), qint64(512));

        window->show();
        QString reading;
        openConnection(*window, [&](ConnectionDialog &dialog) { reading = shown(dialog); });
        // The password is empty because the file has no ProxySenha line.
        QCOMPARE(reading, QStringLiteral("this [10.0.0.1:3128] estudio/ cap on 512"));
    }

    // A typed address with no port, a port above 65535, a blank inside it or no text at all is
    // refused with its own warning, and so is a bad address read from cfg.ini.
    void addressThatIsNoneIsRefused_data()
    {
        QTest::addColumn<QByteArray>("before"); // cfg.ini's Proxy line, empty for none
        // A null value leaves the dialog as it opened, which tests the address the window read
        // from the file.
        QTest::addColumn<QString>("typed");     // null: the address as the dialog shows it
        QTest::addColumn<QString>("message");
        QTest::newRow("no port") << QByteArray() << "proxy.local"
                                 << "O endereço do proxy \"proxy.local\" não tem porta: digite-o como "
                                    "endereço:porta, por exemplo 10.0.0.1:3128.";
        QTest::newRow("a port out of range")
            << QByteArray() << "proxy.local:70000"
            << "A porta do endereço do proxy \"proxy.local:70000\" deve ser um número de 1 a 65535.";
        QTest::newRow("a blank inside") << QByteArray() << "proxy local:3128"
                                        << "O endereço do proxy \"proxy local:3128\" tem um espaço: digite-o "
                                           "como endereço:porta, sem espaços.";
        QTest::newRow("nothing typed") << QByteArray() << ""
                                       << "Digite o endereço e a porta do proxy como endereço:porta, por "
                                          "exemplo 10.0.0.1:3128.";
        QTest::newRow("an address edited by hand into cfg.ini, shown to be mended")
            << QByteArray("Proxy=proxy.local\r\n") << QString()
            << "O endereço do proxy \"proxy.local\" não tem porta: digite-o como endereço:porta, por exemplo "
               "10.0.0.1:3128.";
    }
    // The dialog stays open, saying what is wrong, and the choice it refused goes nowhere.
    void addressThatIsNoneIsRefused()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        const QByteArray base = savedWith(before);
        QVERIFY(!base.isEmpty());
        auto window = showWindow();
        // Read after the showing, which reloads the proxy from cfg.ini.
        const QString proxyBefore = m_profile->Proxy(); // as the showing read cfg.ini
        bool stayedOpen = false;
        QString shownThen;
        openConnection(*window, [&](ConnectionDialog &dialog) {
            if (!typed.isNull()) {
                pick(dialog.optThisProxy);
                dialog.edtProxy->setText(typed);
            }
            shownThen = shown(dialog);
            // OK on a refused address keeps the dialog open; Cancel then closes it so the click
            // can return.
            QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
            stayedOpen = dialog.isVisible();
            QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
        });
        QVERIFY(stayedOpen);
        // In every row the dialog was on "Usar este proxy" when OK was pressed, including the row
        // read from cfg.ini.
        QVERIFY2(shownThen.startsWith(QLatin1String("this [")), qPrintable(shownThen));
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].text, message);
        QCOMPARE(m_messages[0].kind, quivel::ui::MessageKind::Warning);

        // Salvar after the refusal adds no second message and leaves the file bytes and the proxy
        // unchanged.
        QTest::mouseClick(window->btnSalvar, Qt::LeftButton);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(fileBytes(iniPath()), base + before);
        QCOMPARE(m_profile->Proxy(), proxyBefore);
    }

    // With default settings the system proxy is chosen and focused, the address field is off, and
    // the cap is off; each choice then turns on only the fields it uses.
    void dialogEnablesWhatTheChoiceUses()
    {
        quivel::ui::ConnectionSettings settings;
        ConnectionDialog dialog(settings);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Conexão com o serviço"));
        QCOMPARE(dialog.edtPassword->echoMode(), QLineEdit::Password);
        QVERIFY(dialog.optSystemProxy->isChecked());
        QCOMPARE(dialog.focusWidget(), dialog.optSystemProxy);
        QVERIFY(!dialog.edtProxy->isEnabled());
        QVERIFY(dialog.edtUser->isEnabled() && dialog.edtPassword->isEnabled());
        QVERIFY(!dialog.chkLimit->isChecked());
        QVERIFY(!dialog.spnLimit->isEnabled());

        pick(dialog.optNoProxy);
        QVERIFY(!dialog.edtProxy->isEnabled());
        // With no proxy, user and password are turned off too.
        QVERIFY(!dialog.edtUser->isEnabled() && !dialog.edtPassword->isEnabled());
        pick(dialog.optThisProxy);
        QVERIFY(dialog.edtProxy->isEnabled());
        QVERIFY(dialog.edtUser->isEnabled() && dialog.edtPassword->isEnabled());
        // Ticking the cap turns on the spin box with the suggested value, and its maximum matches
        // the largest cap the profile takes.
        QTest::mouseClick(dialog.chkLimit, Qt::LeftButton);
        QVERIFY(dialog.spnLimit->isEnabled());
        QCOMPARE(dialog.spnLimit->value(), ConnectionDialog::suggestedLimitKbps);
        QCOMPARE(dialog.spnLimit->maximum(), int(TUsuario::maiorLimiteKbps));
        // The dialog only reads its settings until OK, so clicking options leaves them equal to a
        // default-built value.
        QCOMPARE(settings, quivel::ui::ConnectionSettings{}); // nothing taken before OK
    }

    // Opened with the largest cap so the spin box has to show its widest number.
    void capRowFitsTheDialog()
    {
        quivel::ui::ConnectionSettings settings{QString(), QString(), QString(), TUsuario::maiorLimiteKbps};
        ConnectionDialog dialog(settings);
        QVERIFY(dialog.chkLimit->sizeHint().width() <= dialog.chkLimit->width());
        // The cap row goes from left to right as check box, spin box, unit label, none
        // overlapping, and the label ends more than 8 pixels inside the body.
        QVERIFY(dialog.spnLimit->geometry().left() > dialog.chkLimit->geometry().right());
        QVERIFY(dialog.lblKbps->geometry().left() > dialog.spnLimit->geometry().right());
        QVERIFY2(dialog.lblKbps->geometry().right() < dialog.pnlBody->width() - 8,
                 qPrintable(QString::number(dialog.lblKbps->geometry().right())));
        // The largest cap shows whole.
        QVERIFY2(dialog.spnLimit->sizeHint().width() <= dialog.spnLimit->width(),
                 qPrintable(QString::number(dialog.spnLimit->sizeHint().width())));
        // The cap row ends above the OK button.
        QVERIFY(dialog.lblKbps->geometry().bottom() < dialog.btnOk->geometry().top());
        // Narrower than the settings window, whose edges stay in sight around it.
        QVERIFY(dialog.width() < TFrmConfiguracoes(*m_profile, m_format).width());
    }

    // A proxy password cfg.ini cannot carry fails the save, and what the dialog chose with it is not in
    // force either: the cap, the proxy, and the session's password stay as cfg.ini has them.
    void connectionTheFileCannotCarryIsRefused()
    {
        const QByteArray base = savedWith(QByteArray());
        QVERIFY(!base.isEmpty());
        auto window = showWindow();
        openConnection(*window, [&](ConnectionDialog &dialog) {
            pick(dialog.optThisProxy);
            dialog.edtProxy->setText(QStringLiteral("10.0.0.1:3128"));
            dialog.edtPassword->setText(QStringLiteral("senhaΩ"));
            QTest::mouseClick(dialog.chkLimit, Qt::LeftButton);
            dialog.spnLimit->setValue(512);
            QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        });
        QTest::mouseClick(window->btnSalvar, Qt::LeftButton);

        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].kind, quivel::ui::MessageKind::Error);
        QCOMPARE(m_messages[0].text,
                 QStringLiteral("A senha do proxy não pode ser salva no cfg.ini: contém caracteres fora do "
                                "Windows-1252."));
        QVERIFY(window->isVisible());
        // Nothing is appended to the file saved by savedWith.
        QCOMPARE(fileBytes(iniPath()), base);
        QCOMPARE(m_profile->Proxy(), QString());
        QCOMPARE(m_profile->ProxySenha(), QString());
        QCOMPARE(m_profile->LimiteKbps(), qint64(0));
        // The session keeps the system proxy mode it had from the file, and an empty password.
        QCOMPARE(m_profile->service().session().proxy().mode, quivel::http::ProxyChoice::Mode::System);
        QCOMPARE(m_profile->service().session().proxy().password, QString());
    }

    // Esc, Enter and keypad Enter, sent to the window or to the time editor, neither close the
    // window nor save.
    void enterAndEscapeCloseNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focus");
        QTest::newRow("Esc on the window") << int(Qt::Key_Escape) << QString();
        QTest::newRow("Enter on the window") << int(Qt::Key_Return) << QString();
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << QString();
        QTest::newRow("Enter in the time") << int(Qt::Key_Return) << QStringLiteral("edtHora");
        QTest::newRow("Esc in the time") << int(Qt::Key_Escape) << QStringLiteral("edtHora");
    }
    void enterAndEscapeCloseNothing()
    {
        QFETCH(int, key);
        QFETCH(QString, focus);
        m_profile->SalvarArquivoIni();
        const QByteArray before = fileBytes(iniPath());
        auto window = showWindow();
        // Without a focus name the key goes to the window itself.
        QWidget *target = window.get();
        if (!focus.isEmpty()) {
            target = window->findChild<QWidget *>(focus);
            target->setFocus();
        }
        // The window must stay open, show no message, and leave cfg.ini's bytes as they were.
        QTest::keyClick(target, Qt::Key(key));
        QVERIFY(window->isVisible());
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(fileBytes(iniPath()), before);
    }
};

// Creates the application object the widgets need, runs every private slot as a test, and returns
// the failure count as the exit code.
QTEST_MAIN(TestSettings)
#include "test_settings.moc"
