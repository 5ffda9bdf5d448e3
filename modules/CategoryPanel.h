#pragma once

#include "platform/CategoryTree.h"
#include "resources/Pictures.h"

#include <QString>

class QHBoxLayout;
class QWidget;
class SkinPanel;
class SkinSplitter;

// The left side the category frames share: a panel holding the category tree, and the bar
// that sizes the panel.
namespace CategoryPanel {

struct Parts
{
    SkinPanel *Panel;       // MlSkinPanelLeft
    CategoryTree *Tree;     // MlSkinTreeIndex
    SkinSplitter *Splitter; // MlSkinSplitter1
    QHBoxLayout *Layout;    // the frame's row: panel and bar; the frame adds its right side
};

// Lays out frame as a row of the panel (fixed at panelWidth, until the bar is dragged) and
// the bar. The tree has the panel's colours, the styled scroll bar, the icon set, the row
// height for the installed font and the frame's text and image handlers; the click is the
// frame's to connect.
Parts Build(QWidget *frame, Pictures::TreeIconSet iconSet, int panelWidth, CategoryTree::TextHandler text,
            CategoryTree::ImageHandler image);

// Text and image index of a node whose record has a Text and an Icon; nothing for a node
// of another record type.
template <class Record>
QString NodeText(const CategoryTree &tree, CategoryTree::Node node)
{
    const Record *record = tree.Data<Record>(node);
    return record ? record->Text : QString();
}

template <class Record>
int NodeImageIndex(const CategoryTree &tree, CategoryTree::Node node)
{
    const Record *record = tree.Data<Record>(node);
    return record ? record->Icon : -1;
}

} // namespace CategoryPanel
