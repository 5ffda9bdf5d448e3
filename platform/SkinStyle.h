#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>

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

// Tip text that shows exactly as written, on one line: texts from the service must never be
// laid out as markup (which can read pictures from local files).
QString PlainTipText(const QString &text);

} // namespace SkinStyle
