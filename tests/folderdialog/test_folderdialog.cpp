/*
 * Qt Test cases for TFolderDialog, a folder picker whose Execute shows a QFileDialog and returns
 * whether a folder was chosen. Pure helpers (flags, placement and the option set's bits) are
 * checked against tables of worked numbers. The interactive cases connect to dialogShown through
 * executeWith, inspect or drive the shown QFileDialog, then accept or reject it. initTestCase must
 * run first: it moves the current directory into a temporary folder and, outside Windows, points
 * HOME and XDG_CONFIG_HOME at a temporary home holding Music and Documents. Every start-folder
 * check relies on that state; startFolderWithNoFolderSet swaps in other homes and restores this
 * one afterwards.
 */
#include "gui/FolderDialog.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWidget>
#include <QtTest>
#include <functional>

using Options = TFolderDialog::TFolderOptions;
// Registering the set as a metatype is what lets it serve as a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(Options)

class TestFolderDialog : public QObject {
    Q_OBJECT

    // Runs `act` on the dialog once Execute has shown it, and returns what Execute returned.
    static bool executeWith(TFolderDialog &picker, const std::function<void(QFileDialog *)> &act)
    {
        // Set only from inside the slot, so after Execute returns it records whether dialogShown
        // fired at all; a false result alone cannot tell that apart from a rejected dialog.
        bool shown = false;
        // The lambda captures shown and act by reference; every act in this file ends by calling
        // accept or reject on the dialog.
        auto connection = QObject::connect(&picker, &TFolderDialog::dialogShown, [&](QFileDialog *dialog) {
            shown = true;
            act(dialog);
        });
        const bool result = picker.Execute();
        // Disconnecting keeps a later Execute on the same picker, as in pickFolder's second
        // opening, from running this call's act against captures that no longer exist.
        QObject::disconnect(connection);
        if (!shown)
            qWarning("the folder dialog was never shown");
        return result;
    }

private slots:
    // Where the picker opens with no folder set: the Music folder of the home this test made (Linux), or
    // the user's own (Windows, where a test cannot move the user's known folders).
    QString musicFolder() const
    {
#ifdef Q_OS_WIN
        // Cleaned so it compares equal to the paths QDir::absolutePath gives for the opened
        // directory.
        return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
#else
        // Music under m_home, the home initTestCase created; cleanPath keeps the same form as the
        // opened directory's absolutePath, so comparisons match.
        return QDir::cleanPath(m_home.path() + QStringLiteral("/Music"));
#endif
    }

    // A home of the test's own, with the folders the row names; the user's folders are named where the
    // XDG configuration says, so it goes too.
    static bool makeHome(const QString &home, const QStringList &folders)
    {
        // mkpath is relative to home and also makes missing parents; the first failure returns
        // false before the environment is touched.
        for (const QString &folder : folders)
            if (!QDir(home).mkpath(folder))
                return false;
        // Called with an empty list, only these two variables are reset, which is how
        // startFolderWithNoFolderSet's guard hands HOME back to m_home.
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
        return true;
    }

private slots:
    // Runs once before all test functions; every later check that a picker opened at musicFolder()
    // depends on the state set here.
    void initTestCase()
    {
        // The picker once opened at the current directory, which is the installation folder of a program
        // started from its shortcut: make it one of its own, so that opening there shows.
        QVERIFY(m_cwd.isValid());
        QVERIFY(QDir::setCurrent(m_cwd.path()));
        QVERIFY(m_home.isValid());
#ifndef Q_OS_WIN
        // On Windows nothing is created, since the known folders cannot be redirected;
        // musicFolder() then reads the user's own.
        QVERIFY(makeHome(m_home.path(), {QStringLiteral("Music"), QStringLiteral("Documents")}));
#endif
        // If Music were the current directory, a picker that opened at the current directory would
        // still pass the start-folder checks, so the two must differ.
        QVERIFY(QFileInfo(musicFolder()).isDir());
        QVERIFY(musicFolder() != QDir::currentPath());
    }

