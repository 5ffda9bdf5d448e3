#pragma once

#include <QAnyStringView>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

// Controls placed at fixed positions, as the dialogs were laid out.

// A control named name (its objectName), filling geometry.
template <class Control>
Control *AddControl(QWidget *parent, QAnyStringView name, const QRect &geometry)
{
    auto *control = new Control(parent);
    control->setObjectName(name);
    control->setGeometry(geometry);
    return control;
}

// A label sized to its text, its top-left corner at (x, y).
QLabel *AddLabel(QWidget *parent, const QString &text, int x, int y);
// A label filling geometry, its text centred vertically and aligned horizontally as given.
QLabel *AddLabel(QWidget *parent, const QString &text, const QRect &geometry, Qt::Alignment horizontal);

// Room between a field's caption and the field.
inline constexpr int CaptionGap = 2;

// A control with its caption to the left: a label captionWidth wide and as tall as the
// control, ending CaptionGap pixels before it, its text right-aligned.
template <class Control>
Control *AddField(QWidget *parent, QAnyStringView name, const QString &caption, const QRect &geometry, int captionWidth)
{
    AddLabel(parent, caption, {geometry.x() - CaptionGap - captionWidth, geometry.y(), captionWidth, geometry.height()},
             Qt::AlignRight);
    return AddControl<Control>(parent, name, geometry);
}

// A sunken horizontal line, two pixels high.
void AddLine(QWidget *parent, int x, int y, int width);
