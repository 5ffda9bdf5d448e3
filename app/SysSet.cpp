/*
 * Builds the settings dialog in code: a caption bar, a left toolbar that switches between two
 * stacked pages (proxy, and what closing the main window does), and a bottom panel with OK and
 * Cancel. The constructor picks the settings store, builds the widgets with the design defaults of
 * SysSetValues, then loads the stored settings over them. The proxy tick box enables or disables
 * the four proxy edits. OK turns the controls into SysSetValues, has SysSetRules check them, and
 * either shows the failure and keeps the dialog open or saves and closes. Every handler runs
 * through RunGuarded.
 */
#include "app/SysSet.h"

#include "platform/FormBuilder.h"
#include "platform/SettingsStore.h"
#include "platform/SkinColorButton.h"
#include "platform/SkinMessageBox.h"
#include "platform/SkinPanel.h"
#include "platform/SkinStyle.h"
#include "platform/SkinToolBar.h"
#include "platform/UncaughtError.h"
#include "platform/WindowLaunch.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Left edges shared by the labels and edits of the proxy page, so the labels form one column and
// the edits another.
constexpr int LabelX = 55;
constexpr int EditX = 121;
// Each label sits 4 px below its edit's top (62 against 58), so the text lines up with the edit's
// text.
constexpr int EditHeight = 24;

// A thin line running from the end of a section's head to the page's right margin.
void AddLineAfter(QWidget *page, const QWidget *head, int right)
{
    auto *line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #DCE3EC;"));
    const int left = head->x() + head->width() + 8;
    line->setGeometry(left, head->y() + head->height() / 2, right - left, 1);
}

void AddHeading(QWidget *page, const QString &text, int x, int y, int right)
{
    // AddLabel's returned label is the head the line follows.
    AddLineAfter(page, AddLabel(page, text, x, y), right);
}

SkinColorButton *AddButton(QWidget *panel, const char *name, const QString &text, int x)
{
    // A 73 × 24 button at y 10 in the 40 px panel: OK at 321 ends at 394, 6 px before Cancel at
    // 400.
    auto *button = new SkinColorButton(text, panel);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(x, 10, 73, 24);
    button->setRadius(3);
    button->setFont(SkinStyle::UiFont(9));
    return button;
}

} // namespace

TFrmSysSet::TFrmSysSet(SettingsStore *store)
    : m_store(store)
{
    // With no store given the dialog owns one, so from here on m_store is never null.
    if (m_store == nullptr) {
        m_ownStore = std::make_unique<SettingsStore>();
        m_store = m_ownStore.get();
    }
    setObjectName(QStringLiteral("FrmSysSet"));
    // The widgets must exist and hold the defaults before FormCreate loads the stored values over
    // them.
    BuildControls();
    FormCreate();
}

TFrmSysSet::~TFrmSysSet() = default;

