#include "modules/TreeModuleFrame.h"

#include "modules/CategoryList.h"
#include "platform/EmbeddedBrowser.h"
#include "platform/SkinPanel.h"
#include "platform/SkinStyle.h"
#include "service/JsonReply.h"
#include "service/PubModule.h"
#include "service/WebClass.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

const QColor TreeColor = SkinStyle::FromTColor(16644854);         // RGB 246, 250, 253
const QColor InactiveSelection = SkinStyle::FromTColor(16750899); // RGB 51, 153, 255
const QColor SplitterDotColor = SkinStyle::FromTColor(14781481);  // RGB 41, 140, 225

constexpr int SplitterWidth = 4;
constexpr int MinPanelWidth = 30;

// The bar between the tree panel and the browser: dragging it sets the panel's width.
class PanelSplitter : public QWidget
{
public:
    PanelSplitter(QWidget *panel, QWidget *parent) : QWidget(parent), m_panel(panel)
    {
        setFixedWidth(SplitterWidth);
        setCursor(Qt::SplitHCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), TreeColor);
        // A short column of grip dots in the middle.
        const int x = width() / 2 - 1;
        const int top = height() / 2 - 12;
        for (int i = 0; i < 7; ++i)
            painter.fillRect(x, top + i * 4, 2, 2, SplitterDotColor);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressX = event->globalPosition().toPoint().x();
        m_startWidth = m_panel->width();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const int maxWidth = qMax(MinPanelWidth, parentWidget()->width() - SplitterWidth - MinPanelWidth);
        const int newWidth = m_startWidth + event->globalPosition().toPoint().x() - m_pressX;
        m_panel->setFixedWidth(qBound(MinPanelWidth, newWidth, maxWidth));
    }

private:
    QWidget *m_panel;
    int m_pressX = 0;
    int m_startWidth = 0;
};

const char ScrollBarStyle[] = R"(
QScrollBar:vertical { width: 10px; margin: 0; border: none; background: rgb(246, 250, 253); }
QScrollBar::handle:vertical { background: rgb(186, 208, 235); min-height: 24px; margin: 1px; border-radius: 4px; }
QScrollBar::handle:vertical:hover { background: rgb(41, 140, 225); }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
)";

} // namespace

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

    MlSkinPanelLeft = new SkinPanel(this);
    MlSkinPanelLeft->setObjectName(QStringLiteral("MlSkinPanelLeft"));
    MlSkinPanelLeft->setColor(TreeColor);
    MlSkinPanelLeft->setFixedWidth(kind.PanelWidth);

    MlSkinTreeIndex = new CategoryTree(true, MlSkinPanelLeft);
    MlSkinTreeIndex->setObjectName(QStringLiteral("MlSkinTreeIndex"));
    QPalette treePalette = MlSkinTreeIndex->palette();
    treePalette.setColor(QPalette::Base, TreeColor);
    treePalette.setColor(QPalette::Window, TreeColor);
    treePalette.setColor(QPalette::Inactive, QPalette::Highlight, InactiveSelection);
    treePalette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    MlSkinTreeIndex->setPalette(treePalette);
    MlSkinTreeIndex->setFrameShape(QFrame::NoFrame);
    QScrollBar *scrollBar = MlSkinTreeIndex->verticalScrollBar();
    scrollBar->setObjectName(QStringLiteral("MlSkinScrollBarTree"));
    scrollBar->setStyleSheet(QLatin1String(ScrollBarStyle));

    QList<QIcon> icons;
    for (const QString &path : Pictures::TreeIcons(kind.IconSet))
        icons << QIcon(path);
    MlSkinTreeIndex->SetIcons(icons);
    MlSkinTreeIndex->SetTextHandler([this](CategoryTree::Node node) { return MlSkinTreeIndexGetText(node); });
    MlSkinTreeIndex->SetImageHandler(
        [this](CategoryTree::Node node) { return MlSkinTreeIndexGetImageIndex(node); });
    connect(MlSkinTreeIndex, &CategoryTree::NodeClicked, this, [this] { MlSkinTreeIndexClick(); });

    auto *panelLayout = new QHBoxLayout(MlSkinPanelLeft);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(MlSkinTreeIndex);

    MlSkinSplitter1 = new PanelSplitter(MlSkinPanelLeft, this);
    MlSkinSplitter1->setObjectName(QStringLiteral("MlSkinSplitter1"));

    EmbeddedWBHtml = new EmbeddedBrowser(this);
    EmbeddedWBHtml->setObjectName(QStringLiteral("EmbeddedWBHtml"));
    EmbeddedWBHtml->SetSilent(kind.Silent);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(MlSkinPanelLeft);
    layout->addWidget(MlSkinSplitter1);
    layout->addWidget(EmbeddedWBHtml, 1);

    FormCreate();
}

void TreeModuleFrame::FormCreate()
{
    if (!PubModule::YaHeiInstalled)
        MlSkinTreeIndex->SetDefaultNodeHeight(21);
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
    if (reply.isEmpty()) {
        ShowIndexPage();
        return;
    }
    const nlohmann::json doc = JsonReply::Parse(reply);
    // A page reply without a page name names nothing to show.
    const QString page = JsonReply::MemberText(doc, "velkText");
    if (JsonReply::MemberInt(doc, "code") != 100 || page.isEmpty()) {
        ShowIndexPage();
        return;
    }
    ShowDetailPage(WebClass::ServiceBaseUrl() + QLatin1String(m_kind.DetailFolder) + page
                   + QStringLiteral(".html"));
}

void TreeModuleFrame::ShowIndexPage()
{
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
    const TTypeNodeData *record = MlSkinTreeIndex->Data<TTypeNodeData>(node);
    return record ? record->Text : QString();
}

int TreeModuleFrame::MlSkinTreeIndexGetImageIndex(CategoryTree::Node node) const
{
    const TTypeNodeData *record = MlSkinTreeIndex->Data<TTypeNodeData>(node);
    return record ? record->Icon : -1;
}
