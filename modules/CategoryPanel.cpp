/*
 * Builds the left-hand category area of a frame. It makes a fixed-width SkinPanel holding a
 * CategoryTree, then a SkinSplitter tied to that panel, and lays both out from the left in a new
 * horizontal layout on the frame. Build returns these pieces in Parts. MakeTree sets the tree's
 * colours, scroll bar look and icons, and Build hands the caller's text and image handlers to the
 * tree.
 */
#include "modules/CategoryPanel.h"

#include "platform/SkinPanel.h"
#include "platform/SkinSplitter.h"
#include "platform/SkinStyle.h"
#include "service/PubModule.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QScrollBar>

#include <utility>

namespace CategoryPanel {

namespace {

const QColor TreeColor = SkinStyle::PanelColor;
const QColor InactiveSelection = SkinStyle::FromTColor(16750899); // RGB 51, 153, 255
const QColor SplitterDotColor = SkinStyle::FromTColor(14781481);  // RGB 41, 140, 225

// Minimum width for both sides of the splitter.
constexpr int MinPanelWidth = 30;

// Applied to the tree's vertical scroll bar only: 10 pixels wide, with zero-height arrow buttons.
const char ScrollBarStyle[] = R"(
QScrollBar:vertical { width: 10px; margin: 0; border: none; background: rgb(246, 250, 253); }
QScrollBar::handle:vertical { background: rgb(186, 208, 235); min-height: 24px; margin: 1px; border-radius: 4px; }
QScrollBar::handle:vertical:hover { background: rgb(41, 140, 225); }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
)";

CategoryTree *MakeTree(SkinPanel *panel, Pictures::TreeIconSet iconSet)
{
    auto *tree = new CategoryTree(PubModule::YaHeiInstalled, panel);
    tree->setObjectName(QStringLiteral("MlSkinTreeIndex"));
    QPalette treePalette = tree->palette();
    treePalette.setColor(QPalette::Base, TreeColor);
    treePalette.setColor(QPalette::Window, TreeColor);
    // Keeps the selection visible when the tree lacks focus.
    treePalette.setColor(QPalette::Inactive, QPalette::Highlight, InactiveSelection);
    treePalette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    tree->setPalette(treePalette);
    tree->setFrameShape(QFrame::NoFrame);
    QScrollBar *scrollBar = tree->verticalScrollBar();
    scrollBar->setObjectName(QStringLiteral("MlSkinScrollBarTree"));
    scrollBar->setStyleSheet(QLatin1String(ScrollBarStyle));

    QList<QIcon> icons;
    // Icons are kept in the order that TreeIcons lists their paths.
    for (const QString &path : Pictures::TreeIcons(iconSet))
        icons << QIcon(path);
    tree->SetIcons(icons);
    return tree;
}

} // namespace

Parts Build(QWidget *frame, Pictures::TreeIconSet iconSet, int panelWidth, CategoryTree::TextHandler text,
            CategoryTree::ImageHandler image)
{
    Parts parts{};
    parts.Panel = new SkinPanel(frame);
    parts.Panel->setObjectName(QStringLiteral("MlSkinPanelLeft"));
    parts.Panel->setColor(TreeColor);
    parts.Panel->setFixedWidth(panelWidth);

    parts.Tree = MakeTree(parts.Panel, iconSet);
    parts.Tree->SetTextHandler(std::move(text));
    parts.Tree->SetImageHandler(std::move(image));
    auto *panelLayout = new QHBoxLayout(parts.Panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(parts.Tree);

    // The splitter is given the panel it resizes.
    parts.Splitter = new SkinSplitter(parts.Panel, frame);
    parts.Splitter->setObjectName(QStringLiteral("MlSkinSplitter1"));
    parts.Splitter->setColor(TreeColor);
    parts.Splitter->setDotColor(SplitterDotColor);
    parts.Splitter->setMinimumWidths(MinPanelWidth, MinPanelWidth);

    // The panel and then the splitter fill the frame's layout from the left, and the layout is
    // returned in Parts.
    parts.Layout = new QHBoxLayout(frame);
    parts.Layout->setContentsMargins(0, 0, 0, 0);
    parts.Layout->setSpacing(0);
    parts.Layout->addWidget(parts.Panel);
    parts.Layout->addWidget(parts.Splitter);
    return parts;
}

} // namespace CategoryPanel
