/*
 * Paints a rounded flat button in one colour, shaded by state in a fixed precedence: grey when
 * disabled, else darker when pressed, else lighter when hovered. enterEvent and leaveEvent keep
 * the hover flag, and keys SkinStyle treats as Enter click it.
 */
#include "platform/SkinColorButton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "platform/SkinStyle.h"

SkinColorButton::SkinColorButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent), m_color(SkinStyle::CaptionColor)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFont(SkinStyle::UiFont(10.5));
}

void SkinColorButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void SkinColorButton::setRadius(int radius)
{
    m_radius = radius;
    update();
}

QSize SkinColorButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // At least 80 by 30 pixels; for example, text 100 pixels wide in a 16-pixel-high font asks for
    // 132 by 30.
    return {std::max(80, fm.horizontalAdvance(text()) + 32), std::max(30, fm.height() + 14)};
}

void SkinColorButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_color;
    if (!isEnabled())
        fill = QColor(190, 198, 210);
    else if (isDown())
        fill = m_color.darker(118);
    else if (m_hot)
        fill = m_color.lighter(112);
    QPainterPath path;
    // The half-pixel inset keeps the antialiased edge inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    painter.fillPath(path, fill);
    painter.setPen(Qt::white);
    painter.setFont(font());
    // TextShowMnemonic draws an ampersand in the text as an underlined shortcut letter.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    if (SkinStyle::ShowsFocus(*this))
        SkinStyle::DrawFocusFrame(painter, rect().adjusted(3, 3, -3, -3), Qt::white);
}

void SkinColorButton::keyPressEvent(QKeyEvent *event)
{
    // Keys IsEnterKey accepts click the button; any other key, Space included, goes to
    // QAbstractButton's own handling.
    if (SkinStyle::IsEnterKey(*event))
        click();
    else
        QAbstractButton::keyPressEvent(event);
}

void SkinColorButton::enterEvent(QEnterEvent *event)
{
    m_hot = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SkinColorButton::leaveEvent(QEvent *event)
{
    m_hot = false;
    update();
    QAbstractButton::leaveEvent(event);
}
