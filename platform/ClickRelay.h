#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Turns a left click released over a control that has no click signal of its own (a label)
// into a call. Owned by the control.
class ClickRelay : public QObject
{
public:
    ClickRelay(QWidget *control, std::function<void()> onClick);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_onClick;
};