    // Each row pairs an option set with the flag word TFolderDialog::flags must produce;
    // fdoShareable contributes 0x8000 only beside fdoNewDialogStyle, as the "shareable alone" (0)
    // and "with edit box only" (0x0010) rows show.
    void flags_data()
    {
        QTest::addColumn<Options>("options");
        QTest::addColumn<quint32>("expected");
        using F = TFolderDialog;
        QTest::newRow("none") << Options{} << quint32(0);
        QTest::newRow("new dialog style") << Options{F::fdoNewDialogStyle} << quint32(0x0040);
        QTest::newRow("shareable with new style")
            << Options{F::fdoNewDialogStyle, F::fdoShareable} << quint32(0x8040);
        QTest::newRow("shareable alone") << Options{F::fdoShareable} << quint32(0);
        QTest::newRow("shareable with edit box only")
            << Options{F::fdoEditBox, F::fdoShareable} << quint32(0x0010);
        QTest::newRow("edit box") << Options{F::fdoNewDialogStyle, F::fdoEditBox} << quint32(0x0050);
        QTest::newRow("computer") << Options{F::fdoBrowseForComputer} << quint32(0x1000);
        QTest::newRow("printer") << Options{F::fdoBrowseForPrinter} << quint32(0x2000);
        QTest::newRow("below domain") << Options{F::fdoDontgoBelowDomain} << quint32(0x0002);
        QTest::newRow("ancestors") << Options{F::fdoReturnFSAncestors} << quint32(0x0008);
        QTest::newRow("only dirs") << Options{F::fdoReturnOnlyFSDirs} << quint32(0x0001);
        QTest::newRow("status text") << Options{F::fdoStatusText} << quint32(0x0004);
        QTest::newRow("no new folder") << Options{F::fdoNoNewFolderButton} << quint32(0x0200);
        // The expected word is the OR of the single-option rows plus 0x8000 for shareable: 0x1000
        // | 0x2000 | 0x0002 | 0x0008 | 0x0001 | 0x0004 | 0x0040 | 0x0200 | 0x0010 | 0x8000 =
        // 0xB25F.
        QTest::newRow("all ten") << Options{F::fdoBrowseForComputer, F::fdoBrowseForPrinter,
                                            F::fdoDontgoBelowDomain, F::fdoReturnFSAncestors,
                                            F::fdoReturnOnlyFSDirs,  F::fdoStatusText,
                                            F::fdoNewDialogStyle,    F::fdoNoNewFolderButton,
                                            F::fdoEditBox,           F::fdoShareable}
                                 << quint32(0xB25F);
    }
    // Checks the static form on the raw set and the member form after setOptions, so both routes
    // must yield the same word.
    void flags()
    {
        QFETCH(Options, options);
        QFETCH(quint32, expected);
        QCOMPARE(TFolderDialog::flags(options), expected);
        TFolderDialog picker;
        picker.setOptions(options);
        QCOMPARE(picker.flags(), expected);
    }

    // The set keeps one bit per option: fdoBrowseForComputer is bit 0 and fdoShareable bit 9,
    // giving 0x0201; swapping computer for fdoEditBox, bit 8, gives 0x0100 | 0x0200 = 0x0300.
    void optionsAreOrdinalBits()
    {
        Options options{TFolderDialog::fdoBrowseForComputer, TFolderDialog::fdoShareable};
        QCOMPARE(options.bits(), quint16(0x0201));
        options.exclude(TFolderDialog::fdoBrowseForComputer);
        options.include(TFolderDialog::fdoEditBox);
        QCOMPARE(options.bits(), quint16(0x0300));
        QVERIFY(options.contains(TFolderDialog::fdoEditBox));
        QVERIFY(!options.contains(TFolderDialog::fdoBrowseForComputer));
    }

