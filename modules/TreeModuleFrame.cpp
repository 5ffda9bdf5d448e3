/*
 * Implements the shared tree frame: the constructor builds the left category panel and puts a
 * browser beside it, with every per-frame choice taken from the TreeFrameKind. On first show the
 * index page is requested and the tree is filled from the kind's list call. A tree click reads the
 * focused node's record and chooses among three pages: the index page, a direct leaf address, or a
 * page named in the JSON reply of a page call. m_kind is held by reference, so the kind must
 * outlive the frame, as the file-scope constants in the frame files do.
 */
#include "modules/TreeModuleFrame.h"

#include "modules/CategoryList.h"
#include "modules/CategoryPanel.h"
#include "platform/EmbeddedBrowser.h"
#include "platform/SkinStyle.h"
#include "service/JsonReply.h"
#include "service/WebClass.h"

#include <QHBoxLayout>

void FillTypeNodeData(const nlohmann::json &item, TTypeNodeData &record)
{
    record.Text = JsonReply::MemberText(item, "text");
    record.Id = JsonReply::MemberInt(item, "id");
    record.Icon = JsonReply::MemberInt(item, "Icon");
}

TreeModuleFrame::TreeModuleFrame(QWidget *owner, const TreeFrameKind &kind)
    : ModuleFrame(owner), m_kind(kind)
{
    setObjectName(QLatin1String(kind.FrameName));
    QPalette framePalette = palette();
    framePalette.setColor(QPalette::Window, Qt::white);
    setPalette(framePalette);
    setFont(SkinStyle::UiFont(9));

    const CategoryPanel::Parts left = CategoryPanel::Build(
        this, kind.IconSet, kind.PanelWidth,
        [this](CategoryTree::Node node) { return MlSkinTreeIndexGetText(node); },
        [this](CategoryTree::Node node) { return MlSkinTreeIndexGetImageIndex(node); });
    MlSkinPanelLeft = left.Panel;
    MlSkinTreeIndex = left.Tree;
    MlSkinSplitter1 = left.Splitter;
    // The clicked node from the signal is dropped; the handler reads the tree's focused node
    // instead.
    connect(MlSkinTreeIndex, &CategoryTree::NodeClicked, this, [this] { MlSkinTreeIndexClick(); });

    EmbeddedWBHtml = new EmbeddedBrowser(this);
    EmbeddedWBHtml->setObjectName(QStringLiteral("EmbeddedWBHtml"));
    EmbeddedWBHtml->SetSilent(kind.Silent);

    left.Layout->addWidget(EmbeddedWBHtml, 1);
}

void TreeModuleFrame::FormShow()
{
    // The index page starts loading while the list call waits.
    ShowIndexPage();
    LoadTypeTree();
}

void TreeModuleFrame::LoadTypeTree()
{
    // The shared loader runs the children step (LoadChildNodes) for every root.
    CategoryList::LoadTree<TTypeNodeData>(*MlSkinTreeIndex, m_kind.ListRoutine(), m_kind.ListKey,
                                          FillTypeNodeData);
}

void TreeModuleFrame::MlSkinTreeIndexClick()
{
    const CategoryTree::Node node = MlSkinTreeIndex->FocusedNode();
    const TTypeNodeData *record = MlSkinTreeIndex->Data<TTypeNodeData>(node);
    if (!record)
        return;
    if (MlSkinTreeIndex->HasChildren(node)) {
        ShowIndexPage();
        return;
    }
    if (!m_kind.PageRoutine) {
        ShowDetailPage(m_kind.LeafAddress(record->Id));
        return;
    }
    const QString reply = m_kind.PageRoutine(QString::number(record->Id));
    // An empty reply from the page call falls back to the index page.
    if (reply.isEmpty()) {
        ShowIndexPage();
        return;
    }
    const nlohmann::json doc = JsonReply::Parse(reply);
    // A page reply without a page name names nothing to show.
    const QString page = JsonReply::MemberText(doc, "velkText");
    // Example: code 100 with velkText abc opens base address + DetailFolder + abc.html; any other
    // code, or an empty name, shows the index page.
    if (JsonReply::MemberInt(doc, "code") != 100 || page.isEmpty()) {
        ShowIndexPage();
        return;
    }
    ShowDetailPage(WebClass::ServiceBaseUrl() + QLatin1String(m_kind.DetailFolder) + page
                   + QStringLiteral(".html"));
}

void TreeModuleFrame::ShowIndexPage()
{
    // The index page is shown without scroll bars, and ShowDetailPage turns them back on for leaf
    // pages.
    EmbeddedWBHtml->SetDontUseScrollBars(true);
    EmbeddedWBHtml->Navigate(WebClass::ServiceBaseUrl() + QLatin1String(m_kind.IndexPage));
}

void TreeModuleFrame::ShowDetailPage(const QString &address)
{
    EmbeddedWBHtml->SetDontUseScrollBars(false);
    EmbeddedWBHtml->Navigate(address);
}

QString TreeModuleFrame::MlSkinTreeIndexGetText(CategoryTree::Node node) const
{
    return CategoryPanel::NodeText<TTypeNodeData>(*MlSkinTreeIndex, node);
}

int TreeModuleFrame::MlSkinTreeIndexGetImageIndex(CategoryTree::Node node) const
{
    return CategoryPanel::NodeImageIndex<TTypeNodeData>(*MlSkinTreeIndex, node);
}
