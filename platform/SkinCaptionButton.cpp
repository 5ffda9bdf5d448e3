/*
 * Draws a caption-bar button from three SVG renderers, picked by its state. setPictures loads
 * them, enterEvent and leaveEvent keep the hover flag, and paintEvent asks visualState which one
 * to scale over the widget, with pressing winning over hovering.
 */
#include "platform/SkinCaptionButton.h"

#include <QPainter>
#include <QSvgRenderer>

SkinCaptionButton::SkinCaptionButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    resize(sizeHint());
}

SkinCaptionButton::~SkinCaptionButton() = default;

void SkinCaptionButton::setPictures(const QString &normal, const QString &hot, const QString &pressed)
{
    // The order normal, hot, pressed matches State values 0, 1 and 2, which paintEvent uses as
    // indices.
    const QString paths[3] = {normal, hot, pressed};
    for (int i = 0; i < 3; ++i)
        m_pictures[static_cast<size_t>(i)] = std::make_unique<QSvgRenderer>(paths[i]);
    update();
}

SkinCaptionButton::State SkinCaptionButton::visualState() const
{
    if (isDown())
        return Pressed;
    return m_hot ? Hot : Normal;
}

void SkinCaptionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto &renderer = m_pictures[static_cast<size_t>(visualState())];
    // A picture not yet set, or a path that failed to load, leaves the button unpainted.
    if (renderer && renderer->isValid())
        renderer->render(&painter, QRectF(rect()));
}

void SkinCaptionButton::enterEvent(QEnterEvent *event)
{
    m_hot = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SkinCaptionButton::leaveEvent(QEvent *event)
{
    m_hot = false;
    update();
    QAbstractButton::leaveEvent(event);
}
