#pragma once

#include <QString>
#include <QStringList>

// Paths of the program's pictures in the resource system.
namespace Pictures {

inline constexpr char StartPicture[] = ":/images/start.svg";     // centred in the main panel
inline constexpr char NoNetworkPicture[] = ":/images/nonet.svg"; // 209 x 257
inline constexpr char TrayIcon[] = ":/images/tray.svg";
inline constexpr char AppIcon[] = ":/images/app.svg";
inline constexpr char TopADBanner[] = ":/images/topad-banner.svg"; // 900 x 70, until the first top picture
inline constexpr char WarningIcon[] = ":/images/msg-warning.svg";
inline constexpr char InformationIcon[] = ":/images/msg-information.svg";
inline constexpr char AboutBackground[] = ":/images/about-bg.svg"; // upper part of the About box

enum class CaptionGlyph { Settings, Minimize, Maximize, Restore, Close };
enum class ButtonState { Normal, Hot, Pressed };

QString CaptionButton(CaptionGlyph glyph, ButtonState state);

// The toolbar's 24 x 24 image list, in the order the module list's icon numbers count:
// 0 theoretical weight, 1 market price, 2 futures, 3 handbook, 4 table calculator.
inline constexpr int ToolBarIconCount = 5;
QStringList ToolBarIcons();

// The menus' 16 x 16 image list, in image-index order:
// 0 settings, 1 feedback, 2 about, 3 exit, 4 update.
inline constexpr int MenuIconCount = 5;
QStringList MenuIcons();

// 16 x 16 category-tree images of the tree frames, in image-index order.
enum class TreeIconSet { Weight, Price, Handbook, Calculator };
QStringList TreeIcons(TreeIconSet set);

} // namespace Pictures
