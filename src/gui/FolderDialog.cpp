#include "gui/FolderDialog.h"

#include "gui/ModalShowing.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <array>

#ifdef Q_OS_WIN
#include <cwchar>
#include <string>
#include <windows.h>
#endif

namespace {

// The browse flag of each option, indexed by the option's ordinal. The shareable flag is added apart.
constexpr std::array<quint32, 10> kFlags = {0x1000, 0x2000, 0x0002, 0x0008, 0x0001,
                                            0x0004, 0x0040, 0x0200, 0x0010, 0x8000};
constexpr quint32 kNewDialogStyle = 0x0040;
constexpr quint32 kNoNewFolderButton = 0x0200;
constexpr quint32 kShareable = 0x8000;

// The folder path as the dialog gives it, with no trailing separator except for a root.
// Without a trailing separator except at a root ("C:\", "/"), in the system's own separators: the path
// is shown to the user and stored in cfg.ini.
QString cleanFolder(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

// Where the picker opens when it is given no folder that exists: where a station keeps its audio, the
// user's Music folder, else Documents, else the home folder. Never the current folder, which for a
// program started from its shortcut is its own installation folder.
QString startFolder()
{
    for (const auto location : {QStandardPaths::MusicLocation, QStandardPaths::DocumentsLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        if (!path.isEmpty() && QFileInfo(path).isDir())
            return cleanFolder(path);
    }
    return cleanFolder(QDir::homePath());
}

// Names the kind of a folder in Portuguese: Qt's own translations leave "Folder" in English.
class PortugueseKinds : public QFileIconProvider {
public:
    QString type(const QFileInfo &info) const override
    {
        return info.isDir() && !info.isRoot() ? QStringLiteral("Pasta") : QFileIconProvider::type(info);
    }
};

// Qt's dialog (where it is the one shown) sizes its columns for English headings: the Portuguese ones
// ("Data de modificação") and the places list would be cut. Nothing happens for a native picker.
void showWholeHeadings(QFileDialog &dialog)
{
    if (auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = details->header();
        header->setMinimumSectionSize(header->fontMetrics().horizontalAdvance(QStringLiteral("MMMMMM")));
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    if (auto *places = dialog.findChild<QWidget *>(QStringLiteral("sidebar")))
        places->setMinimumWidth(places->fontMetrics().horizontalAdvance(QStringLiteral("Computador")) + 48);
    dialog.resize(dialog.sizeHint().expandedTo(QSize(680, 420)));
}

#ifdef Q_OS_WIN
// Qt hands Windows' picker its title before it asks for folders, and Wine's picker answers that request
// by putting its own title back ("Selecionar pasta"). While the picker is open, a hook on this thread's
// windows gives the first dialog window activated, the picker, the title again. Qt's own windows are no
// dialog windows of the system's class.
class PickerTitle {
public:
    explicit PickerTitle(const QString &title)
    {
        if (title.isEmpty())
            return;
        s_title = title.toStdWString();
        s_given = false;
        m_hook = SetWindowsHookExW(WH_CBT, &PickerTitle::onWindowEvent, nullptr, GetCurrentThreadId());
    }
    ~PickerTitle()
    {
        if (m_hook)
            UnhookWindowsHookEx(m_hook);
    }
    PickerTitle(const PickerTitle &) = delete;
    PickerTitle &operator=(const PickerTitle &) = delete;

private:
    static LRESULT CALLBACK onWindowEvent(int code, WPARAM wParam, LPARAM lParam)
    {
        if (code == HCBT_ACTIVATE && !s_given) {
            const auto window = reinterpret_cast<HWND>(wParam);
            wchar_t name[16] = {};
            if (GetClassNameW(window, name, 16) > 0 && std::wcscmp(name, L"#32770") == 0) {
                SetWindowTextW(window, s_title.c_str());
                s_given = true;
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline thread_local std::wstring s_title;
    static inline thread_local bool s_given = false;
    HHOOK m_hook = nullptr;
};
#endif

} // namespace

TFolderDialog::TFolderDialog(QObject *owner) : QObject(owner)
{
    FDirectory = startFolder();
    FDialogPosition = fdpDefault;
    FOptions = {fdoNewDialogStyle};
}

QString TFolderDialog::Version() const
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg((VersionNumber >> 24) & 0xFF)
        .arg((VersionNumber >> 16) & 0xFF)
        .arg((VersionNumber >> 8) & 0xFF)
        .arg(VersionNumber & 0xFF);
}

quint32 TFolderDialog::flags(TFolderOptions options)
{
    quint32 result = 0;
    for (int ordinal = fdoBrowseForComputer; ordinal <= fdoShareable; ++ordinal) {
        const auto option = TFolderOption(ordinal);
        if (option != fdoShareable && options.contains(option))
            result |= kFlags[std::size_t(ordinal)];
    }
    if ((result & kNewDialogStyle) && options.contains(fdoShareable))
        result |= kShareable;
    return result;
}

QPoint TFolderDialog::placement(const QRect &owner, const QRect &dialog, const QRect &workArea,
                                TDialogPosition position, int x, int y)
{
    // C++ integer division truncates toward zero, as the placement rules ask.
    switch (position) {
    case fdpDefault:
        return {owner.left() + 20, owner.top() + 20};
    case fdpScreenCenter:
        return {workArea.width() / 2 - dialog.width() / 2, workArea.height() / 2 - dialog.height() / 2};
    case fdpXY:
        return {x < 0 ? 0 : x, y < 0 ? 0 : y};
    case fdpParentFormCenter:
        return {owner.left() + owner.width() / 2 - dialog.width() / 2,
                owner.top() + owner.height() / 2 - dialog.height() / 2};
    }
    return {0, 0};
}

bool TFolderDialog::Execute()
{
    auto *ownerWidget = qobject_cast<QWidget *>(parent());
    FParent = ownerWidget ? ownerWidget->window() : nullptr;

    const QFileInfo initial(FDirectory);
    if (FDirectory.isEmpty() || !initial.isDir())
        FDirectory = startFolder();

    PortugueseKinds kinds; // outlives the dialog, which uses it to the end
    QFileDialog dialog(FParent);
    dialog.setFileMode(QFileDialog::Directory);
#ifdef Q_OS_WIN
    // Windows' own folder picker, in the system's language; where the platform has none (the offscreen
    // platform of the tests) Qt's dialog stands in. The native picker places itself and has no line for
    // the title: its caption carries it when no caption is set (see PickerTitle).
    dialog.setOptions(QFileDialog::ShowDirsOnly);
    if (FCaption.isEmpty() && !FTitle.isEmpty())
        dialog.setWindowTitle(FTitle);
#else
    // Qt's own dialog, so that its placement, caption and instruction text are ours to set.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
#endif
    dialog.setIconProvider(&kinds);
    showWholeHeadings(dialog);
    dialog.setDirectory(FDirectory);
    if (!FTitle.isEmpty())
        dialog.setLabelText(QFileDialog::LookIn, FTitle);
    if (!FCaption.isEmpty())
        dialog.setWindowTitle(FCaption);
    dialog.installEventFilter(this);
    // The options Qt's dialog can honour: a "new folder" button only in the new style, unless refused.
    const quint32 browse = flags();
    dialog.setOption(QFileDialog::ReadOnly, !(browse & kNewDialogStyle) || (browse & kNoNewFolderButton));

#ifdef Q_OS_WIN
    const PickerTitle pickerTitle(FCaption.isEmpty() ? FTitle : FCaption);
#endif
    const bool accepted = quivel::ui::showModal(dialog) == QDialog::Accepted;
    if (!accepted)
        return false;
    const QStringList picked = dialog.selectedFiles();
    if (picked.isEmpty())
        return false;
    const QFileInfo folder(picked.first());
    if (!folder.isDir())
        return false;
    FDirectory = cleanFolder(folder.absoluteFilePath());
    // Qt's icon provider has icons but no system image list: every folder gets index 0.
    FImageIndex = 0;
    return true;
}

bool TFolderDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (auto *dialog = qobject_cast<QFileDialog *>(watched)) {
            placeDialog(dialog);
            // Queued, so that whoever drives the dialog acts inside its running event loop.
            QPointer<QFileDialog> guard(dialog);
            QTimer::singleShot(0, this, [this, guard] {
                if (guard && guard->isVisible())
                    emit dialogShown(guard);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void TFolderDialog::placeDialog(QFileDialog *dialog) const
{
    const QRect owner = FParent ? FParent->frameGeometry() : QRect();
    QRect workArea;
    if (const QScreen *screen = dialog->screen())
        workArea = screen->availableGeometry();
    else if (const QScreen *primary = QGuiApplication::primaryScreen())
        workArea = primary->availableGeometry();
    const QRect frame = dialog->frameGeometry();
    dialog->move(placement(owner, frame, workArea, FDialogPosition, FDialogX, FDialogY));
}
