#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QSystemTrayIcon>

class QAction;
class QMenu;
class QTimer;
class QWidget;

namespace quivel::ui {

// The main window's icon in the notification area and its menu ("Ocultar"/"Restaurar", "Histórico",
// "Fechar"). A left click asks to show or hide the window; a right press pops the menu up a moment later.
// The tip and a warning mark on the icon tell the state; notifications appear beside it.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    // `window` is the one the menu hides and restores; the icon itself appears only with show().
    explicit TrayIcon(QWidget &window, QObject *parent = nullptr);
    ~TrayIcon() override;

    // Puts the icon, with the window's icon and the application's title, in the notification area.
    void show();
    QSystemTrayIcon *icon() const { return m_icon; }

    // The tip's text, and whether the icon carries the warning mark; kept until show() when called before.
    void setState(const QString &tip, bool warning);
    bool warningShown() const { return m_warning; }
    // A notification beside the icon, where the desktop shows them.
    void notify(const QString &text, QSystemTrayIcon::MessageIcon kind = QSystemTrayIcon::Information);
    // The picture a notification of that kind carries: the window's icon, with the warning mark for a
    // warning or a critical one.
    QIcon notificationIcon(QSystemTrayIcon::MessageIcon kind) const;
    // The window's icon with a small warning mark in its lower right corner.
    static QIcon markedIcon(const QIcon &base);

    QMenu *PopupTrayIcon = nullptr;
    QAction *MenuOcultar_Restaurar = nullptr;
    QAction *MenuHistory = nullptr;
    QAction *MenuSeparator = nullptr;
    QAction *MenuFechar = nullptr;
    QList<QIcon> ListaImagemTray; // 0 "Fechar", 1 "Ocultar", 2 "Restaurar"
    QTimer *TimerPopup = nullptr;

public slots:
    void WMIconeBandeja(QSystemTrayIcon::ActivationReason reason);
    void popUpMenu();
    void PopupTrayIconPopup();

signals:
    // A left click on the icon.
    void clicked();
    // "Ocultar" or "Restaurar" from the menu.
    void hideOrRestoreChosen();
    // "Histórico" from the menu.
    void historyChosen();
    // "Fechar" from the menu.
    void closeChosen();
    // A notification was shown (or would have been, where the desktop shows none).
    void notified(const QString &text);

private:
    QWidget &m_window;
    void applyTip();
    void applyIcon();

    QSystemTrayIcon *m_icon = nullptr;
    QString m_tip;
    bool m_warning = false;
};

} // namespace quivel::ui
