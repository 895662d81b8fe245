#include "gui/ModalShowing.h"

#include "base/QuitRequest.h"

#include <QDialog>

namespace quivel::ui {

int showModal(QDialog &dialog)
{
    QuitRequest &quit = QuitRequest::instance();
    if (quit.isRequested())
        return QDialog::Rejected;
    dialog.setWindowModality(Qt::WindowModal);
    // Hidden, not rejected: a window whose every close is a sign-in attempt must not make one now.
    const QMetaObject::Connection closing =
        QObject::connect(&quit, &QuitRequest::requested, &dialog, [&dialog] { dialog.hide(); });
    const int result = dialog.exec();
    QObject::disconnect(closing);
    return quit.isRequested() ? int(QDialog::Rejected) : result;
}

} // namespace quivel::ui
