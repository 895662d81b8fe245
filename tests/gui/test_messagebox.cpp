/*
 * Checks the quivel::ui message helpers: messageBox, the responder hook that answers in place of a
 * real box, the guard that keeps showFailure from stacking boxes, and the notice and run-failure
 * boxes that return at once and are reached through their open and close calls. Tests of real
 * boxes schedule a zero-delay timer before making the blocking call. The timer can only fire
 * inside the box's own event loop, so it finds the box as the active modal widget, reads it and
 * presses a button or Esc. Tests of the responder install a callback and then check that no box
 * became visible. cleanup clears the responder after every test.
 */
#include "gui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <stdexcept>

using namespace quivel::ui;

// Test class run by QTEST_MAIN: each private slot is one test, and cleanup runs after each of
// them.
class TestMessageBox : public QObject {
    Q_OBJECT

    // Runs `act` on the box once its own event loop runs.
    static void whenBoxOpens(const std::function<void(QMessageBox *)> &act)
    {
        // A zero-delay timer fires only when an event loop handles timers, so the lambda runs
        // inside the box's exec and not before the box exists; it must be scheduled before the
        // blocking call.
        QTimer::singleShot(0, [act] {
            // While a modal box runs its own exec, it is the application's active modal widget;
            // anything else there, or nothing, fails the check.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY2(box, "no message box is open");
            act(box);
        });
    }

    // Only visible boxes are listed, so a box that is closed but not yet deleted does not count as
    // open.
    static QList<QMessageBox *> openBoxes()
    {
        QList<QMessageBox *> boxes;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
                boxes.append(box);
        return boxes;
    }

private slots:
    // With the responder cleared, the next test's calls show real boxes unless that test installs
    // its own responder.
    void cleanup() { setResponder({}); }

