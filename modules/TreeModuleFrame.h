#pragma once

#include "modules/ModuleFrame.h"
#include "platform/CategoryTree.h"
#include "resources/Pictures.h"

#include <QString>

#include <nlohmann/json.hpp>

class EmbeddedBrowser;
class SkinPanel;
class SkinSplitter;
class QWidget;

// The record each category-tree node carries.
struct TTypeNodeData
{
    int Id = 0;       // the category's identifier at the service ("id")
    QString Text;     // the caption ("text")
    int Icon = 0;     // index into the frame's tree images ("Icon")
};

// What one frame of the tree family is made of; everything else is shared.
struct TreeFrameKind
{
    const char *FrameName;                  // the frame's objectName
    QString (*ListRoutine)();               // the category list call
    const char *ListKey;                    // the array of the list reply
    const char *IndexPage;                  // path after the base address
    // A leaf asks the service for its page: the page call and the folder of detail pages.
    QString (*PageRoutine)(const QString &VelkTypeId);
    const char *DetailFolder;
    // A leaf without a page call: the page address for the leaf's Id (used when
    // PageRoutine is null).
    QString (*LeafAddress)(int id);
    bool Silent;
    Pictures::TreeIconSet IconSet;
    int PanelWidth;
};

// A category tree on the left, filled once from the module's category list, and a
// browser on the right that shows the module's index page or the page of the leaf the
// user clicked.
class TreeModuleFrame : public ModuleFrame
{
    Q_OBJECT

public:
    TreeModuleFrame(QWidget *owner, const TreeFrameKind &kind);

    // Tree click: the focused node's page (parent nodes: the index page, no call).
    void MlSkinTreeIndexClick();

    const TreeFrameKind &Kind() const { return m_kind; }

protected:
    void FormShow() override;

    // Fetches the category list and rebuilds the tree (sub-categories through
    // CategoryList::LoadChildNodes).
    void LoadTypeTree();

private:
    void ShowIndexPage();
    void ShowDetailPage(const QString &address);
    QString MlSkinTreeIndexGetText(CategoryTree::Node node) const;
    int MlSkinTreeIndexGetImageIndex(CategoryTree::Node node) const;

    const TreeFrameKind &m_kind;
    SkinPanel *MlSkinPanelLeft;
    CategoryTree *MlSkinTreeIndex;
    SkinSplitter *MlSkinSplitter1;
    EmbeddedBrowser *EmbeddedWBHtml;
};

// The fill rule of a tree node's record from a category item.
void FillTypeNodeData(const nlohmann::json &item, TTypeNodeData &record);