    // Columns feed placement(owner, dialog, workArea, position, x, y); x and y matter only for
    // fdpXY, and the dialog rect's own corner never shows in a result, so only its size counts.
    void placement_data()
    {
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QRect>("dialog");
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QPoint>("expected");

        const QRect screen(0, 0, 1920, 1040);
        const QRect dialog(5, 5, 400, 500);
        // fdpDefault offsets the owner's top-left by 20 each way and ignores x and y (7, 9): 100 +
        // 20 = 120, 200 + 20 = 220.
        QTest::newRow("default: 20 right of and below the owner")
            << QRect(100, 200, 640, 480) << dialog << screen << int(TFolderDialog::fdpDefault) << 7 << 9
            << QPoint(120, 220);
        // An empty QRect has its top-left at 0,0, so with no owner the default lands at 20,20.
        QTest::newRow("default without an owner window")
            << QRect() << dialog << screen << int(TFolderDialog::fdpDefault) << 0 << 0 << QPoint(20, 20);
        // fdpXY clamps each coordinate at 0 on its own and ignores the owner.
        QTest::newRow("xy: negative x becomes 0") << QRect(100, 200, 640, 480) << dialog << screen
                                                  << int(TFolderDialog::fdpXY) << -50 << 30 << QPoint(0, 30);
        QTest::newRow("xy: negative y becomes 0")
            << QRect() << dialog << screen << int(TFolderDialog::fdpXY) << 70 << -1 << QPoint(70, 0);
        QTest::newRow("xy as given") << QRect() << dialog << screen << int(TFolderDialog::fdpXY) << 300 << 400
                                     << QPoint(300, 400);
        // Half the area minus half the dialog: 1920 / 2 - 400 / 2 = 760 and 1040 / 2 - 500 / 2 =
        // 270; the owner plays no part.
        QTest::newRow("screen centre") << QRect(100, 200, 640, 480) << dialog << screen
                                       << int(TFolderDialog::fdpScreenCenter) << 0 << 0 << QPoint(760, 270);
        // The work area's own corner is not added: a second monitor to the right still gets the
        // position measured from the screen origin.
        QTest::newRow("screen centre ignores the area's corner")
            << QRect() << dialog << QRect(1920, 40, 1280, 984) << int(TFolderDialog::fdpScreenCenter) << 0
            << 0 << QPoint(440, 242);
        // Each half truncates separately: 1001 / 2 - 201 / 2 = 500 - 100 = 400 and 601 / 2 - 101 /
        // 2 = 300 - 50 = 250.
        QTest::newRow("screen centre: odd sizes truncate")
            << QRect() << QRect(0, 0, 201, 101) << QRect(0, 0, 1001, 601)
            << int(TFolderDialog::fdpScreenCenter) << 0 << 0 << QPoint(400, 250);
        // Widths are right - left: 1000 / 2 - 201 / 2, where right - left - 1 would give 399.
        QTest::newRow("screen centre: widths are right minus left")
            << QRect() << QRect(0, 0, 201, 100) << QRect(0, 0, 1000, 600)
            << int(TFolderDialog::fdpScreenCenter) << 0 << 0 << QPoint(400, 250);
        // 100 / 2 - 501 / 2 = 50 - 250 = -200 and 50 - 150 = -100: negative results are kept here,
        // unlike fdpXY's clamp.
        QTest::newRow("screen centre: dialog wider than the area truncates toward zero")
            << QRect() << QRect(0, 0, 501, 301) << QRect(0, 0, 100, 100)
            << int(TFolderDialog::fdpScreenCenter) << 0 << 0 << QPoint(-200, -100);
        // The owner from 100,100 to 501,401: 401 x 301.
        QTest::newRow("parent centre")
            << QRect(QPoint(100, 100), QSize(401, 301)) << QRect(0, 0, 200, 100) << screen
            << int(TFolderDialog::fdpParentFormCenter) << 0 << 0 << QPoint(200, 200);
        // The owner's corner plus half its size minus half the dialog's, as in the row above (100
        // + 200 - 100 = 200 both ways): 300 + 50 - 200 = 150 and 300 + 50 - 150 = 200, so the
        // dialog may start above or left of the owner.
        QTest::newRow("parent centre, dialog larger than the owner")
            << QRect(300, 300, 100, 100) << QRect(0, 0, 400, 300) << screen
            << int(TFolderDialog::fdpParentFormCenter) << 0 << 0 << QPoint(150, 200);
        // A position outside the four named ones yields 0,0 whatever the owner, x and y are.
        QTest::newRow("unknown position")
            << QRect(100, 200, 640, 480) << dialog << screen << 4 << 300 << 400 << QPoint(0, 0);
        QTest::newRow("unknown position 255")
            << QRect(100, 200, 640, 480) << dialog << screen << 255 << 300 << 400 << QPoint(0, 0);
    }
    // The position column is an int so rows can carry values outside the enum;
    // TDialogPosition(position) passes them through unchanged.
    void placement()
    {
        QFETCH(QRect, owner);
        QFETCH(QRect, dialog);
        QFETCH(QRect, workArea);
        QFETCH(int, position);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QPoint, expected);
        QCOMPARE(
            TFolderDialog::placement(owner, dialog, workArea, TFolderDialog::TDialogPosition(position), x, y),
            expected);
    }

    // Version reads back the same fixed string after setVersion and after a write through the Qt
    // property system, even though setProperty reports success.
    void version()
    {
        TFolderDialog picker;
        QCOMPARE(picker.Version(), QStringLiteral("1.1.4.0"));
        picker.setVersion(QStringLiteral("9.9.9.9"));
        QCOMPARE(picker.Version(), QStringLiteral("1.1.4.0"));
        QVERIFY(picker.setProperty("Version", QStringLiteral("2.0")));
        QCOMPARE(picker.property("Version").toString(), QStringLiteral("1.1.4.0"));
    }

    // A fresh picker already reports the start folder, in native separators, before any Execute.
    void defaults()
    {
        TFolderDialog picker;
        QCOMPARE(picker.Directory(), QDir::toNativeSeparators(musicFolder()));
        QCOMPARE(picker.DialogPosition(), TFolderDialog::fdpDefault);
        QCOMPARE(picker.Options(), Options{TFolderDialog::fdoNewDialogStyle});
        QCOMPARE(picker.Caption(), QString());
        QCOMPARE(picker.Title(), QString());
        QCOMPARE(picker.DialogX(), 0);
        QCOMPARE(picker.DialogY(), 0);
        QCOMPARE(picker.ImageIndex(), 0);
        QCOMPARE(picker.parentWindow(), nullptr);
    }

    // Setters store values as given: a missing folder, a negative X and an out-of-range position
    // all read back unchanged, while ImageIndex has no writable property.
    void settersValidateNothing()
    {
        TFolderDialog picker;
        picker.setDirectory(QStringLiteral("/no/such/folder"));
        picker.setDialogX(-7);
        picker.setDialogPosition(TFolderDialog::TDialogPosition(9));
        QCOMPARE(picker.Directory(), QStringLiteral("/no/such/folder"));
        QCOMPARE(picker.DialogX(), -7);
        QCOMPARE(int(picker.DialogPosition()), 9);
        QVERIFY(
            !picker.metaObject()->property(picker.metaObject()->indexOfProperty("ImageIndex")).isWritable());
    }

    // The second row checks that accented letters and spaces survive the path's round trip through
    // the dialog.
    void pickFolder_data()
    {
        QTest::addColumn<QString>("sub");
        QTest::newRow("plain") << QStringLiteral("audios");
        QTest::newRow("accents and blanks") << QStringLiteral("Áudios da rádio");
    }
    void pickFolder()
    {
        QFETCH(QString, sub);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString folder = tmp.path() + QLatin1Char('/') + sub;
        QVERIFY(QDir().mkpath(folder));

        TFolderDialog picker;
        QString openedAt;
        // Records where the dialog opened, then navigates to the new folder and accepts, which
        // Execute reports as true.
        const bool picked = executeWith(picker, [&](QFileDialog *dialog) {
            openedAt = dialog->directory().absolutePath();
            dialog->setDirectory(folder);
            static_cast<QDialog *>(dialog)->accept(); // what the Choose button does
        });
        QVERIFY(picked);
        // With no folder set the picker opens in the start folder, not the current directory
        // initTestCase set up.
        QCOMPARE(openedAt, musicFolder());
        // In the system's separators ("C:\Radio\Audio" on Windows), with none at the end.
        QCOMPARE(picker.Directory(), QDir::toNativeSeparators(QDir::cleanPath(folder)));
        // cleanPath drops a trailing separator except on a root, which pickRootKeepsItsSeparator
        // covers.
        QVERIFY(!picker.Directory().endsWith(QDir::separator()));
        QCOMPARE(picker.ImageIndex(), 0);

        // The next opening starts at the folder just picked.
        QString reopenedAt;
        // Rejecting makes Execute return false; the folder it opened at shows that the stored
        // Directory fed this second Execute.
        QVERIFY(!executeWith(picker, [&](QFileDialog *dialog) {
            reopenedAt = dialog->directory().absolutePath();
            dialog->reject();
        }));
        QCOMPARE(reopenedAt, QDir::cleanPath(folder));
        // A cancelled second opening leaves the picked Directory as it was.
        QCOMPARE(picker.Directory(), QDir::toNativeSeparators(QDir::cleanPath(folder)));
    }

    // The root is the one folder whose reported path keeps its trailing separator, since cleanPath
    // keeps the root's.
    void pickRootKeepsItsSeparator()
    {
        TFolderDialog picker;
        QVERIFY(executeWith(picker, [](QFileDialog *dialog) {
            dialog->setDirectory(QDir::rootPath());
            static_cast<QDialog *>(dialog)->accept(); // what the Choose button does
        }));
        // "/" here, a drive's root such as "C:\" on Windows.
        QCOMPARE(picker.Directory(), QDir::toNativeSeparators(QDir::rootPath()));
        QVERIFY(picker.Directory().endsWith(QDir::separator()));
    }

    // Cancelling keeps Directory exactly as set, in tmp.path()'s own separators, even though the
    // dialog moved to the root before rejecting.
    void cancelKeepsExistingDirectory()
    {
        QTemporaryDir tmp;
        TFolderDialog picker;
        picker.setDirectory(tmp.path());
        QString openedAt;
        QVERIFY(!executeWith(picker, [&](QFileDialog *dialog) {
            openedAt = dialog->directory().absolutePath();
            dialog->setDirectory(QDir::rootPath());
            dialog->reject();
        }));
        QCOMPARE(openedAt, QDir(tmp.path()).absolutePath());
        QCOMPARE(picker.Directory(), tmp.path());
    }

    // Three folders that cannot be opened: empty, a path that no longer exists, and a file.
    void initialFolderFallsBackToStartFolder_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::newRow("empty") << QString();
        QTest::newRow("deleted folder") << QStringLiteral("deleted");
        QTest::newRow("a file") << QStringLiteral("file");
    }
    void initialFolderFallsBackToStartFolder()
    {
        QFETCH(QString, directory);
        QTemporaryDir tmp;
        QString initial = directory;
        if (directory == QLatin1String("deleted")) {
            // Making and then removing the folder yields a path under tmp that is known not to
            // exist.
            initial = tmp.path() + QStringLiteral("/gone");
            QVERIFY(QDir().mkdir(initial));
            QVERIFY(QDir().rmdir(initial));
        } else if (directory == QLatin1String("file")) {
            // Opening for writing creates an empty file, so the path exists but is no directory; f
            // closes when the branch ends.
            initial = tmp.path() + QStringLiteral("/cfg.ini");
            QFile f(initial);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        TFolderDialog picker;
        picker.setDirectory(initial);
        QString openedAt;
        QVERIFY(!executeWith(picker, [&](QFileDialog *dialog) {
            openedAt = dialog->directory().absolutePath();
            dialog->reject();
        }));
        // Each falls back to the start folder, and Directory then reports it in native separators
        // even though the dialog was cancelled.
        QCOMPARE(openedAt, musicFolder());
        QCOMPARE(picker.Directory(), QDir::toNativeSeparators(musicFolder()));
    }

    // Rows give the folders a fresh home holds and which one the picker should start in; an empty
    // expected means the home itself, since cleanPath(home + "/") is home.
    void startFolderWithNoFolderSet_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("expected");
        QTest::newRow("music") << QStringList{"Music", "Documents"} << QStringLiteral("Music");
        QTest::newRow("documents without music") << QStringList{"Documents"} << QStringLiteral("Documents");
        QTest::newRow("home without either") << QStringList{"Downloads"} << QString();
    }
    void startFolderWithNoFolderSet()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, expected);
        QString start;