void TFrmSysSet::BuildControls()
{
    setFont(SkinStyle::UiFont(9));
    setWindowTitle(QStringLiteral("系统设置"));
    setCaption(QStringLiteral("系统设置"));
    captionLabel()->setObjectName(QStringLiteral("MlSkinNCLabel1"));
    setCaptionColor(SkinStyle::FromTColor(14779195));
    setCaptionButtons(CloseButton);
    setCaptionHeight(DialogCaptionHeight);
    setResizable(false);
    // The fixed size includes the caption: 482 × (412 + 30) = 482 × 442.
    setFixedSize(ClientWidth, ClientHeight + DialogCaptionHeight);
    // The controls' look only: the caption bar keeps the skin's.
    clientArea()->setStyleSheet(QStringLiteral(
        "QLineEdit { border: 1px solid #C5D6EC; border-radius: 2px; padding: 0 4px; background: white; }"
        "QLineEdit:focus { border-color: %1; }"
        "QLineEdit:disabled { background: #F2F4F7; color: #9AA3AF; border-color: #DCE3EC; }"
        "QLabel, QCheckBox, QRadioButton { color: #333333; }")
                                    .arg(SkinStyle::CaptionColor.name()));

    auto *column = new QVBoxLayout(clientArea());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addLayout(row, 1);

    mlsknTlBarSet = new SkinToolBar(clientArea());
    mlsknTlBarSet->setObjectName(QStringLiteral("mlsknTlBarSet"));
    mlsknTlBarSet->setItemMetrics(QSize(130, 30), 24);
    mlsknTlBarSet->addItem(QStringLiteral("代理服务器"), 0, -1);
    mlsknTlBarSet->addItem(QStringLiteral("基本设置"), 1, -1);
    mlsknTlBarSet->setPressedIndex(0);
    row->addWidget(mlsknTlBarSet);

    MlSkinPageConSet = new QStackedWidget(clientArea());
    MlSkinPageConSet->setObjectName(QStringLiteral("MlSkinPageConSet"));
    row->addWidget(MlSkinPageConSet, 1);
    // The toolbar's items are 130 px wide, so each page is 482 − 130 = 352 px, and the lines end
    // 24 px short of that, at 328.
    const int pageWidth = ClientWidth - 130;

    // The pages are created without a parent; addWidget makes the stacked widget their owner.
    MlSkinTabSheet1 = new QWidget;
    MlSkinTabSheet1->setObjectName(QStringLiteral("MlSkinTabSheet1"));
    ChkBoxProxy = new QCheckBox(QStringLiteral("使用代理服务器"), MlSkinTabSheet1);
    ChkBoxProxy->setObjectName(QStringLiteral("ChkBoxProxy"));
    ChkBoxProxy->move(24, 24);
    ChkBoxProxy->adjustSize();
    AddLineAfter(MlSkinTabSheet1, ChkBoxProxy, pageWidth - 24);
    AddLabel(MlSkinTabSheet1, QStringLiteral("服务器："), LabelX, 62);
    TxtServerName = AddControl<QLineEdit>(MlSkinTabSheet1, "TxtServerName", {EditX, 58, 215, EditHeight});
    AddLabel(MlSkinTabSheet1, QStringLiteral("端  口："), LabelX, 92);
    TxtPort = AddControl<QLineEdit>(MlSkinTabSheet1, "TxtPort", {EditX, 88, 120, EditHeight});
    AddHeading(MlSkinTabSheet1, QStringLiteral("验证："), 24, 120, pageWidth - 24);
    AddLabel(MlSkinTabSheet1, QStringLiteral("用户名："), LabelX, 152);
    TxtUsername = AddControl<QLineEdit>(MlSkinTabSheet1, "TxtUsername", {EditX, 148, 160, EditHeight});
    AddLabel(MlSkinTabSheet1, QStringLiteral("密  码："), LabelX, 182);
    TxtPassword = AddControl<QLineEdit>(MlSkinTabSheet1, "TxtPassword", {EditX, 178, 160, EditHeight});
    TxtPassword->setEchoMode(QLineEdit::Password);
    // Input methods are switched off for the hidden password field.
    TxtPassword->setAttribute(Qt::WA_InputMethodEnabled, false);
    MlSkinPageConSet->addWidget(MlSkinTabSheet1);

    MlSkinTabSheet2 = new QWidget;
    MlSkinTabSheet2->setObjectName(QStringLiteral("MlSkinTabSheet2"));
    AddHeading(MlSkinTabSheet2, QStringLiteral("关闭主面板时"), 32, 25, pageWidth - 24);
    // Both radio buttons share a parent, so Qt keeps only one of them checked.
    MlSkinRadioBoxMin = new QRadioButton(QStringLiteral("最小化到托盘，不退出程序"), MlSkinTabSheet2);
    MlSkinRadioBoxMin->setObjectName(QStringLiteral("MlSkinRadioBoxMin"));
    MlSkinRadioBoxMin->move(62, 56);
    MlSkinRadioBoxMin->adjustSize();
    MlSkinRadioBoxExit = new QRadioButton(QStringLiteral("退出程序"), MlSkinTabSheet2);
    MlSkinRadioBoxExit->setObjectName(QStringLiteral("MlSkinRadioBoxExit"));
    MlSkinRadioBoxExit->move(62, 86);
    MlSkinRadioBoxExit->adjustSize();
    MlSkinPageConSet->addWidget(MlSkinTabSheet2);

    MlSkinPanel1 = new SkinPanel(clientArea());
    MlSkinPanel1->setObjectName(QStringLiteral("MlSkinPanel1"));
    MlSkinPanel1->setFixedHeight(40);
    {
        auto *border = new QFrame(MlSkinPanel1);
        border->setFrameShape(QFrame::HLine);
        border->setStyleSheet(QStringLiteral("color: #DCE3EC;"));
        border->setGeometry(0, 0, ClientWidth, 1);
    }
    BtnOK = AddButton(MlSkinPanel1, "BtnOK", QStringLiteral("确定(&O)"), 321);
    BtnCancel = AddButton(MlSkinPanel1, "BtnCancel", QStringLiteral("取消(&C)"), 400);
    BtnCancel->setColor(QColor(140, 152, 168));
    column->addWidget(MlSkinPanel1);

    // Applies the design defaults (proxy unticked, port "80", minimise on close) and, through
    // setValues, disables the proxy edits until a load ticks the box.
    setValues(SysSetValues{});
    setDefaultButton(BtnOK);
    setCancelButton(BtnCancel);
    ChkBoxProxy->setFocus();

    // All handlers run through RunGuarded; it is the path by which the exception thrown in
    // BtnOKClick leaves a click.
    connect(mlsknTlBarSet, &SkinToolBar::itemClicked, this,
            [this](int index, int) { RunGuarded([this, index] { mlsknTlBarSetItemClick(index); }); });
    // clicked fires only for the user's clicks, not for setChecked, which is why setValues calls
    // ChkBoxProxyClick itself.
    connect(ChkBoxProxy, &QAbstractButton::clicked, this, [this] { RunGuarded([this] { ChkBoxProxyClick(); }); });
    connect(BtnOK, &QAbstractButton::clicked, this, [this] { RunGuarded([this] { BtnOKClick(); }); });
    connect(BtnCancel, &QAbstractButton::clicked, this, [this] { RunGuarded([this] { BtnCancelClick(); }); });

    // Centred last, once the fixed size is known.
    centreOnScreen();
}

