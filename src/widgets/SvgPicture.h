#pragma once

#include <QSvgRenderer>
#include <QWidget>

namespace quivel::ui {

// A picture drawn from an SVG, scaled proportionally to fit the widget and placed at its top-left
// corner; what the picture leaves uncovered shows the parent's background.
class SvgPicture : public QWidget {
    Q_OBJECT
public:
    explicit SvgPicture(const QString &resource, QWidget *parent = nullptr);

    bool isValid() const { return m_renderer.isValid(); }
    // Where the picture lands inside the widget.
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSvgRenderer m_renderer;
};

} // namespace quivel::ui
