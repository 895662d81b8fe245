/*
 * Checks the pt_BR translation file in several ways. readTs parses the .ts XML, embedded as a
 * resource, into Message records. incompleteEntries turns unfinished, empty or
 * placeholder-mismatched entries into one report, and the slots assert that report is empty. Other
 * slots compare the compiled .qm against the same .ts and check that installPortugueseTexts
 * reaches both the program's texts and Qt's own button labels. When built with an lupdate path, a
 * slot reruns lupdate on a temporary copy to catch texts added to or dropped from the sources.
 */
#include "base/Translations.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

// One <message> of a .ts file, together with the context name that enclosed it.
struct Message {
    QString context;
    QString source;
    // Set from numerus="yes"; translations then holds the numerusform texts rather than the
    // translation element's own text.
    bool numerus = false;
    QString type;             // the translation's type attribute: empty when finished
    QStringList translations; // one, or one per plural form
};

// Parses the file as a flat stream: the latest <name> sets the context, each <message> start
// resets the record, and each </message> end appends it. On an open failure it returns an empty
// list with error set; on an XML error it returns what was read so far, also with error set, so
// callers check error first.
QList<Message> readTs(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QList<Message> messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            // Appending at the end element, not the start, means source and translations are
            // already filled in.
            if (xml.isEndElement() && xml.name() == u"message")
                messages.append(message);
            continue;
        }
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            // Replaces the whole record, so nothing from the previous message carries over into
            // this one.
            message =
                Message{context, {}, xml.attributes().value(QLatin1String("numerus")) == u"yes", {}, {}};
        } else if (xml.name() == u"source") {
            message.source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            // Taken from the start element's attributes before readElementText moves the reader
            // past it; a finished entry has none, an unfinished one says so here.
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            // A plural message's translation element only wraps numerusform children, so its own
            // text is skipped; the forms arrive through the branch below.
            if (!message.numerus)
                message.translations.append(xml.readElementText());
        } else if (xml.name() == u"numerusform") {
            message.translations.append(xml.readElementText());
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return messages;
}

// Collects the distinct markers (%1, %12, %n), so order and repetition are ignored: "%n de %1
// arquivos" gives {"%n", "%1"}, the same as "%1 ... %n ... %1".
QSet<QString> placeholders(const QString &text)
{
    // Static, so the pattern is compiled once for all calls.
    static const QRegularExpression marker(QStringLiteral("%(\\d+|n)"));
    QSet<QString> found;
    for (const QRegularExpressionMatch &m : marker.globalMatch(text))
        found.insert(m.captured());
    return found;
}

// Every entry translated, none left over from a text the code no longer has.
QString incompleteEntries(const QList<Message> &messages)
{
    QStringList problems;
    for (const Message &m : messages) {
        // Label each problem line starts with, e.g. Http: "a %1".
        const QString where = m.context + QStringLiteral(": \"") + m.source + u'"';
        // Any non-empty type marks the entry as not done; it is reported once and its texts are
        // not checked further.
        if (!m.type.isEmpty()) {
            problems << where + QStringLiteral(" is ") + m.type;
            continue;
        }
        // Catches both a message with no text at all and a plural message with one empty form.
        if (m.translations.isEmpty() || m.translations.contains(QString()))
            problems << where + QStringLiteral(" has no translation");
        for (const QString &t : m.translations) {
            // Every form, plural ones included, must carry exactly the source's set: "um" for "a
            // %1" fails because {} differs from {"%1"}.
            if (placeholders(t) != placeholders(m.source))
                problems << where + QStringLiteral(" has other placeholders in \"") + t + u'"';
        }
    }
    // An empty string when nothing is wrong, which is what the tests assert.
    return problems.join(u'\n');
}

