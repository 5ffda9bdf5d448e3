/*
 * A text label that acts as a link. It shows its text colour normally and its hover colour while
 * the mouse is over it, and it emits clicked on a left-button release inside it. Each colour
 * change goes through applyColor, which picks the colour from the hot flag and writes it into the
 * palette's WindowText role.
 */
#include "platform/SkinLinkLabel.h"

#include <QMouseEvent>

#include "platform/SkinStyle.h"

SkinLinkLabel::SkinLinkLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent), m_hoverColor(SkinStyle::FromTColor(33023))
{
    setCursor(Qt::PointingHandCursor);
    setFont(SkinStyle::UiFont(9));
    applyColor();
}

void SkinLinkLabel::setTextColor(const QColor &color)
{
    m_textColor = color;
    applyColor();
}

void SkinLinkLabel::setHoverColor(const QColor &color)
{
    m_hoverColor = color;
    applyColor();
}

void SkinLinkLabel::applyColor()
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, m_hot ? m_hoverColor : m_textColor);
    setPalette(pal);
}

void SkinLinkLabel::enterEvent(QEnterEvent *event)
{
    m_hot = true;
    applyColor();
    QLabel::enterEvent(event);
}

void SkinLinkLabel::leaveEvent(QEvent *event)
{
    m_hot = false;
    applyColor();
    QLabel::leaveEvent(event);
}

void SkinLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // If the button is pressed inside the label and released after dragging outside it, nothing is
    // emitted, as with an ordinary push button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(event);
}
