/*
 * A drag bar that resizes the widget to its left by fixing that widget's width. A press records
 * the global cursor x and the widget's current width. Each move with the left button held adds the
 * cursor's travel to that width and clamps the result between the two minimums.
 */
#include "platform/SkinSplitter.h"

#include <QMouseEvent>
#include <QPainter>

SkinSplitter::SkinSplitter(QWidget *sized, QWidget *parent)
    : QWidget(parent), m_sized(sized)
{
    setFixedWidth(BarWidth);
    setCursor(Qt::SplitHCursor);
}

void SkinSplitter::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void SkinSplitter::setDotColor(const QColor &color)
{
    m_dotColor = color;
    update();
}

void SkinSplitter::setMinimumWidths(int sized, int rest)
{
    m_minSized = sized;
    m_minRest = rest;
}

void SkinSplitter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
    // A short column of grip dots in the middle.
    const int x = width() / 2 - 1;
    const int top = height() / 2 - 12;
    for (int i = 0; i < 7; ++i)
        painter.fillRect(x, top + i * 4, 2, 2, m_dotColor);
}

void SkinSplitter::mousePressEvent(QMouseEvent *event)
{
    // Uses global x, because the bar itself moves as the sized widget grows, which would skew
    // local coordinates.
    m_pressX = event->globalPosition().toPoint().x();
    m_startWidth = m_sized->width();
}

void SkinSplitter::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Without a parent, only the sized widget's minimum applies. Example: a parent 800 wide with a
    // rest minimum of 30 gives room of 766, so a drag to 900 is clipped to 766.
    const int room = parentWidget() ? parentWidget()->width() - BarWidth - m_minRest : m_minSized;
    // When the parent is too narrow, the sized widget's minimum wins over the room left for the
    // rest.
    const int maxWidth = qMax(m_minSized, room);
    const int newWidth = m_startWidth + event->globalPosition().toPoint().x() - m_pressX;
    m_sized->setFixedWidth(qBound(m_minSized, newWidth, maxWidth));
}