const QString tsResource = QStringLiteral(":/source/quivel_pt_BR.ts");

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    void everyTextHasItsTranslation()
    {
        QString error;
        const QList<Message> messages = readTs(tsResource, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Guards against a parse that found almost nothing, which would pass the completeness
        // check trivially.
        QVERIFY(messages.size() > 50);
        const QString problems = incompleteEntries(messages);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // Shows the check is not vacuous: an entry typed unfinished, and one whose translation drops
    // %1, must each produce a report.
    void theCheckSeesAnUnfinishedEntry()
    {
        const QList<Message> unfinished{{QStringLiteral("Http"),
                                         QStringLiteral("a %1"),
                                         false,
                                         QStringLiteral("unfinished"),
                                         {QString()}}};
        QVERIFY(!incompleteEntries(unfinished).isEmpty());
        const QList<Message> lostPlaceholder{
            {QStringLiteral("Http"), QStringLiteral("a %1"), false, {}, {QStringLiteral("um")}}};
        QVERIFY(!incompleteEntries(lostPlaceholder).isEmpty());
    }

    // The compiled file in the executable gives back what the .ts says, for every entry.
    void compiledTranslationIsEmbedded()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/quivel_pt_BR.qm")));
        QString error;
        const QList<Message> messages = readTs(tsResource, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const Message &m : messages) {
            const QByteArray context = m.context.toUtf8();
            const QByteArray source = m.source.toUtf8();
            if (m.numerus) {
                // Count 1 is expected to pick the first plural form and 5 the second; value()
                // yields an empty string for a missing form, so a short list fails the comparison
                // instead of crashing.
                QCOMPARE(translator.translate(context, source, nullptr, 1), m.translations.value(0));
                QCOMPARE(translator.translate(context, source, nullptr, 5), m.translations.value(1));
            } else {
                QCOMPARE(translator.translate(context, source), m.translations.value(0));
            }
        }
    }

    void installedTextsReachTheCodeAndQtsOwn()
    {
        // Installs into the running application; the translate calls below go through whatever it
        // installed.
        QVERIFY(quivel::installPortugueseTexts(*QCoreApplication::instance()));
        // Context and source must match the .ts character for character, or translate hands back
        // the English source and the comparison fails.
        QCOMPARE(QCoreApplication::translate("Http",
                                             "Could not connect to the server %1: it refused the connection. "
                                             "The network reached it, but the service is not running at "
                                             "that address: check the server's address, or wait for the "
                                             "service.")
                     .arg(QStringLiteral("127.0.0.1:8080")),
                 QStringLiteral(
                     "Sem conexão com o servidor 127.0.0.1:8080: ele recusou a conexão. A rede chegou até "
                     "ele, mas o serviço não está no ar nesse endereço: confira o endereço do servidor ou "
                     "aguarde o serviço."));
        // translate fills %n with the count 2 itself; %1 is filled afterwards by arg(5).
        QCOMPARE(QCoreApplication::translate("Cli", "%n of %1 files were not saved.", nullptr, 2).arg(5),
                 QStringLiteral("2 de 5 arquivos não foram salvos."));
        // QMessageBox's standard button texts come from Qt's own translations, so this shows those
        // were installed as well.
        QMessageBox box(QMessageBox::Question, QStringLiteral("QUIVEL PR"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No);
        // Removing '&' ignores any mnemonic marker the translation carries.
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Sim"));
        QCOMPARE(box.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("Não"));
    }

    // A text added to the code without its translation, or one the code no longer has, fails here.
    void translationFileIsUpToDate()
    {
#ifndef QUIVEL_LUPDATE
        // Without an lupdate path at build time there is nothing to run, so the test is skipped
        // rather than failed.
        QSKIP("lupdate runs on the build machine only");
#else
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString copy = dir.filePath(QStringLiteral("quivel_pt_BR.ts"));
        // lupdate rewrites the copy; the resource itself cannot be written.
        QVERIFY(QFile::copy(tsResource, copy));
        // The copy may come out read-only, and lupdate must be able to rewrite it.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        QProcess lupdate;
        // -locations none keeps source references out of the file; the @ argument names a file
        // listing the translated sources. New texts arrive without a translation and texts gone
        // from the sources get a type set, so incompleteEntries reports both.
        lupdate.start(QStringLiteral(QUIVEL_LUPDATE),
                      {QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-I"),
                       QStringLiteral(QUIVEL_SOURCE_INCLUDE_DIR),
                       QStringLiteral("@" QUIVEL_TRANSLATED_SOURCES_LIST), QStringLiteral("-ts"), copy});
        // Allows lupdate up to two minutes before failing.
        QVERIFY(lupdate.waitForFinished(120000));
        // On a non-zero exit, lupdate's stderr becomes the failure message.
        QVERIFY2(lupdate.exitCode() == 0, lupdate.readAllStandardError().constData());
        QString error;
        const QList<Message> messages = readTs(copy, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString problems = incompleteEntries(messages);
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("run the target update_translations and "
                                                               "translate:\n") +
                                                problems));
#endif
    }
};

QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
