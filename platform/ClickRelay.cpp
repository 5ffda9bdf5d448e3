/*
 * Installs itself as an event filter on the control that owns it. It swallows left presses, so the
 * control keeps the mouse until release. It calls the stored function when a left release lands
 * inside the control's rectangle. Other events pass on to the base filter.
 */
#include "platform/ClickRelay.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

ClickRelay::ClickRelay(QWidget *control, std::function<void()> onClick)
    : QObject(control), m_onClick(std::move(onClick))
{
    control->installEventFilter(this);
}

bool ClickRelay::eventFilter(QObject *watched, QEvent *event)
{
    // Taking the press makes the control receive its release.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        return true;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const auto *control = static_cast<QWidget *>(watched);
        // A release after the pointer was dragged off the control is no click.
        if (mouse->button() == Qt::LeftButton && control->rect().contains(mouse->position().toPoint()))
            m_onClick();
    }
    return QObject::eventFilter(watched, event);
}
