#pragma once

#include <QWidget>

class QFrame;
class QLabel;

// The picture shown while the windows are created and the saved profile signs in. The start-up owns
// it: closing it only hides it.
class TFrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TFrmSplash(QWidget *parent = nullptr);

    QFrame *pnlFundo = nullptr;
    QLabel *Image1 = nullptr;
};
