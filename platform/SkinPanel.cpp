/*
 * A widget that fills itself with one colour. While the caption flag is on it uses the shared
 * caption colour; otherwise it uses a settable colour that starts as the client colour. Both
 * setters repaint at once.
 */
#include "platform/SkinPanel.h"

#include <QPainter>

#include "platform/SkinStyle.h"

SkinPanel::SkinPanel(QWidget *parent)
    : QWidget(parent), m_color(SkinStyle::ClientColor)
{
}

void SkinPanel::setUseCaptionColor(bool use)
{
    m_useCaptionColor = use;
    update();
}

void SkinPanel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QColor SkinPanel::color() const
{
    return m_useCaptionColor ? SkinStyle::CaptionColor : m_color;
}

void SkinPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), color());
}
