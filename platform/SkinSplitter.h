#pragma once

#include <QColor>
#include <QWidget>

// A thin vertical bar that sizes the widget on its left: dragging it sets that widget's
// fixed width, kept between a minimum for the widget and a minimum for what lies to the
// right of the bar. Drawn as a filled bar with a short column of grip dots.
class SkinSplitter : public QWidget
{
    Q_OBJECT

public:
    static constexpr int BarWidth = 4;

    SkinSplitter(QWidget *sized, QWidget *parent);

    void setColor(const QColor &color);
    void setDotColor(const QColor &color);
    // Neither the sized widget nor the room right of the bar gets narrower than these.
    void setMinimumWidths(int sized, int rest);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QWidget *m_sized;
    QColor m_color{Qt::white};
    QColor m_dotColor{Qt::gray};
    int m_minSized = 30;
    int m_minRest = 30;
    int m_pressX = 0;
    int m_startWidth = 0;
};
