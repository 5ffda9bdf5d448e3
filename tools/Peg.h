#pragma once

#include "tools/ToolDialog.h"

#include <exception>

class QFrame;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;

// Bored-pile quantities: every key release in an input recomputes the fields that depend on
// it; there is no compute button.
class TFrmPeg : public ToolDialog
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 410;
    static constexpr int ClientHeight = 475;

    explicit TFrmPeg(QWidget *parent = nullptr);

    void CalcBackfillDepth();
    void CalcPourVolume();
    void CalcDrillVolume();
    void CalcBackfillVolume();
    void CalcRockVolume();

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QLineEdit *TxtZS = nullptr;
    QLineEdit *TxtZD = nullptr;
    QLineEdit *TxtZYXC = nullptr;
    QLineEdit *TxtZZCD = nullptr;
    QLineEdit *TxytZRYC = nullptr;
    QLineEdit *TxtZSD = nullptr;
    QLineEdit *TxtZDBG = nullptr;
    QLineEdit *TXTZRBG = nullptr;
    QLineEdit *TxtRFL = nullptr;
    QLineEdit *TxtRGZL = nullptr;
    QLineEdit *TxtRTTL = nullptr;
    QLineEdit *TxtRZJL = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QToolButton *SpeedButton4 = nullptr;
    QFrame *Panel1 = nullptr;
    QLabel *Image1 = nullptr;

private:
    void TxtZSKeyUp();
    void TxtZDKeyUp();
    void TxtZYXCKeyUp();
    void TxtZZCDKeyUp();
    void TxytZRYCKeyUp();
    void TxtZDBGKeyUp();
    void TXTZRBGKeyUp();
    void TxtZSDChange();

    // Replaces a field's text only when it differs; an error of the change handler that this
    // raises ends the computation that wrote the text.
    void SetField(QLineEdit *field, const QString &text);

    bool m_settingField = false;
    std::exception_ptr m_changeError;
};

// Opens the calculator modally and frees it when it closes.
void ShowPegForm();
