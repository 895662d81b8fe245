#pragma once

#include <QProgressBar>
#include <QTimer>

namespace quivel::ui {

// A progress bar that shows only the text it is given (never Qt's computed percentage), takes 64-bit
// byte counts and fills with moving stripes so that a running transfer is seen to be alive.
class ProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget *parent = nullptr);

    // QProgressBar counts in int: byte counts beyond its range are scaled down, keeping the proportion.
    void setMaximum64(qint64 maximum);
    void setPosition64(qint64 position);
    qint64 maximum64() const { return m_maximum; }
    qint64 position64() const { return m_position; }

    // The text shown on the bar, exactly as given.
    void setBarText(const QString &text);
    QString barText() const { return m_text; }
    QString text() const override;

    QColor barColor() const { return m_barColor; }
    void setBarColor(const QColor &color);
    // How often the stripes move; a test can stop them with 0.
    void setAnimationInterval(int ms);
    int stripeOffset() const { return m_offset; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int scaled(qint64 bytes) const;
    void updateAnimation();

    qint64 m_maximum = 0;
    qint64 m_position = 0;
    int m_shift = 0;
    QString m_text;
    QColor m_barColor{0, 0, 255};
    QTimer m_animation;
    int m_offset = 0;
};

} // namespace quivel::ui
