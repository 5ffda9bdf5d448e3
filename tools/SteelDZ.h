/*
 * Declares the section-steel weight dialog: public pointers to each tab's widgets, filled by the
 * constructor, and private per-tab state in Tab records that the key handlers pass to
 * ComputeOnChange. CalcHSection to CalcIBeam compute one tab directly, without the unchanged-text
 * check and without a guard.
 */
#pragma once

#include "tools/SteelDZCalc.h"
#include "tools/ToolDialog.h"

#include <array>

class QFrame;
class QLabel;
class QLineEdit;
class QTabWidget;

// Unit weight of section steel: one tab per section shape; each tab recomputes its result on
// every key release in its inputs.
class TFrmSteelDZ : public ToolDialog
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 385;
    static constexpr int ClientHeight = 286;

    explicit TFrmSteelDZ(QWidget *parent = nullptr);

    void CalcHSection();
    void CalcCSection();
    void CalcZSection();
    void CalcIBeam();

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    QWidget *TabSheet3 = nullptr;
    QWidget *TabSheet4 = nullptr;
    QFrame *Panel1 = nullptr;
    QFrame *Panel2 = nullptr;
    QFrame *Panel3 = nullptr;
    QFrame *Panel4 = nullptr;
    QLineEdit *TxtH_H = nullptr;
    QLineEdit *TxtH_B = nullptr;
    QLineEdit *TxtH_Tw = nullptr;
    QLineEdit *TxtH_T = nullptr;
    QLineEdit *TxtH_ZL = nullptr;
    QLineEdit *TxtC_H = nullptr;
    QLineEdit *TxtC_B = nullptr;
    QLineEdit *TxtC_C = nullptr;
    QLineEdit *TxtC_T = nullptr;
    QLineEdit *TxtC_ZL = nullptr;
    QLineEdit *TxtZ_H = nullptr;
    QLineEdit *TxtZ_B = nullptr;
    QLineEdit *TxtZ_C = nullptr;
    QLineEdit *TxtZ_T = nullptr;
    QLineEdit *TxtZ_ZL = nullptr;
    QLineEdit *TxtG_H = nullptr;
    QLineEdit *TxtG_B = nullptr;
    QLineEdit *TxtG_TW = nullptr;
    QLineEdit *TxtG_T = nullptr;
    QLineEdit *TxtG_ZL = nullptr;

private:
    // One tab's widgets and its last computed inputs; m_tabs holds one per tab, in tab order.
    struct Tab
    {
        SteelDZCalc::Section section;
        std::array<QLineEdit *, 4> inputs;
        QLineEdit *result;
        std::array<QString, 4> computedTexts; // the inputs' texts at the last computation
    };

    void TxtH_HKeyUp();
    void TxtC_HKeyUp();
    void TxtZ_HKeyUp();
    void TxtG_HKeyUp();

    void CalcSection(const Tab &tab);
    void ComputeOnChange(Tab &tab);
    // Static: it reads only the tab's input boxes, in row order.
    static std::array<QString, 4> Texts(const Tab &tab);
    Tab BuildTab(QWidget *page, SteelDZCalc::Section section, int firstRow,
                 const std::array<QString, 5> &names, const std::array<QString, 4> &captions,
                 QFrame *&panel, const QString &panelName);

    // Value-initialized, so its pointers are null until BuildTab fills each entry in the
    // constructor.
    std::array<Tab, 4> m_tabs{};
};

// Opens the calculator modally and frees it when it closes.
void ShowSteelDZForm();
