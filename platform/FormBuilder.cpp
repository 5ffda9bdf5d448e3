#include "platform/FormBuilder.h"

#include <QFrame>
#include <QLabel>

QLabel *AddLabel(QWidget *parent, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QLabel *AddLabel(QWidget *parent, const QString &text, const QRect &geometry, Qt::Alignment horizontal)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setAlignment(horizontal | Qt::AlignVCenter);
    return label;
}

void AddLine(QWidget *parent, int x, int y, int width)
{
    auto *line = new QFrame(parent);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(x, y, width, 2);
}
