/*
 * Tests the message box helpers. messageBox shows a real QMessageBox unless a responder set with
 * setResponder answers in its place. showFailure lets only one failure box be open at a time, and
 * showNotice keeps a single non-modal information box that closeNotice or the operator dismisses.
 * The call under test blocks in the box's modal loop, so the real-box tests queue a zero-delay
 * timer that acts on the box once that loop runs. cleanup clears the responder after every test so
 * one test's responder cannot answer for the next.
 */
#include "ui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <stdexcept>

using namespace quivel::ui;

class TestMessageBox : public QObject {
    Q_OBJECT

    // Runs `act` on the box once its own event loop runs.
    static void whenBoxOpens(const std::function<void(QMessageBox *)> &act)
    {
        // A zero timer fires only when control reaches an event loop, here the modal loop of the
        // box under test. act is copied into the lambda because the caller's std::function is a
        // temporary that is gone by then.
        QTimer::singleShot(0, [act] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Without a modal box, QVERIFY2 returns from this lambda only, so act is skipped while
            // the failure is still recorded for the test.
            QVERIFY2(box, "no message box is open");
            act(box);
        });
    }

    // Only visible boxes count; a closed box still awaiting deletion is a top-level widget but is
    // left out.
    static QList<QMessageBox *> openBoxes()
    {
        QList<QMessageBox *> boxes;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
                boxes.append(box);
        return boxes;
    }