    // Each row gives the kind passed to messageBox, the icon and button set the box must show, the
    // button to press and the answer expected back.
    void realBox_data()
    {
        QTest::addColumn<MessageKind>("kind");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("press"); // a standard button, or 0 for Esc
        QTest::addColumn<Answer>("result");
        QTest::newRow("plain") << MessageKind::Plain << int(QMessageBox::NoIcon) << int(QMessageBox::Ok)
                               << int(QMessageBox::Ok) << Answer::Ok;
        QTest::newRow("error") << MessageKind::Error << int(QMessageBox::Critical) << int(QMessageBox::Ok)
                               << int(QMessageBox::Ok) << Answer::Ok;
        QTest::newRow("warning") << MessageKind::Warning << int(QMessageBox::Warning) << int(QMessageBox::Ok)
                                 << int(QMessageBox::Ok) << Answer::Ok;
        // Esc on a box whose only button is Ok still answers Ok.
        QTest::newRow("warning, escape")
            << MessageKind::Warning << int(QMessageBox::Warning) << int(QMessageBox::Ok) << 0 << Answer::Ok;
        QTest::newRow("information") << MessageKind::Information << int(QMessageBox::Information)
                                     << int(QMessageBox::Ok) << int(QMessageBox::Ok) << Answer::Ok;
        QTest::newRow("question, yes")
            << MessageKind::Question << int(QMessageBox::Question) << int(QMessageBox::Yes | QMessageBox::No)
            << int(QMessageBox::Yes) << Answer::Yes;
        QTest::newRow("question, no")
            << MessageKind::Question << int(QMessageBox::Question) << int(QMessageBox::Yes | QMessageBox::No)
            << int(QMessageBox::No) << Answer::No;
        // Esc on a Yes/No box answers No, the same as pressing No.
        QTest::newRow("question, escape") << MessageKind::Question << int(QMessageBox::Question)
                                          << int(QMessageBox::Yes | QMessageBox::No) << 0 << Answer::No;
    }
    void realBox()
    {
        QFETCH(MessageKind, kind);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(int, press);
        QFETCH(Answer, result);
        QString title;
        QString text;
        // The -1 starting values fail the comparisons below if the box never opened and the lambda
        // never ran.
        int shownIcon = -1;
        int shownButtons = -1;
        // Capturing by reference is sound here because messageBox does not return until the lambda
        // has closed the box, and the locals live until then.
        whenBoxOpens([&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            shownIcon = box->icon();
            shownButtons = int(box->standardButtons());
            // press holds a StandardButton value, so button() finds the box's own button for that
            // role and clicking it ends the box's exec.
            if (press)
                box->button(QMessageBox::StandardButton(press))->click();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        // This call blocks in the box's event loop, where the lambda above runs; its return value
        // is the answer the press produced.
        QCOMPARE(messageBox(nullptr, QStringLiteral("Deseja realmente fechar o sistema"), kind), result);
        // The title is the same for every kind of box.
        QCOMPARE(title, QStringLiteral("QUIVEL PR"));
        QCOMPARE(text, QStringLiteral("Deseja realmente fechar o sistema"));
        QCOMPARE(shownIcon, icon);
        QCOMPARE(shownButtons, buttons);
    }

    // With a responder installed, messageBox hands the text and kind to it, returns its answer and
    // shows no box at all.
    void responderAnswersInstead()
    {
        QString seen;
        // Starting from Plain, which is not the kind passed, proves that the kind really reached
        // the responder.
        MessageKind seenKind = MessageKind::Plain;
        setResponder([&](const QString &text, MessageKind kind) {
            seen = text;
            seenKind = kind;
            return Answer::No;
        });
        QCOMPARE(messageBox(nullptr, QStringLiteral("Pergunta"), MessageKind::Question), Answer::No);
        QCOMPARE(seen, QStringLiteral("Pergunta"));
        QCOMPARE(seenKind, MessageKind::Question);
        QVERIFY(openBoxes().isEmpty());
    }

    // Calls to showFailure made while a failure box is still open, here simulated by being inside
    // the responder, are dropped rather than queued.
    void failureWhileOneIsOpenIsDropped()
    {
        QStringList shown;
        setResponder([&](const QString &text, MessageKind kind) {
            shown << text;
            if (kind != MessageKind::Error)
                qWarning("failure shown without the error icon");
            // Only the first call nests the three repeats, so the nesting cannot recurse without
            // end.
            if (shown.size() == 1) // the next failures arrive while this box is open
                for (int i = 0; i < 3; ++i)
                    showFailure(QStringLiteral("repetida"));
            return Answer::Ok;
        });
        showFailure(QStringLiteral("primeira"));
        // Only the first text reached the responder: all three nested calls were dropped.
        QCOMPARE(shown, QStringList{QStringLiteral("primeira")});
        // Once closed, the next failure is shown again.
        showFailure(QStringLiteral("depois"));
        QCOMPARE(shown, (QStringList{QStringLiteral("primeira"), QStringLiteral("depois")}));
    }

    // When the responder throws, the exception leaves showFailure, yet the open-box guard must be
    // released, or the second call would be dropped as well.
    void failureBoxReopensAfterAnErrorInside()
    {
        int calls = 0;
        setResponder([&](const QString &, MessageKind) -> Answer {
            if (++calls == 1)
                throw std::runtime_error("responder failed");
            return Answer::Ok;
        });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, showFailure(QStringLiteral("a")));
        showFailure(QStringLiteral("b"));
        // Two calls prove that the second failure was shown after the throw.
        QCOMPARE(calls, 2);
    }

    // The same dropping of failures, checked with real boxes: a second showFailure made while the
    // first box is open must return without opening another.
    void realFailureBoxesDoNotPileUp()
    {
        int boxesWhileOpen = -1;
        bool secondBoxOpened = false;
        QString title;
        // The nested timer belongs to this object, so it is cancelled when the test returns if it
        // has not fired by then.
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
            // Made while the first box is open, this call must return at once, leaving that box as
            // the only one open.
            showFailure(QStringLiteral("servidor fora do ar, de novo"));
            boxesWhileOpen = int(openBoxes().size());
            // Closing the first box ends the outer showFailure's exec.
            box->button(QMessageBox::Ok)->click();
        });
        showFailure(QStringLiteral("servidor fora do ar"));
        QCOMPARE(title, QStringLiteral("QUIVEL PR"));
        QCOMPARE(boxesWhileOpen, 1);
        QVERIFY(!secondBoxOpened);
        QVERIFY(openBoxes().isEmpty());
    }

    // The notice is non-modal: showNotice returns at once, and a later call reuses the open box
    // with the new text.
    void noticeInformsWithoutWaitingAndClosesByItself()
    {
        QWidget owner;
        // Sets the failure owner to a widget local to this test; it is cleared at the end, before
        // the widget goes away.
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
        QCOMPARE(openNotice(), notice);
        QCOMPARE(openBoxes().size(), 1);
        QCOMPARE(notice->text(), QStringLiteral("em uso ainda"));

        // A QPointer becomes null once the box is deleted; QTRY_VERIFY keeps processing events
        // until the deferred deletion has happened.
        QPointer<QMessageBox> gone = notice;
        closeNotice();
        QTRY_VERIFY(gone.isNull()); // deleted once closed
        QVERIFY(!openNotice());
        // A second close with no notice open must do nothing.
        closeNotice(); // nothing open: nothing happens
        setFailureOwner(nullptr);
    }

    // Closing the notice with its own Ok button deletes it as well, and the next showNotice makes
    // a new visible box.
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
        // Polled while events are processed, so the check covers the time until the notice is
        // gone.
        QTRY_VERIFY(!openNotice());
    }

    // The failed run's box is the same kind of box as the notice, but its own: each closes apart.
    void runFailureBoxAndNoticeCloseApart_data()
    {
        // holdMainWindow decides whether the run-failure box is window-modal or non-modal, as the
        // modality check below shows.
        QTest::addColumn<bool>("holdMainWindow");
        QTest::newRow("the operator's run") << true;
        QTest::newRow("a run nobody watched") << false;
    }
    // The notice and the run-failure box are two separate boxes: closing either one leaves the
    // other open.
    void runFailureBoxAndNoticeCloseApart()
    {
        QFETCH(bool, holdMainWindow);
        QWidget owner;
        owner.show();
        setFailureOwner(&owner);
        showNotice(QStringLiteral("em uso"));
        showRunFailure(QStringLiteral("Em 14/12 às 06:00:\nsem conexão"), holdMainWindow);
        QPointer<QMessageBox> failure = qobject_cast<QMessageBox *>(openRunFailure());
        QVERIFY(failure);
        QVERIFY(failure != openNotice());
        QVERIFY(failure->isVisible());
        QCOMPARE(failure->icon(), QMessageBox::Critical);
        QCOMPARE(failure->windowModality(), holdMainWindow ? Qt::WindowModal : Qt::NonModal);
        QCOMPARE(failure->text(), QStringLiteral("Em 14/12 às 06:00:\nsem conexão"));
        // Both boxes are visible at the same time.
        QCOMPARE(openBoxes().size(), 2);

        // A later failure while it is open: the same box, the newer text.
        showRunFailure(QStringLiteral("Em 14/12 às 06:02:\nsem conexão"), holdMainWindow);
        QCOMPARE(openRunFailure(), failure.data());
        QCOMPARE(failure->text(), QStringLiteral("Em 14/12 às 06:02:\nsem conexão"));

        // Closing the notice leaves the failure box open and visible.
        closeNotice();
        QVERIFY(!openNotice());
        QCOMPARE(openRunFailure(), failure.data());
        QVERIFY(failure->isVisible());

        showNotice(QStringLiteral("em uso de novo"));
        // Closing the failure box leaves the notice open.
        closeRunFailure();
        QVERIFY(!openRunFailure());
        QVERIFY(openNotice());
        QVERIFY(openNotice()->isVisible());

        // Told again before the closed one is deleted: a new box is seen, not the closed one.
        showRunFailure(QStringLiteral("Em 14/12 às 06:10:\nsem conexão"), holdMainWindow);
        QVERIFY(openRunFailure());
        // The closed box may still exist while it awaits deletion; openRunFailure must hand out a
        // new box and not that one.
        QVERIFY(openRunFailure() != failure.data());
        QVERIFY(openRunFailure()->isVisible());

        closeRunFailure();
        closeNotice();
        // Flushing the deferred deletions shows that every closed box is really deleted, including
        // the first failure box.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(failure.isNull());
        QVERIFY(openBoxes().isEmpty());
        setFailureOwner(nullptr);
    }

    // With a responder, a run failure is passed to it as an Error, and no run-failure box is kept
    // open.
    void runFailureGoesToTheResponder()
    {
        QList<std::pair<QString, MessageKind>> boxes;
        setResponder([&](const QString &text, MessageKind kind) {
            boxes.append({text, kind});
            return Answer::Ok;
        });
        showRunFailure(QStringLiteral("Em 14/12 às 06:00:\nsem conexão"), true);
        QCOMPARE(boxes, (QList<std::pair<QString, MessageKind>>{
                            {QStringLiteral("Em 14/12 às 06:00:\nsem conexão"), MessageKind::Error}}));
        QVERIFY(!openRunFailure());
    }

    // With a responder, a notice is passed to it as Information, and no notice box is kept open.
    void noticeGoesToTheResponder()
    {
        QList<std::pair<QString, MessageKind>> boxes;
        setResponder([&](const QString &text, MessageKind kind) {
            boxes.append({text, kind});
            return Answer::Ok;
        });
        showNotice(QStringLiteral("em uso"));
        QCOMPARE(boxes, (QList<std::pair<QString, MessageKind>>{
                            {QStringLiteral("em uso"), MessageKind::Information}}));
        QVERIFY(!openNotice());
    }
};

// QTEST_MAIN creates the QApplication and runs every slot; including the moc output supplies the
// Q_OBJECT code for a class defined in this file.
QTEST_MAIN(TestMessageBox)
#include "test_messagebox.moc"
