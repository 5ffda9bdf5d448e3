#pragma once

#include "modules/ModuleFrame.h"
#include "modules/VelkCalcSheet.h"
#include "platform/CategoryTree.h"

#include <QColor>
#include <QString>

#include <cstdint>

class DataGrid;
class EmbeddedBrowser;
class QLabel;
class SkinPanel;
class SkinSplitter;

// What the calculator tree keeps per node.
struct TCountNodeData
{
    std::int32_t Id = 0;
    QString Text;
    QString GuidFlag;
    std::int32_t Icon = 0;
    std::int32_t CalcType = 0;
    QString ImgUrl;
};

// The table calculator: a tree of calculator tables on the left; on the right the index
// page, or the chosen table in a grid with its illustration below it. Every edit of the
// grid recomputes the table's results.
class TFrmFrameVelkCalc : public ModuleFrame
{
    Q_OBJECT

public:
    explicit TFrmFrameVelkCalc(QWidget *owner);
    ~TFrmFrameVelkCalc() override;

    // The frame's fonts name families that a Linux desktop seldom has: finding what stands
    // in for them, Chinese included, takes some milliseconds the first time, which this
    // spends ahead of the first open.
    static void PrepareFonts();

    void LoadTypeTree();
    void LoadCountTable(const QString &id);
    void LoadPicture(const QString &imgUrl);
    void Recalculate(int col, int row);

    int CalcType() const { return FCalcType; }
    const VelkCalcSheet::ColumnRoles &Roles() const { return m_roles; }
    // The picture ImageVelk shows (null before the first one).
    const QImage &Picture() const { return m_picture; }

protected:
    void FormShow() override;
    void FormClose() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void MlSkinTreeIndexClick(CategoryTree::Node node);
    QString MlSkinTreeIndexGetText(CategoryTree::Node node) const;
    int MlSkinTreeIndexGetImageIndex(CategoryTree::Node node) const;
    void CalcGridCellGetColor(int col, int row, QColor &color) const;
    void CalcGridCopy(bool &allow) const;
    void CalcGridCut(bool &allow) const;
    void CalcGridCellValueChanged2(int col, int row);
    void ShowIndexPage();
    void ShowPicture();

    SkinPanel *MlSkinPanelLeft = nullptr;
    CategoryTree *MlSkinTreeIndex = nullptr;
    SkinSplitter *MlSkinSplitter1 = nullptr;
    SkinPanel *MlSkinPanelRight = nullptr;
    DataGrid *CalcGrid = nullptr;
    SkinPanel *MlPanelImg = nullptr;
    QLabel *ImageVelk = nullptr;
    EmbeddedBrowser *EmbeddedWBHtml = nullptr;

    int FCalcType = 0;
    VelkCalcSheet::ColumnRoles m_roles;
    QImage m_picture;
    // A tree click while a table or picture is still loading is ignored.
    bool m_loading = false;
};

// The frame's slot: the one frame of this class while it exists.
extern TFrmFrameVelkCalc *FrmFrameVelkCalc;