private slots:
    void cleanup() { setResponder({}); }

    void realBox_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("press"); // a standard button, or 0 for Esc
        QTest::addColumn<int>("result");
        // flags go to messageBox unchanged; each row pairs them with the icon and buttons expected
        // on the box and the value the call should return after the press.
        QTest::newRow("plain") << 0 << int(QMessageBox::NoIcon) << int(QMessageBox::Ok)
                               << int(QMessageBox::Ok) << 1;
        QTest::newRow("error") << 16 << int(QMessageBox::Critical) << int(QMessageBox::Ok)
                               << int(QMessageBox::Ok) << 1;
        QTest::newRow("warning") << 48 << int(QMessageBox::Warning) << int(QMessageBox::Ok)
                                 << int(QMessageBox::Ok) << 1;
        QTest::newRow("information") << 64 << int(QMessageBox::Information) << int(QMessageBox::Ok)
                                     << int(QMessageBox::Ok) << 1;
        QTest::newRow("question, yes")
            << 36 << int(QMessageBox::Question) << int(QMessageBox::Yes | QMessageBox::No)
            << int(QMessageBox::Yes) << 6;
        QTest::newRow("question, no") << 36 << int(QMessageBox::Question)
                                      << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::No) << 7;
        // Esc on a Yes/No box is expected to give the same result as pressing No.
        QTest::newRow("question, escape")
            << 36 << int(QMessageBox::Question) << int(QMessageBox::Yes | QMessageBox::No) << 0 << 7;
    }
    void realBox()
    {
        QFETCH(int, flags);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(int, press);
        QFETCH(int, result);
        QString title;
        QString text;
        // If the box never opens these stay -1, so the comparisons below fail rather than pass on
        // defaults.
        int shownIcon = -1;
        int shownButtons = -1;
        whenBoxOpens([&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            shownIcon = box->icon();
            shownButtons = int(box->standardButtons());
            if (press)
                box->button(QMessageBox::StandardButton(press))->click();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        // Returns only after the queued lambda has clicked or pressed Esc, so title, text, icon
        // and buttons are filled in by the time they are compared.
        QCOMPARE(messageBox(nullptr, QStringLiteral("Deseja realmente fechar o sistema"), flags), result);
        QCOMPARE(title, QStringLiteral("QUIVEL PR"));
        QCOMPARE(text, QStringLiteral("Deseja realmente fechar o sistema"));
        QCOMPARE(shownIcon, icon);
        QCOMPARE(shownButtons, buttons);
    }

    void responderAnswersInstead()
    {
        QString seen;
        int seenFlags = -1;
        setResponder([&](const QString &text, int flags) {
            seen = text;
            seenFlags = flags;
            return int(ID_NO);
        });
        // With a responder set, its return value is the result and no box is created, which the
        // empty openBoxes confirms.
        QCOMPARE(messageBox(nullptr, QStringLiteral("Pergunta"), MB_YESNO_QUESTION), int(ID_NO));
        QCOMPARE(seen, QStringLiteral("Pergunta"));
        // The flags reach the responder as the same integer the question rows of the real-box
        // table use.
        QCOMPARE(seenFlags, 36);
        QVERIFY(openBoxes().isEmpty());
    }

    // Failures raised while one is being shown (here from inside the responder) are dropped, not
    // queued: only "primeira" is recorded.
    void failureWhileOneIsOpenIsDropped()
    {
        QStringList shown;
        setResponder([&](const QString &text, int flags) {
            shown << text;
            // A warning, not a failure, so only the recorded texts decide the test.
            if (flags != MB_ICONERROR)
                qWarning("failure shown without the error icon");
            // Only the first call nests, so the nested calls cannot recurse without end.
            if (shown.size() == 1) // the next failures arrive while this box is open
                for (int i = 0; i < 3; ++i)
                    showFailure(QStringLiteral("repetida"));
            return int(ID_OK);
        });
        showFailure(QStringLiteral("primeira"));
        QCOMPARE(shown, QStringList{QStringLiteral("primeira")});
        // Once closed, the next failure is shown again.
        showFailure(QStringLiteral("depois"));
        QCOMPARE(shown, (QStringList{QStringLiteral("primeira"), QStringLiteral("depois")}));
    }

    // If the responder throws, the exception reaches the caller and the guard must still be
    // released: the second call reaches the responder, making calls 2.
    void failureBoxReopensAfterAnErrorInside()
    {
        int calls = 0;
        setResponder([&](const QString &, int) -> int {
            if (++calls == 1)
                throw std::runtime_error("responder failed");
            return ID_OK;
        });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, showFailure(QStringLiteral("a")));
        showFailure(QStringLiteral("b"));
        QCOMPARE(calls, 2);
    }

    void realFailureBoxesDoNotPileUp()
    {
        int boxesWhileOpen = -1;
        bool secondBoxOpened = false;
        QString title;
        // Parenting the inner timer to this object cancels it if it has not fired by the time the
        // test returns.
        QObject context; // keeps the safety timer from outliving this test
        whenBoxOpens([&](QMessageBox *box) {
            title = box->windowTitle();
            // Should a second box open, close it, so that the failure shows instead of a hang.
            QTimer::singleShot(0, &context, [&, box] {
                for (QMessageBox *other : openBoxes())
                    if (other != box) {
                        secondBoxOpened = true;
                        other->button(QMessageBox::Ok)->click();
                    }
            });
            // Expected to return at once while the first box is still open.
            showFailure(QStringLiteral("servidor fora do ar, de novo"));
            boxesWhileOpen = int(openBoxes().size());
            // Closing the first box lets the outer showFailure call below return.
            box->button(QMessageBox::Ok)->click();
        });
        showFailure(QStringLiteral("servidor fora do ar"));
        QCOMPARE(title, QStringLiteral("QUIVEL PR"));
        QCOMPARE(boxesWhileOpen, 1);
        QVERIFY(!secondBoxOpened);
        QVERIFY(openBoxes().isEmpty());
    }

    // The owner is set for this test and cleared at its end, so later tests run without it.
    void noticeInformsWithoutWaitingAndClosesByItself()
    {
        QWidget owner;
        setFailureOwner(&owner);
        showNotice(QStringLiteral("em uso"));
        // It returned at once: nothing waits for the operator.
        auto *notice = qobject_cast<QMessageBox *>(openNotice());
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QVERIFY(!notice->isModal());
        QCOMPARE(notice->icon(), QMessageBox::Information);
        QCOMPARE(notice->text(), QStringLiteral("em uso"));
        QCOMPARE(notice->windowTitle(), QStringLiteral("QUIVEL PR"));

        // Told again while it is open: still one box.
        showNotice(QStringLiteral("em uso ainda"));
        // A second notice rewrites the text of the box already open instead of opening another.
        QCOMPARE(openNotice(), notice);
        QCOMPARE(openBoxes().size(), 1);
        QCOMPARE(notice->text(), QStringLiteral("em uso ainda"));

        QPointer<QMessageBox> gone = notice;
        closeNotice();
        // The box is deleted later, not at once, so QTRY_VERIFY spins the event loop until the
        // QPointer clears.
        QTRY_VERIFY(gone.isNull()); // deleted once closed
        QVERIFY(!openNotice());
        closeNotice(); // nothing open: nothing happens
        setFailureOwner(nullptr);
    }

    // Once the operator's OK has deleted the box, showNotice must open a fresh one rather than
    // reuse the dead pointer.
    void noticeClosedByTheOperatorCanComeAgain()
    {
        showNotice(QStringLiteral("em uso"));
        QPointer<QMessageBox> first = qobject_cast<QMessageBox *>(openNotice());
        QVERIFY(first);
        first->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(first.isNull());
        showNotice(QStringLiteral("em uso de novo"));
        QVERIFY(openNotice());
        QVERIFY(openNotice()->isVisible());
        closeNotice();
        QTRY_VERIFY(!openNotice());
    }

    // With a responder set, a notice goes to it with the information flag and no notice box is
    // left open.
    void noticeGoesToTheResponder()
    {
        QList<std::pair<QString, int>> boxes;
        setResponder([&](const QString &text, int flags) {
            boxes.append({text, flags});
            return int(ID_OK);
        });
        showNotice(QStringLiteral("em uso"));
        QCOMPARE(boxes,
                 (QList<std::pair<QString, int>>{{QStringLiteral("em uso"), int(MB_ICONINFORMATION)}}));
        QVERIFY(!openNotice());
    }
};

QTEST_MAIN(TestMessageBox)
#include "test_messagebox.moc"