#ifdef Q_OS_WIN
        if (!folders.contains(QStringLiteral("Music")))
            QSKIP("Windows' known folders are the user's: a test cannot take the Music folder away");
        start = musicFolder();
#else
        // A second temporary home replaces m_home for this row only.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QVERIFY(makeHome(home.path(), folders));
        // The guard runs at scope exit, including the early return of a failed check, so later
        // tests see m_home again; declared after home, it runs before home is deleted.
        const auto restore = qScopeGuard([this] { makeHome(m_home.path(), {}); });
        // Music first, then Documents, then the home: the "music" row expects home/Music, "home
        // without either" the home itself.
        start = QDir::cleanPath(home.path() + QLatin1Char('/') + expected);
#endif
        TFolderDialog picker;
        // Directory already reports the start folder before any Execute.
        QCOMPARE(picker.Directory(), QDir::toNativeSeparators(start));
        // Also when the caller empties it, as the settings window leaves it with no folder in its field.
        picker.setDirectory(QString());
        QString openedAt;
        QVERIFY(!executeWith(picker, [&](QFileDialog *dialog) {
            openedAt = dialog->directory().absolutePath();
            dialog->reject();
        }));
        QCOMPARE(openedAt, start);
        // The start folder must never be the current directory, m_cwd.
        QVERIFY(openedAt != QDir::currentPath());
    }

    void captionAndTitle_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("title");
        QTest::newRow("caption and title")
            << QStringLiteral("Escolha a pasta") << QStringLiteral("QUIVEL PR");
        QTest::newRow("title only") << QString() << QStringLiteral("Pasta dos áudios");
    }
    // Caption becomes the window title and Title the text of the LookIn label.
    void captionAndTitle()
    {
        QFETCH(QString, caption);
        QFETCH(QString, title);
        TFolderDialog picker;
        picker.setCaption(caption);
        picker.setTitle(title);
        QString shownTitle;
        QString shownLabel;
        QString qtOwnTitle;
        QVERIFY(!executeWith(picker, [&](QFileDialog *dialog) {
            shownTitle = dialog->windowTitle();
            shownLabel = dialog->labelText(QFileDialog::LookIn);
            dialog->reject();
        }));
        if (caption.isEmpty()) {
#ifdef Q_OS_WIN
            // Windows' picker has no line for the title: its caption carries it.
            QCOMPARE(shownTitle, title);
#else
            // A plain non-native directory QFileDialog supplies the title Qt shows by default, so
            // the picker adds none of its own when Caption is empty.
            QFileDialog plain;
            plain.setFileMode(QFileDialog::Directory);
            plain.setOption(QFileDialog::DontUseNativeDialog);
            QCOMPARE(shownTitle, plain.windowTitle());
#endif
        } else {
            QCOMPARE(shownTitle, caption);
        }
        // Title sets the LookIn label on every platform.
        QCOMPARE(shownLabel, title);
    }

    // fdoNewDialogStyle alone gives a working new-folder button; without it, or with
    // fdoNoNewFolderButton, the dialog is read-only and the button absent or disabled.
    void newFolderButtonFollowsTheOptions_data()
    {
        using F = TFolderDialog;
        QTest::addColumn<Options>("options");
        QTest::addColumn<bool>("newFolder");
        QTest::newRow("new dialog style, as the settings window") << Options{F::fdoNewDialogStyle} << true;
        QTest::newRow("old style") << Options{} << false;
        QTest::newRow("no new folder button")
            << Options{F::fdoNewDialogStyle, F::fdoNoNewFolderButton} << false;
    }
    void newFolderButtonFollowsTheOptions()
    {
        QFETCH(Options, options);
        QFETCH(bool, newFolder);
        TFolderDialog picker;
        picker.setOptions(options);
        // buttonEnabled starts opposite to the expectation, so if no child named newFolderButton
        // is found the row passes only when no button is expected.
        bool readOnly = !newFolder;
        bool buttonEnabled = !newFolder;
        QVERIFY(!executeWith(picker, [&](QFileDialog *dialog) {
            // ReadOnly is read from the dialog itself, so the option and the button's state must
            // agree.
            readOnly = dialog->testOption(QFileDialog::ReadOnly);
            if (auto *button = dialog->findChild<QWidget *>(QStringLiteral("newFolderButton")))
                buttonEnabled = button->isEnabled() && !button->isHidden();
            dialog->reject();
        }));
        QCOMPARE(readOnly, !newFolder);
        QCOMPARE(buttonEnabled, newFolder);
    }
    // The dialog's icon provider names a folder "Pasta", and the detail view's header stretches
    // the name column while the others size to their headings.
    void portugueseKindsAndWholeHeadings()
    {
        QTemporaryDir tmp;
        TFolderDialog picker;
        QString kind;
        QList<QHeaderView::ResizeMode> modes;
        QVERIFY(!executeWith(picker, [&](QFileDialog *dialog) {
            kind = dialog->iconProvider()->type(QFileInfo(tmp.path()));
            // If no child tree view named treeView exists, modes stays empty and the size check
            // below fails.
            if (auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView")))
                for (int column = 0; column < details->header()->count(); ++column)
                    modes.append(details->header()->sectionResizeMode(column));
            dialog->reject();
        }));
        QCOMPARE(kind, QStringLiteral("Pasta"));
        // The name takes the room the other columns leave; those fit their Portuguese headings.
        QVERIFY(modes.size() >= 4);
        QCOMPARE(modes.first(), QHeaderView::Stretch);
        for (qsizetype column = 1; column < modes.size(); ++column)
            QCOMPARE(modes.at(column), QHeaderView::ResizeToContents);
    }

    // One row per named position, each checked against placement() on the dialog as shown.
    void placedWhenShown_data()
    {
        QTest::addColumn<int>("position");
        QTest::newRow("xy") << int(TFolderDialog::fdpXY);
        QTest::newRow("default") << int(TFolderDialog::fdpDefault);
        QTest::newRow("parent centre") << int(TFolderDialog::fdpParentFormCenter);
        QTest::newRow("screen centre") << int(TFolderDialog::fdpScreenCenter);
    }
    void placedWhenShown()
    {
        QFETCH(int, position);
        QWidget owner;
        owner.setGeometry(100, 200, 500, 300);
        owner.show();
        // Waiting until the owner is exposed gives its frameGeometry its real place before the
        // expected point is computed.
        QVERIFY(QTest::qWaitForWindowExposed(&owner));

        // Built with owner as parent, so the dialog shows with owner as its parent widget and
        // parentWindow reports it.
        auto *picker = new TFolderDialog(&owner);
        picker->setDialogPosition(TFolderDialog::TDialogPosition(position));
        // A negative X exercises fdpXY's clamp; the other positions ignore both values.
        picker->setDialogX(-50);
        picker->setDialogY(30);
        QRect shownAt;
        QWidget *modalParent = nullptr;
        QRect workArea;
        QVERIFY(!executeWith(*picker, [&](QFileDialog *dialog) {
            shownAt = dialog->frameGeometry();
            modalParent = dialog->parentWidget();
            workArea = dialog->screen()->availableGeometry();
            dialog->reject();
        }));
        QCOMPARE(modalParent, &owner);
        QCOMPARE(picker->parentWindow(), &owner);
        // The expectation reuses placement() with the shown frame and the available area of the
        // dialog's screen, so this checks that Execute applies the same rule rather than fixed
        // numbers.
        const QPoint expected = TFolderDialog::placement(owner.frameGeometry(), shownAt, workArea,
                                                         TFolderDialog::TDialogPosition(position), -50, 30);
        QCOMPARE(shownAt.topLeft(), expected);
        // For fdpXY the numbers are checked too: -50 clamps to 0 and 30 stays.
        if (position == TFolderDialog::fdpXY)
            QCOMPARE(shownAt.topLeft(), QPoint(0, 30));
    }

private:
    // The current directory for the whole run; QTemporaryDir removes it when the test object is
    // destroyed.
    QTemporaryDir m_cwd;
    // The test's own home outside Windows, restored by startFolderWithNoFolderSet after each of
    // its rows.
    QTemporaryDir m_home;
};

// QTEST_MAIN builds the application object and runs the test functions in declaration order,
// initTestCase first.
QTEST_MAIN(TestFolderDialog)
#include "test_folderdialog.moc"
