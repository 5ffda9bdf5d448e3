#pragma once

#include "platform/SkinForm.h"

#include <QColor>
#include <QFont>
#include <QSize>

#include <functional>

class QLineEdit;
class QTabWidget;

// A calculator dialog: skinned caption bar over a fixed client area, centred on the screen,
// closed by Escape. Controls are placed at fixed positions in clientArea().
class ToolDialog : public SkinForm
{
    Q_OBJECT

public:
    ToolDialog(const QString &caption, QSize clientSize, CaptionButtons buttons, QWidget *parent = nullptr);
};

namespace ToolStyle {

inline const QColor InfoBackground{255, 255, 225}; // tool-tip background of result fields
inline const QColor ButtonFace{240, 240, 240};
inline const QColor Window{255, 255, 255};
inline const QColor Navy{0, 0, 128};

// "宋体", 12 pixels.
QFont FormFont();

// Tabs about as tall as the dialogs were laid out for, so that their pages keep the height
// the controls below need.
void SetCompactTabs(QTabWidget *pages);

// Sets the background an edit is painted with.
void SetEditColor(QLineEdit *edit, const QColor &color);

} // namespace ToolStyle

// Runs handler on each key release in control, any key, when control also received that
// key's press (auto-repeat releases excepted). A key pressed elsewhere, such as the Enter
// that closed a message box, counts nowhere on its release.
void OnKeyRelease(QWidget *control, std::function<void()> handler);
