/*
 * Builds resource paths for the program's SVG pictures from fixed name tables. Caption buttons
 * join a glyph name and a state name, and the other lists prefix each name with its folder. The
 * enums index the tables directly, and each table's order is the image-index order callers count
 * by, so enum order, table order and the header's numbering must agree.
 */
#include "resources/Pictures.h"

#include <array>

namespace Pictures {
namespace {

// Indexed by CaptionGlyph, so the names follow its order from Settings to Close.
constexpr std::array<const char *, 5> GlyphNames = {"settings", "minimize", "maximize", "restore",
                                                    "close"};
// Indexed by ButtonState: Normal, Hot, Pressed.
constexpr std::array<const char *, 3> StateNames = {"normal", "hot", "pressed"};

// Sized by ToolBarIconCount. Position i is toolbar icon number i.
constexpr std::array<const char *, ToolBarIconCount> ToolBarNames = {
    "weight", "price", "futures", "handbook", "calculator"};

constexpr std::array<const char *, MenuIconCount> MenuNames = {"settings", "feedback", "about", "exit",
                                                             "update"};

// One name per image index of the weight tree, starting with the folder image at 0.
constexpr std::array<const char *, 8> WeightTreeNames = {
    "folder", "round-bar", "square-bar", "angle", "channel", "i-beam", "pipe", "plate"};
constexpr std::array<const char *, 4> PriceTreeNames = {"folder", "document", "book", "bookmark-page"};
constexpr std::array<const char *, 2> HandbookTreeNames = {"folder", "bookmark-book"};
constexpr std::array<const char *, 8> CalculatorTreeNames = {"folder", "calculator", "sheet", "formula",
                                                            "ruler",  "area",       "pipe",  "plate"};

// For example, folder "menu" and name "exit" give ":/menu/exit.svg".
template <size_t N>
QStringList PathList(const char *folder, const std::array<const char *, N> &names)
{
    QStringList paths;
    for (const char *name : names)
        paths << QStringLiteral(":/%1/%2.svg").arg(QLatin1String(folder), QLatin1String(name));
    return paths;
}

} // namespace

QString CaptionButton(CaptionGlyph glyph, ButtonState state)
{
    // For example, Close in the Hot state gives ":/caption/close-hot.svg".
    return QStringLiteral(":/caption/%1-%2.svg")
        .arg(QLatin1String(GlyphNames[static_cast<size_t>(glyph)]),
             QLatin1String(StateNames[static_cast<size_t>(state)]));
}

QStringList ToolBarIcons()
{
    return PathList("toolbar", ToolBarNames);
}

QStringList MenuIcons()
{
    return PathList("menu", MenuNames);
}

QStringList TreeIcons(TreeIconSet set)
{
    switch (set) {
    case TreeIconSet::Weight:
        return PathList("tree/weight", WeightTreeNames);
    case TreeIconSet::Price:
        return PathList("tree/price", PriceTreeNames);
    case TreeIconSet::Handbook:
        return PathList("tree/handbook", HandbookTreeNames);
    case TreeIconSet::Calculator:
        return PathList("tree/calculator", CalculatorTreeNames);
    }
    // Reached only for a value outside the enum, since the switch covers every enumerator.
    return {};
}

} // namespace Pictures