void TFrmSysSet::FormCreate()
{
    // Starts from the design defaults, so whatever Load leaves unread keeps them.
    SysSetValues loaded;
    SysSetRules::Load(*m_store, loaded);
    setValues(loaded);
}

void TFrmSysSet::setValues(const SysSetValues &values)
{
    ChkBoxProxy->setChecked(values.proxyTicked);
    TxtServerName->setText(values.server);
    TxtPort->setText(values.port);
    TxtUsername->setText(values.user);
    TxtPassword->setText(values.password);
    MlSkinRadioBoxExit->setChecked(values.closeExits);
    // Both buttons are set, so exactly one is checked whatever was loaded.
    MlSkinRadioBoxMin->setChecked(!values.closeExits);
    // A programmatic setChecked sends no click, so the edits' enabled state is brought in line
    // here.
    ChkBoxProxyClick();
}

SysSetValues TFrmSysSet::values() const
{
    SysSetValues v;
    v.proxyTicked = ChkBoxProxy->isChecked();
    v.server = TxtServerName->text();
    v.port = TxtPort->text();
    v.user = TxtUsername->text();
    v.password = TxtPassword->text();
    // "Exit" is whatever is not "minimise".
    v.closeExits = !MlSkinRadioBoxMin->isChecked();
    return v;
}

void TFrmSysSet::showEvent(QShowEvent *event)
{
    SkinForm::showEvent(event);
    // Only shows asked for by the program, not those coming from the window system (such as a
    // restore), put the proxy page in front.
    if (!event->spontaneous())
        FormShow();
}

void TFrmSysSet::FormShow()
{
    MlSkinPageConSet->setCurrentWidget(MlSkinTabSheet1);
}

void TFrmSysSet::mlsknTlBarSetItemClick(int index)
{
    // Only indices 0 and 1 change the page; any other index only moves the pressed item.
    mlsknTlBarSet->setPressedIndex(index);
    if (index == 0)
        MlSkinPageConSet->setCurrentWidget(MlSkinTabSheet1);
    else if (index == 1)
        MlSkinPageConSet->setCurrentWidget(MlSkinTabSheet2);
}

void TFrmSysSet::ChkBoxProxyClick()
{
    // Disabling keeps the edits' text, and values() still reads it, so unticking and ticking again
    // loses nothing.
    const bool on = ChkBoxProxy->isChecked();
    for (QLineEdit *edit : {TxtServerName, TxtPort, TxtUsername, TxtPassword})
        edit->setEnabled(on);
}

void TFrmSysSet::BtnOKClick()
{
    const SysSetValues v = values();
    const SysSetCheck check = SysSetRules::Check(v);
    // On failure nothing is saved and the dialog stays open for correction.
    if (check != SysSetCheck::Passed) {
        SkinMessageBox::Show(this, QStringLiteral("提示"), SysSetRules::CheckMessage(check),
                             SkinMessageIcon::Information);
        return;
    }
    const bool saved = SysSetRules::Save(*m_store, v);
    // The dialog closes before the throw, so a failed write still closes it; the exception names
    // the settings file.
    close();
    if (!saved)
        throw std::runtime_error("无法写入设置文件：" + m_store->filePath().toStdString());
}

void TFrmSysSet::BtnCancelClick()
{
    close();
}

void ShowSysSetForm()
{
    LaunchModal<TFrmSysSet>();
}
