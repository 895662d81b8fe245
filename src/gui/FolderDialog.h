#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <initializer_list>

class QFileDialog;
class QWidget;

// Lets the user pick a folder. Around Qt's own folder dialog it keeps the component's contract: an
// initial folder that is tested before use, option flags, four placements, an optional caption. Without
// an initial folder that exists it opens at the user's Music folder (else Documents, else home).
class TFolderDialog : public QObject {
    Q_OBJECT
public:
    // In this order: the ordinal indexes the table of browse flags.
    enum TFolderOption : quint8 {
        fdoBrowseForComputer,
        fdoBrowseForPrinter,
        fdoDontgoBelowDomain,
        fdoReturnFSAncestors,
        fdoReturnOnlyFSDirs,
        fdoStatusText,
        fdoNewDialogStyle,
        fdoNoNewFolderButton,
        fdoEditBox,
        fdoShareable,
    };
    Q_ENUM(TFolderOption)

    enum TDialogPosition : quint8 { fdpDefault, fdpScreenCenter, fdpXY, fdpParentFormCenter };
    Q_ENUM(TDialogPosition)

    // A set of options, one bit per ordinal (ten members in 16 bits).
    class TFolderOptions {
    public:
        constexpr TFolderOptions() = default;
        constexpr TFolderOptions(std::initializer_list<TFolderOption> options)
        {
            for (TFolderOption o : options)
                m_bits |= bit(o);
        }
        constexpr bool contains(TFolderOption o) const { return (m_bits & bit(o)) != 0; }
        constexpr void include(TFolderOption o) { m_bits |= bit(o); }
        constexpr void exclude(TFolderOption o) { m_bits &= ~bit(o); }
        constexpr quint16 bits() const { return m_bits; }
        constexpr bool operator==(const TFolderOptions &) const = default;

    private:
        static constexpr quint16 bit(TFolderOption o) { return quint16(1u << quint8(o)); }
        quint16 m_bits = 0;
    };

    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QString Title READ Title WRITE setTitle)
    Q_PROPERTY(QString Directory READ Directory WRITE setDirectory)
    Q_PROPERTY(int ImageIndex READ ImageIndex)
    Q_PROPERTY(TFolderOptions Options READ Options WRITE setOptions)
    Q_PROPERTY(TDialogPosition DialogPosition READ DialogPosition WRITE setDialogPosition)
    Q_PROPERTY(int DialogX READ DialogX WRITE setDialogX)
    Q_PROPERTY(int DialogY READ DialogY WRITE setDialogY)
    Q_PROPERTY(QString Version READ Version WRITE setVersion)

    // The component's version number: high word 0x0101, low word 0x0400.
    static constexpr quint32 VersionNumber = 0x01010400;

    // Owned by `owner`; when the owner is a widget, its window owns the dialog too.
    explicit TFolderDialog(QObject *owner = nullptr);

    QString Caption() const { return FCaption; }
    void setCaption(const QString &v) { FCaption = v; }
    QString Title() const { return FTitle; }
    void setTitle(const QString &v) { FTitle = v; }
    QString Directory() const { return FDirectory; }
    void setDirectory(const QString &v) { FDirectory = v; }
    int ImageIndex() const { return FImageIndex; }
    TFolderOptions Options() const { return FOptions; }
    void setOptions(TFolderOptions v) { FOptions = v; }
    TDialogPosition DialogPosition() const { return FDialogPosition; }
    void setDialogPosition(TDialogPosition v) { FDialogPosition = v; }
    int DialogX() const { return FDialogX; }
    void setDialogX(int v) { FDialogX = v; }
    int DialogY() const { return FDialogY; }
    void setDialogY(int v) { FDialogY = v; }
    // The four bytes of VersionNumber, most significant first: "1.1.4.0".
    QString Version() const;
    // Accepts any text and keeps the version as it is.
    void setVersion(const QString &) {}

    // The browse flags that the options ask for; shareable counts only with the new dialog style.
    // Execute honours the two that Qt's dialog can: the "new folder" button needs fdoNewDialogStyle and
    // is left out with fdoNoNewFolderButton. The others concern network and printer browsing.
    static quint32 flags(TFolderOptions options);
    quint32 flags() const { return flags(FOptions); }

    // Where the dialog's top-left corner goes. Rectangles are outer window rectangles in screen
    // coordinates; their width and height are right - left and bottom - top. Halves truncate toward
    // zero, and the screen centre is measured from the screen origin, not from the work area's corner.
    static QPoint placement(const QRect &owner, const QRect &dialog, const QRect &workArea,
                            TDialogPosition position, int x, int y);

    // Shows the dialog modally. True when the user accepted an existing folder, which becomes
    // Directory; false otherwise, with Directory as the initial-folder test left it.
    bool Execute();

    // The owner window chosen by the last Execute (none when the owner is no widget).
    QWidget *parentWindow() const { return FParent; }

signals:
    // Emitted from the dialog's own event loop once it is shown and placed, so that callers can
    // inspect or drive it.
    void dialogShown(QFileDialog *dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeDialog(QFileDialog *dialog) const;

    QString FTitle;
    QString FDirectory;
    TFolderOptions FOptions;
    int FImageIndex = 0;
    int FDialogX = 0;
    int FDialogY = 0;
    TDialogPosition FDialogPosition = fdpDefault;
    QString FCaption;
    QPointer<QWidget> FParent;
};
