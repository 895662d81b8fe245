#include "main/TrayIcon.h"

#include "ui/HandlerBoundary.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace quivel::ui {

TrayIcon::TrayIcon(QWidget &window, QObject *parent) : QObject(parent), m_window(window)
{
    ListaImagemTray = {QIcon(QStringLiteral(":/icons/menu-close.svg")),
                       QIcon(QStringLiteral(":/icons/menu-hide.svg")),
                       QIcon(QStringLiteral(":/icons/menu-restore.svg"))};
    // No parent: a menu belonging to the window would be blocked with it while one of its modal windows
    // is open, and the menu must work then. Deleted with this object.
    PopupTrayIcon = new QMenu;
    MenuOcultar_Restaurar = PopupTrayIcon->addAction(ListaImagemTray.at(1), QStringLiteral("Ocultar"));
    N1 = PopupTrayIcon->addSeparator();
    Fechar1 = PopupTrayIcon->addAction(ListaImagemTray.at(0), QStringLiteral("Fechar"));
    connect(PopupTrayIcon, &QMenu::aboutToShow, this, handler(this, &TrayIcon::PopupTrayIconPopup));
    connect(MenuOcultar_Restaurar, &QAction::triggered, this, &TrayIcon::hideOrRestoreChosen);
    connect(Fechar1, &QAction::triggered, this, &TrayIcon::closeChosen);

    TimerPopup = new QTimer(this);
    TimerPopup->setSingleShot(true);
    TimerPopup->setInterval(200);
    connect(TimerPopup, &QTimer::timeout, this, handler(this, &TrayIcon::TimerPopupTimer));
}

TrayIcon::~TrayIcon()
{
    if (m_icon)
        m_icon->hide();
    delete PopupTrayIcon;
}

void TrayIcon::show()
{
    m_icon = new QSystemTrayIcon(m_window.windowIcon(), this);
    m_icon->setToolTip(m_window.windowTitle());
    // The menu is ours to pop up, late, from the right press: a context menu set on the icon would
    // open at once.
    connect(m_icon, &QSystemTrayIcon::activated, this, handler(this, &TrayIcon::WMIconeBandeja));
    m_icon->show();
}

void TrayIcon::WMIconeBandeja(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger)
        emit clicked();
    if (reason == QSystemTrayIcon::Context)
        TimerPopup->start();
}

void TrayIcon::TimerPopupTimer()
{
    TimerPopup->stop();
    PopupTrayIcon->popup(QCursor::pos());
}

void TrayIcon::PopupTrayIconPopup()
{
    if (m_window.isVisible()) {
        MenuOcultar_Restaurar->setText(QStringLiteral("Ocultar"));
        MenuOcultar_Restaurar->setIcon(ListaImagemTray.at(1));
    } else {
        MenuOcultar_Restaurar->setText(QStringLiteral("Restaurar"));
        MenuOcultar_Restaurar->setIcon(ListaImagemTray.at(2));
    }
}

} // namespace quivel::ui
