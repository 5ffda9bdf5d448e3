#pragma once

#include "tools/ToolDialog.h"

#include <QPointer>

#include <array>

class DataGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

// The insulation and painting calculator: pipe lengths typed into the tables of four pipe
// kinds and a radiator table; the button totals the chosen quantity over the page on top.
// A modeless window that stays on top and frees itself when closed.
class TFrmHeat : public ToolDialog
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 488;
    static constexpr int ClientHeight = 385;

    explicit TFrmHeat(QWidget *parent = nullptr);

    // Totals the page on top and shows the result; see tools/HeatQuantity.h.
    void CalcQuantity();

    // The thickness box takes digits, "." and Backspace (digits and point typed full-width
    // too, which read as their ASCII forms); any other typed character is replaced by
    // character 0 and so never reaches the box.
    static void CmBoxDeepKeyPress(QChar &key);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormClose();
    void BtnSumClick();
    void RdBtnfrontClick();
    void RdBtnafterClick();
    void RdBtnbulkClick();
    void PageControl1Change(int index);
    // The can-edit handler of the four grids whose column 2 holds reference values.
    void EGridRefCellCanEdit(int col, int row, bool &allow);
    void PlaceModeRow();
    // LblSumName is sized to its text and keeps its right edge beside the result box.
    void SetSumCaption(const QString &caption);
    DataGrid *PageGrid(int index) const;

    QPushButton *BtnSum = nullptr;
    QLabel *Lblbw = nullptr;
    QComboBox *CmBoxDeep = nullptr;
    QRadioButton *RdBtnfront = nullptr;
    QRadioButton *RdBtnafter = nullptr;
    QRadioButton *RdBtnbulk = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    QWidget *TabSheet3 = nullptr;
    QWidget *TabSheet4 = nullptr;
    QWidget *TabSheet6 = nullptr;
    DataGrid *EGridH = nullptr;
    DataGrid *EGridW = nullptr;
    DataGrid *EGridG = nullptr;
    DataGrid *EGridP = nullptr;
    DataGrid *EGridZ = nullptr;
    QLineEdit *TxtAreaNew = nullptr;
    QLabel *LblSumName = nullptr;
};

// The one open calculator window, or nothing.
extern QPointer<TFrmHeat> FrmHeat;

// Opens the calculator, or restores the open one.
void ShowHeatForm();
