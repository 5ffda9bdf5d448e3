/*
 * A size grip that keeps QSizeGrip's resizing but paints itself as a triangle of dots in a fixed
 * 16 x 16 square.
 */
#include "platform/SkinSizeGrip.h"

#include <QPainter>

SkinSizeGrip::SkinSizeGrip(QWidget *parent)
    : QSizeGrip(parent)
{
    setFixedSize(sizeHint());
}

void SkinSizeGrip::setDotColor(const QColor &color)
{
    m_dotColor = color;
    update();
}

void SkinSizeGrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_dotColor);
    // Six dots in a falling triangle towards the corner.
    constexpr int step = 4;
    // Row 0 draws one dot (column 2), row 1 draws two and row 2 draws three, so six dots fill the
    // corner. On a 16 x 16 grip, the bottom-right dot's box starts at (10,10).
    for (int row = 0; row < 3; ++row)
        for (int col = 2 - row; col < 3; ++col)
            painter.drawEllipse(QRectF(width() - 4 - (2 - col) * step - 2.0, height() - 4 - (2 - row) * step - 2.0, 2.4, 2.4));
}
