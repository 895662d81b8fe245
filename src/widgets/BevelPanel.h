#pragma once

#include <QWidget>

namespace quivel::ui {

// A panel framed by a raised outer bevel and a lowered inner one, each one pixel wide.
class BevelPanel : public QWidget {
    Q_OBJECT
public:
    explicit BevelPanel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A panel that fills itself with one colour.
QWidget *colouredPanel(QWidget *parent, const QColor &colour, const QRect &geometry);

} // namespace quivel::ui
