/*
 * Builds the table-calculator frame: the shared category panel on the left and, on the right, a
 * grid above a picture panel, with a browser laid over both in one layout cell. On first show the
 * calculator tree is loaded. Clicking a parent node shows the index page; clicking a leaf loads
 * its table through VelkCalcSheet, hides the browser and fetches the leaf's picture. Grid edits
 * run the recalculation inside RunGuarded, and m_loading makes tree clicks return early while a
 * leaf is loading.
 */
#include "modules/FrameVelkCalc.h"

#include "modules/CategoryList.h"
#include "modules/CategoryPanel.h"
#include "platform/DataGrid.h"
#include "platform/EmbeddedBrowser.h"
#include "platform/JpegImage.h"
#include "platform/UncaughtError.h"
#include "platform/SkinPanel.h"
#include "platform/SkinStyle.h"
#include "resources/Pictures.h"
#include "service/JsonReply.h"
#include "service/WebClass.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>

TFrmFrameVelkCalc *FrmFrameVelkCalc = nullptr;

namespace {

const QString IndexPage = QStringLiteral("AD/VelkCalcIndex.html");
constexpr int PictureHeight = 220;
constexpr int TreeWidth = 169;

// Restores a flag on every way out of a scope.
struct FlagGuard
{
    // The flag is set on construction and cleared on destruction, so m_loading returns to false
    // even when a load leaves by exception.
    bool &flag;
    explicit FlagGuard(bool &f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

// A pixel size rather than a point size, so the text height does not follow the screen's DPI
// setting.
QFont PixelFont(const QString &family)
{
    QFont font(family);
    font.setPixelSize(12);
    return font;
}

QFont GridFont()
{
    return PixelFont(QStringLiteral("宋体"));
}

QFont FrameFont()
{
    return PixelFont(QStringLiteral("微软雅黑"));
}

void SetupGrid(DataGrid *grid)
{
    grid->setFont(GridFont());
    grid->SetDefaultColWidth(73);
    grid->SetDefaultRowHeight(21);
    grid->horizontalHeader()->setFixedHeight(21);
    grid->setFrameShape(QFrame::NoFrame);
    grid->setStyleSheet(QStringLiteral(
        "QTableView { background-color: #F6FAFD; color: #444444; gridline-color: #DADCDD; }"
        // The strips beyond the last column and below the last row are fixed cells too.
        "QHeaderView { background-color: #F8FBFE; }"
        "QHeaderView::section, QTableCornerButton::section { background-color: #F8FBFE; color: #444444;"
        " border: none; border-right: 1px solid #DADCDD; border-bottom: 1px solid #DADCDD; padding: 0 2px; }"));
}

} // namespace

TFrmFrameVelkCalc::TFrmFrameVelkCalc(QWidget *owner)
    : ModuleFrame(owner)
{
    FrmFrameVelkCalc = this;
    setObjectName(QStringLiteral("FrmFrameVelkCalc"));
    resize(1001, 767);
    setFont(FrameFont());

    const CategoryPanel::Parts left = CategoryPanel::Build(
        this, Pictures::TreeIconSet::Calculator, TreeWidth,
        [this](CategoryTree::Node node) { return MlSkinTreeIndexGetText(node); },
        [this](CategoryTree::Node node) { return MlSkinTreeIndexGetImageIndex(node); });
    MlSkinPanelLeft = left.Panel;
    MlSkinTreeIndex = left.Tree;
    MlSkinSplitter1 = left.Splitter;
    connect(MlSkinTreeIndex, &CategoryTree::NodeClicked, this, &TFrmFrameVelkCalc::MlSkinTreeIndexClick);

    // The browser lies over the grid and the picture: hiding it reveals them.
    auto *rightArea = new QWidget(this);
    auto *rightLayout = new QGridLayout(rightArea);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    MlSkinPanelRight = new SkinPanel(rightArea);
    MlSkinPanelRight->setObjectName(QStringLiteral("MlSkinPanelRight"));
    MlSkinPanelRight->setColor(SkinStyle::PanelColor);
    auto *panelLayout = new QVBoxLayout(MlSkinPanelRight);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    CalcGrid = new DataGrid(MlSkinPanelRight);
    CalcGrid->setObjectName(QStringLiteral("CalcGrid"));
    SetupGrid(CalcGrid);
    panelLayout->addWidget(CalcGrid, 1);
    MlPanelImg = new SkinPanel(MlSkinPanelRight);
    MlPanelImg->setObjectName(QStringLiteral("MlPanelImg"));
    MlPanelImg->setColor(SkinStyle::PanelColor);
    MlPanelImg->setFixedHeight(PictureHeight);
    auto *imgLayout = new QVBoxLayout(MlPanelImg);
    imgLayout->setContentsMargins(0, 0, 0, 0);
    imgLayout->setSpacing(0);
    auto *topBorder = new QFrame(MlPanelImg);
    topBorder->setFixedHeight(1);
    topBorder->setStyleSheet(QStringLiteral("background-color: #DADCDD;"));
    imgLayout->addWidget(topBorder);
    ImageVelk = new QLabel(MlPanelImg);
    ImageVelk->setObjectName(QStringLiteral("ImageVelk"));
    ImageVelk->setAlignment(Qt::AlignCenter);
    // A 1×1 minimum lets the label shrink below its pixmap's size, so ShowPicture can scale to
    // whatever room the layout gives it.
    ImageVelk->setMinimumSize(1, 1);
    imgLayout->addWidget(ImageVelk, 1);
    panelLayout->addWidget(MlPanelImg);
    rightLayout->addWidget(MlSkinPanelRight, 0, 0);
    EmbeddedWBHtml = new EmbeddedBrowser(rightArea);
    EmbeddedWBHtml->setObjectName(QStringLiteral("EmbeddedWBHtml"));
    EmbeddedWBHtml->SetSilent(false);
    rightLayout->addWidget(EmbeddedWBHtml, 0, 0);
    // Both the panel and the browser sit in cell (0,0), and raise puts the browser on top;
    // ShowIndexPage raises it again after a leaf hid it.
    EmbeddedWBHtml->raise();

    left.Layout->addWidget(rightArea, 1);

    connect(CalcGrid, &DataGrid::CellGetColor, this, &TFrmFrameVelkCalc::CalcGridCellGetColor);
    connect(CalcGrid, &DataGrid::CopyRequested, this, &TFrmFrameVelkCalc::CalcGridCopy);
    connect(CalcGrid, &DataGrid::CutRequested, this, &TFrmFrameVelkCalc::CalcGridCut);
    connect(CalcGrid, &DataGrid::CellValueChanged, this, &TFrmFrameVelkCalc::CalcGridCellValueChanged2);

    // FormCreate
    EmbeddedWBHtml->SetDontUseScrollBars(true);
    // The index page is requested here at construction, ahead of the first show, which only loads
    // the tree.
    EmbeddedWBHtml->Navigate(WebClass::ServiceUrl(IndexPage));
    FCalcType = 0;
    m_roles = VelkCalcSheet::ColumnRoles();
    CalcGrid->Clear();
}

TFrmFrameVelkCalc::~TFrmFrameVelkCalc()
{
    if (FrmFrameVelkCalc == this)
        FrmFrameVelkCalc = nullptr;
}

void TFrmFrameVelkCalc::PrepareFonts()
{
    // Measuring a sample string makes Qt resolve each family once, so the matching cost is paid
    // here instead of at the frame's first paint.
    for (const QFont &font : {GridFont(), FrameFont()})
        QFontMetrics(font).horizontalAdvance(QStringLiteral("计算 0.5"));
}

void TFrmFrameVelkCalc::FormShow()
{
    LoadTypeTree();
}

void TFrmFrameVelkCalc::FormClose()
{
    FrmFrameVelkCalc = nullptr;
}

void TFrmFrameVelkCalc::LoadTypeTree()
{
    // Each list item's fields fill one TCountNodeData; building the nodes is left to the shared
    // loader.
    CategoryList::LoadTree<TCountNodeData>(
        *MlSkinTreeIndex, WebClass::GetVelkCountTypeList(), "VelkCountTypeList",
        [](const nlohmann::json &item, TCountNodeData &record) {
            record.Id = JsonReply::MemberInt(item, "id");
            record.Text = JsonReply::MemberText(item, "text");
            record.Icon = JsonReply::MemberInt(item, "Icon");
            record.GuidFlag = JsonReply::MemberText(item, "GuidFlag");
            record.CalcType = JsonReply::MemberInt(item, "CalcType");
            record.ImgUrl = JsonReply::MemberText(item, "ImgUrl");
        });
}

void TFrmFrameVelkCalc::MlSkinTreeIndexClick(CategoryTree::Node node)
{
    // The signal's node is not used; the handler reads the tree's focused node.
    Q_UNUSED(node);
    if (m_loading)
        return;
    CategoryTree::Node focused = MlSkinTreeIndex->FocusedNode();
    const TCountNodeData *record = MlSkinTreeIndex->Data<TCountNodeData>(focused);
    if (!record)
        return;
    // A node with children is a group: it shows the index page and leaves the grid and the picture
    // as they were.
    if (MlSkinTreeIndex->HasChildren(focused)) {
        ShowIndexPage();
        return;
    }
    // The requests below keep dispatching events; the node may go away meanwhile.
    const TCountNodeData leaf = *record;
    // Until this guard ends, any click that arrives during the loads below returns at the
    // m_loading test.
    FlagGuard loading(m_loading);
    FCalcType = leaf.CalcType;
    LoadCountTable(QString::number(leaf.Id));
    EmbeddedWBHtml->hide();
    // An ImgUrl equal to the literal text null collapses the picture panel to height 0, so the
    // grid takes the room.
    if (leaf.ImgUrl == QStringLiteral("null"))
        MlPanelImg->setFixedHeight(0);
    else
        LoadPicture(leaf.ImgUrl);
}

void TFrmFrameVelkCalc::ShowIndexPage()
{
    EmbeddedWBHtml->show();
    EmbeddedWBHtml->raise();
    EmbeddedWBHtml->SetDontUseScrollBars(true);
    EmbeddedWBHtml->Navigate(WebClass::ServiceUrl(IndexPage));
}

QString TFrmFrameVelkCalc::MlSkinTreeIndexGetText(CategoryTree::Node node) const
{
    return CategoryPanel::NodeText<TCountNodeData>(*MlSkinTreeIndex, node);
}

int TFrmFrameVelkCalc::MlSkinTreeIndexGetImageIndex(CategoryTree::Node node) const
{
    return CategoryPanel::NodeImageIndex<TCountNodeData>(*MlSkinTreeIndex, node);
}

void TFrmFrameVelkCalc::LoadCountTable(const QString &id)
{
    // The row reply is passed as a callable, so it is requested only after the title reply has
    // turned out non-empty; the reference capture of id is used within this call.
    VelkCalcSheet::LoadCountTable(*CalcGrid, FCalcType, WebClass::GetVelkCountTitleList(id),
                                  [&id] { return WebClass::GetVelkCountList(id); }, m_roles);
}

void TFrmFrameVelkCalc::LoadPicture(const QString &imgUrl)
{
    const std::optional<QByteArray> body =
        WebClass::FetchBytes(WebClass::ServiceUrl(VelkCalcSheet::PicturePath(imgUrl)));
    // A missing or empty body, or an image that does not decode, leaves the previous picture and
    // the panel height unchanged.
    if (!body || body->isEmpty())
        return;
    QImage image = JpegImage::Decode(*body);
    if (image.isNull())
        return;
    m_picture = std::move(image);
    MlPanelImg->setFixedHeight(PictureHeight);
    ShowPicture();
}

void TFrmFrameVelkCalc::ShowPicture()
{
    if (m_picture.isNull())
        return;
    // Example: a 400×300 picture in a 200×200 label is scaled to 200×150; a picture that already
    // fits is shown at its own size and never enlarged.
    const QSize room = ImageVelk->contentsRect().size();
    const bool tooLarge = m_picture.width() > room.width() || m_picture.height() > room.height();
    // If the label has no valid, non-empty room yet (not laid out), the picture is shown unscaled.
    const QImage shown = tooLarge && room.isValid() && !room.isEmpty()
                             ? m_picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : m_picture;
    ImageVelk->setPixmap(QPixmap::fromImage(shown));
}

void TFrmFrameVelkCalc::resizeEvent(QResizeEvent *event)
{
    ModuleFrame::resizeEvent(event);
    // Every resize rescales the kept full-size picture, so repeated resizes never degrade it.
    ShowPicture();
}

void TFrmFrameVelkCalc::CalcGridCellGetColor(int col, int row, QColor &color) const
{
    VelkCalcSheet::MarkerColor(*CalcGrid, col, row, color);
}

void TFrmFrameVelkCalc::CalcGridCopy(bool &allow) const
{
    // Copy and cut are refused everywhere in the grid.
    allow = false;
}

void TFrmFrameVelkCalc::CalcGridCut(bool &allow) const
{
    allow = false;
}

void TFrmFrameVelkCalc::CalcGridCellValueChanged2(int col, int row)
{
    // An edit does nothing unless the loaded table's column roles suit its calc type.
    if (!VelkCalcSheet::ComputesOnEdit(FCalcType, m_roles))
        return;
    // An evaluator error must not unwind through the grid's event delivery; it is reported
    // like any other error nobody caught, and the results written before it stay.
    RunGuarded([this, col, row] { Recalculate(col, row); });
}

void TFrmFrameVelkCalc::Recalculate(int col, int row)
{
    VelkCalcSheet::Recalculate(*CalcGrid, FCalcType, m_roles, row);
    // Only the row matters to the sheet; the column argument is dropped.
    Q_UNUSED(col);
}
