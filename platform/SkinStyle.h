#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>

class QKeyEvent;
class QPainter;
class QWidget;

// Colours and fonts shared by the skinned widgets.
namespace SkinStyle {

// Colours arrive as the system's stored colour numbers (0x00BBGGRR).
QColor FromTColor(int tcolor);

inline const QColor CaptionColor{59, 131, 225};
inline const QColor CaptionDarkColor{42, 102, 184};
inline const QColor ClientColor{255, 255, 255};
inline const QColor TextColor{51, 51, 51};
inline const QColor MutedTextColor{120, 130, 145};
// Background of the toolbar, the category trees and the calculator's panels (TColor 16644854).
inline const QColor PanelColor{246, 250, 253};

// "微软雅黑" where installed, otherwise the CJK face that ships with the system.
QFont UiFont(qreal pointSize = 9, QFont::Weight weight = QFont::Normal);

// An SVG picture at its own size, drawn sharp for the given device pixel ratio. The image
// may be drawn on any thread; the pixmap only on the GUI thread.
QImage SvgImage(const char *path, qreal dpr);
QPixmap SvgPixmap(const char *path, qreal dpr);

// Whether a skinned control shows that it has the focus: the rule of the style's own
// controls, so both look alike. Dialogs show it from their opening, other windows once the
// focus has moved by keyboard.
bool ShowsFocus(const QWidget &control);
// Makes a dialog show where its focus is from its opening, so that the keyboard user sees
// where Enter and Space will act. Call it once the dialog is shown (showing clears it).
void ShowFocusFromOpening(QWidget &dialog);
// Enter or Return with no modifier but the keypad's: the key that presses a focused skinned
// button, or else a window's default button.
bool IsEnterKey(const QKeyEvent &event);

// The focus frame of a skinned control: a dotted line just inside rect.
void DrawFocusFrame(QPainter &painter, const QRect &rect, const QColor &color);

// Tip text that shows exactly as written, on one line: texts from the service must never be
// laid out as markup (which can read pictures from local files).
QString PlainTipText(const QString &text);

} // namespace SkinStyle
