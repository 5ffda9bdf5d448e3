#pragma once

#include "tools/ToolDialog.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

// Earthwork of a foundation pit with sloped sides: volumes on BtnSum, slope factors from the
// dig depth, soil class and digging method.
class TFrmEarthwork : public ToolDialog
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 497;
    static constexpr int ClientHeight = 455;

    explicit TFrmEarthwork(QWidget *parent = nullptr);

    void SetSlopeFactors();

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *TxtWidth = nullptr;
    QLineEdit *TxtGDepth = nullptr;
    QLineEdit *TxtSDepth = nullptr;
    QLineEdit *TxtKLength = nullptr;
    QLineEdit *TxtKWith = nullptr;
    QComboBox *CBoxType = nullptr;
    QComboBox *CBoxConst = nullptr;
    QRadioButton *RBtnPower = nullptr;
    QRadioButton *RBtnRound = nullptr;
    QLineEdit *TxtPI = nullptr;
    QLineEdit *TxtUp = nullptr;
    QLineEdit *TxtDown = nullptr;
    QLineEdit *TxtLeft = nullptr;
    QLineEdit *TxtRight = nullptr;
    QLineEdit *Txtbulk = nullptr;
    QLineEdit *TxtSbulk = nullptr;
    QLineEdit *TxtGbulk = nullptr;
    QPushButton *BtnSum = nullptr;
    QPushButton *BtnClear = nullptr;

private:
    void BtnSumClick();
    void BtnClearClick();
    void RBtnPowerClick();
    void RBtnRoundClick();
    void CBoxTypeChange();
    void CBoxConstChange();
    void TxtGDepthChange();
};

// Opens the calculator modally and frees it when it closes.
void ShowEarthworkForm();
