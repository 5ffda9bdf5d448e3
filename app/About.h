#pragma once

#include "platform/SkinForm.h"

class QLabel;
class QPlainTextEdit;
class SkinColorButton;
class SkinLinkLabel;
class SkinPanel;

// The About box: program picture, version, the maker's lines and web link, disclaimer.
class TFrmABOUT : public SkinForm
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 383;
    static constexpr int ClientHeight = 278;
    // The maker's web site behind the link (a sample maker).
    static const QString MakerSite;

    TFrmABOUT();

    void BtnOKClick();
    void MlSkinLabel3Click();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void BuildControls();
    void FormCreate();

    QLabel *MlSkinLblSysVer = nullptr;
    SkinPanel *MlSkinPanel1 = nullptr;
    QLabel *MlSkinLabel2 = nullptr;
    QLabel *MlSkinLabel1 = nullptr;
    SkinLinkLabel *MlSkinLabel3 = nullptr;
    QPlainTextEdit *MlSkinMemo1 = nullptr;
    SkinColorButton *BtnOK = nullptr;
};

// Opens the About box modally.
void ShowAboutForm();
