#pragma once

#include <QWidget>

class QFrame;
class QLabel;

// The picture shown while the windows are created and the saved profile signs in.
class TFrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TFrmSplash(QWidget *parent = nullptr);

    QFrame *pnlFundo = nullptr;
    QLabel *Image1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormClose();
};
