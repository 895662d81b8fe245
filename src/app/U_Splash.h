#pragma once

#include <QTime>
#include <QWidget>

class QFrame;
class QLabel;

// The picture shown while the windows are created and the saved profile signs in. The start-up owns
// it: closing it only hides it.
class TFrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TFrmSplash(QWidget *parent = nullptr);

    // The network is not up yet: says so over the picture's loading band, with the next attempt's time.
    void showWaitingForNetwork(const QTime &nextAttempt);

    QFrame *pnlFundo = nullptr;
    QLabel *imgSplash = nullptr;
    QLabel *lblWaiting = nullptr; // hidden until the first wait
};
