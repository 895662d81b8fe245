// The application and quivel-sync share one cfg.ini: what one of them saves stands, also while the other
// runs its schedule.
#include "CompanionRun.h"
#include "HttpFixture.h"
#include "StopRequest.h"
#include "TestFiles.h"
#include "account/U_Usuario.h"
#include "gui/MessageBox.h"
#include "gui/U_Configuracoes.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

namespace {

const QByteArray signInPath = "/Get/AplicativoCliente.aspx";
const QByteArray listPath = "/Get/AplicativoAudios.aspx";
const QByteArray activeAnswer =
    R"([{"nome":"Rádio","sobrenome":"Central","email":"radio@example.com","cidade":"Natal","ativo":"S"}])";

// An ID3 header and 4096 filler bytes, served for a.mp3; the tests expect exactly this body in
// DORVENTILA.MP3 after each run.
HttpFixture::Answer audioAnswer()
{
    HttpFixture::Answer answer;
    answer.body = QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + QByteArray(4096, 'a');
    answer.contentType = "audio/mpeg";
    return answer;
}

} // namespace

class TestSharedProfile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_ini, m_journal, m_folderA, m_folderB;
    HttpFixture *m_fixture = nullptr;
    QProcess *m_watch = nullptr;

    // The runs the watch has recorded so far: one journal line each, written when the run has ended.
    qsizetype recordedRuns() const { return readAll(m_journal).count('\n'); }

    // A watch whose minute's check comes every 300 ms; its first run has ended when this returns.
    void startWatch()
    {
        // The first check comes after 100 ms and each later one 300 ms apart; waiting for the
        // first journal line means the run has finished writing folder A before a test changes
        // cfg.ini.
        m_watch = new QProcess(this);
        prepareForStopRequests(*m_watch);
        m_watch->start(QStringLiteral(QUIVEL_SYNC_PATH),
                       {"--config", m_ini, "--server", m_fixture->baseUrl().toString(), "watch",
                        "--first-check-ms", "100", "--check-ms", "300"});
        QVERIFY(m_watch->waitForStarted(10000));
        QTRY_COMPARE_WITH_TIMEOUT(recordedRuns(), 1, 30000);
        QCOMPARE(readAll(m_folderA + "/DORVENTILA.MP3"), audioAnswer().body);
    }

    // Returns the whole line "key=value" without its CRLF, found only after a preceding CRLF, so a
    // key on the file's first line yields an empty array. Example: "\r\nHora=07:30:00\r\n" puts at
    // on the '\r', and mid(at + 2, …) yields "Hora=07:30:00"; with no CRLF after the line, the
    // negative length makes mid return the rest of the file.
    QByteArray savedLine(const QByteArray &key) const
    {
        const QByteArray ini = readAll(m_ini);
        const qsizetype at = ini.indexOf("\r\n" + key + "=");
        return at < 0 ? QByteArray() : ini.mid(at + 2, ini.indexOf("\r\n", at + 2) - at - 2);
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_ini = m_dir.filePath("cfg.ini");
        m_journal = m_dir.filePath("journal.jsonl");
        // m_dir lives across all test functions, so files from the previous test are removed here
        // rather than overwritten piecemeal.
        QFile::remove(m_ini);
        QFile::remove(m_journal);
        m_folderA = m_dir.filePath("a");
        m_folderB = m_dir.filePath("b");
        for (const QString &folder : {m_folderA, m_folderB}) {
            QDir(folder).removeRecursively();
            QVERIFY(QDir().mkpath(folder));
        }
        m_fixture = new HttpFixture(this);
        m_fixture->route(signInPath, HttpFixture::json(activeAnswer));
        m_fixture->route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"}])"));
        m_fixture->route("/Audios/a.mp3", audioAnswer());

        // Each test starts from this saved profile: folder A and a daily time of 06:00:00, which
        // the settings test later replaces with 07:30.
        TUsuario profile(m_ini);
        profile.setEmail("radio@example.com");
        profile.setSenha("segredo");
        profile.setPasta(m_folderA);
        profile.setHora("06:00:00");
        profile.SalvarArquivoIni();
    }

    void cleanup()
    {
        if (m_watch) {
            // A watch that does not accept the stop request is killed, so the 30 s wait below does
            // not run out.
            if (!requestStop(*m_watch))
                m_watch->kill();
            QVERIFY(m_watch->waitForFinished(30000));
            delete m_watch;
            m_watch = nullptr;
        }
        delete m_fixture;
        m_fixture = nullptr;
        // The settings test's responder captures its local messages list by reference; clearing it
        // here keeps later message boxes from writing into that ended test's list.
        quivel::ui::setResponder({});
    }

    // quivel-sync config while a watch runs: the watch's next check goes to the new folder, and its run
    // leaves the new folder in cfg.ini.
    void folderSavedByConfigDuringAWatch()
    {
        startWatch();

        // The companion runs as a separate process and must exit 0 while the watch still holds its
        // schedule on the same cfg.ini.
        const CompanionOutcome config = runCompanion(QStringLiteral(QUIVEL_SYNC_PATH),
                                                     {"--config", m_ini, "config", "--folder", m_folderB});
        QVERIFY2(config.exitCode == 0, config.err.constData());

        QTRY_COMPARE_WITH_TIMEOUT(recordedRuns(), 2, 30000);
        QCOMPARE(readAll(m_folderB + "/DORVENTILA.MP3"), audioAnswer().body);
        // The config command stores the folder with native separators; the run that follows must
        // not replace that line.
        QCOMPARE(savedLine("Pasta"), "Pasta=" + QDir::toNativeSeparators(m_folderB).toLocal8Bit());
    }

    // The settings window shows what the companion saved, and what it saves is the watch's next folder.
    void settingsWindowBesideAWatch()
    {
        TUsuario profile(m_ini);
        // The profile is loaded before the companion saves 07:30, so the time check below needs
        // the window to show the value saved after loading.
        QVERIFY(profile.carregarPerfil());
        startWatch();
        const CompanionOutcome config =
            runCompanion(QStringLiteral(QUIVEL_SYNC_PATH), {"--config", m_ini, "config", "--time", "07:30"});
        QVERIFY2(config.exitCode == 0, config.err.constData());
        QList<QString> messages;
        // Every message box is recorded and answered Ok; the save click must raise none.
        quivel::ui::setResponder([&](const QString &text, quivel::ui::MessageKind) {
            messages << text;
            return quivel::ui::Answer::Ok;
        });

        TFrmConfiguracoes window(profile,
                                 quivel::FormatSettings::fromLocale(QLocale(QStringLiteral("pt_BR"))));
        window.show();
        QCOMPARE(window.edtHora->time(), QTime(7, 30));
        window.edtPasta->setText(m_folderB);
        QTest::mouseClick(window.btnSalvar, Qt::LeftButton);
        QCOMPARE(messages, QList<QString>());

        QTRY_COMPARE_WITH_TIMEOUT(recordedRuns(), 2, 30000);
        QCOMPARE(readAll(m_folderB + "/DORVENTILA.MP3"), audioAnswer().body);
        // The folder the window saved is compared as typed, without native separators, unlike the
        // config command's line.
        QCOMPARE(savedLine("Pasta"), "Pasta=" + m_folderB.toLocal8Bit());
        QCOMPARE(savedLine("Hora"), QByteArray("Hora=07:30:00"));
    }
};

QTEST_MAIN(TestSharedProfile)
#include "test_shared_profile.moc"
