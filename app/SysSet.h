#pragma once

#include "app/SysSetRules.h"
#include "platform/SkinForm.h"

#include <memory>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class SettingsStore;
class SkinColorButton;
class SkinPanel;
class SkinToolBar;

// The settings dialog: the HTTP proxy page and the basic-settings page (what closing the
// main window does). Loads the stored settings when created; OK (also Enter) checks and saves
// them, Cancel (also Escape) closes without saving.
class TFrmSysSet : public SkinForm
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 482;
    static constexpr int ClientHeight = 412;
    static constexpr int DialogCaptionHeight = 30;

    // The default store, or the one given (tests); the store must outlive the dialog.
    explicit TFrmSysSet(SettingsStore *store = nullptr);
    ~TFrmSysSet() override;

    void mlsknTlBarSetItemClick(int index);
    void ChkBoxProxyClick();
    void BtnOKClick();
    void BtnCancelClick();

    // The controls' contents as the rules see them.
    SysSetValues values() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildControls();
    void FormCreate();
    void FormShow();
    void setValues(const SysSetValues &values);

    SettingsStore *m_store;
    std::unique_ptr<SettingsStore> m_ownStore;

    SkinToolBar *mlsknTlBarSet = nullptr;
    QStackedWidget *MlSkinPageConSet = nullptr;
    QWidget *MlSkinTabSheet1 = nullptr;
    QWidget *MlSkinTabSheet2 = nullptr;
    SkinPanel *MlSkinPanel1 = nullptr;
    SkinColorButton *BtnOK = nullptr;
    SkinColorButton *BtnCancel = nullptr;
    QCheckBox *ChkBoxProxy = nullptr;
    QLineEdit *TxtServerName = nullptr;
    QLineEdit *TxtPort = nullptr;
    QLineEdit *TxtUsername = nullptr;
    QLineEdit *TxtPassword = nullptr;
    QRadioButton *MlSkinRadioBoxMin = nullptr;
    QRadioButton *MlSkinRadioBoxExit = nullptr;
};

// Opens the settings dialog modally; it is created afresh, so it shows the stored settings.
void ShowSysSetForm();
