#include "tools/Earthwork.h"

#include "platform/NumberText.h"
#include "platform/UncaughtError.h"
#include "platform/WindowLaunch.h"
#include "tools/EarthworkCalc.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

constexpr int LeftLabelX = 10;
constexpr int LeftControlX = 96;
constexpr int RightLabelX = 226;
constexpr int RightControlX = 312;
constexpr int LabelWidth = 84;
constexpr int EditWidth = 121;
constexpr int EditHeight = 20;

void AddLabel(QWidget *parent, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(x, y, LabelWidth, EditHeight);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

template <class Control>
Control *Add(QWidget *parent, const char *name, int x, int y, int width = EditWidth)
{
    auto *control = new Control(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(x, y, width, EditHeight);
    return control;
}

void AddLine(QWidget *parent, int x, int y, int width)
{
    auto *line = new QFrame(parent);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(x, y, width, 2);
}

} // namespace

TFrmEarthwork::TFrmEarthwork(QWidget *parent)
    : ToolDialog(QStringLiteral("土方计算"), {ClientWidth, ClientHeight}, MinimizeButton | CloseButton, parent)
{
    setObjectName(QStringLiteral("FrmEarthwork"));
    PageControl1 = new QTabWidget(clientArea());
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(8, 8, 481, 409);
    ToolStyle::SetCompactTabs(PageControl1);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("土方计算"));

    GroupBox1 = new QGroupBox(QStringLiteral("土方参数"), TabSheet1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(10, 7, 452, 335);
    QWidget *box = GroupBox1;

    AddLabel(box, QStringLiteral("工作面宽(m)："), LeftLabelX, 18);
    TxtWidth = Add<QLineEdit>(box, "TxtWidth", LeftControlX, 18, 337);
    AddLabel(box, QStringLiteral("挖土深度(m)："), LeftLabelX, 48);
    TxtGDepth = Add<QLineEdit>(box, "TxtGDepth", LeftControlX, 48);
    AddLabel(box, QStringLiteral("湿土深度(m)："), RightLabelX, 48);
    TxtSDepth = Add<QLineEdit>(box, "TxtSDepth", RightControlX, 48);
    AddLabel(box, QStringLiteral("坑度长度(m)："), LeftLabelX, 78);
    TxtKLength = Add<QLineEdit>(box, "TxtKLength", LeftControlX, 78);
    AddLabel(box, QStringLiteral("坑度宽度(m)："), RightLabelX, 78);
    TxtKWith = Add<QLineEdit>(box, "TxtKWith", RightControlX, 78);
    AddLabel(box, QStringLiteral("土 质 类 别："), LeftLabelX, 108);
    CBoxType = Add<QComboBox>(box, "CBoxType", LeftControlX, 108);
    CBoxType->addItems({QStringLiteral("一、二类土"), QStringLiteral("三类土"), QStringLiteral("四类土")});
    CBoxType->setCurrentIndex(-1);
    AddLabel(box, QStringLiteral("施 工 方 法："), RightLabelX, 108);
    CBoxConst = Add<QComboBox>(box, "CBoxConst", RightControlX, 108);
    CBoxConst->addItems({QStringLiteral("人工"), QStringLiteral("机施坑上"), QStringLiteral("机施坑内")});
    CBoxConst->setCurrentIndex(-1);

    AddLine(box, 16, 141, 420);
    AddLabel(box, QStringLiteral("基坑类型："), LeftLabelX, 155);
    RBtnPower = Add<QRadioButton>(box, "RBtnPower", LeftControlX, 155, 60);
    RBtnPower->setText(QStringLiteral("方形"));
    RBtnPower->setChecked(true);
    RBtnRound = Add<QRadioButton>(box, "RBtnRound", 168, 155, 60);
    RBtnRound->setText(QStringLiteral("圆形"));
    AddLabel(box, QStringLiteral("坑底半径(m)："), RightLabelX, 155);
    TxtPI = Add<QLineEdit>(box, "TxtPI", RightControlX, 155);
    TxtPI->setEnabled(false);
    ToolStyle::SetEditColor(TxtPI, ToolStyle::ButtonFace);

    auto *heading = new QLabel(QStringLiteral("土方四边放坡系数(K)"), box);
    heading->move(16, 185);
    heading->adjustSize();
    AddLine(box, 16 + heading->width() + 6, 185 + heading->height() / 2, 420 - heading->width() - 6);
    AddLabel(box, QStringLiteral("上 边 系 数："), LeftLabelX, 205);
    TxtUp = Add<QLineEdit>(box, "TxtUp", LeftControlX, 205);
    AddLabel(box, QStringLiteral("下 边 系 数："), RightLabelX, 205);
    TxtDown = Add<QLineEdit>(box, "TxtDown", RightControlX, 205);
    AddLabel(box, QStringLiteral("左 边 系 数："), LeftLabelX, 234);
    TxtLeft = Add<QLineEdit>(box, "TxtLeft", LeftControlX, 234);
    AddLabel(box, QStringLiteral("右 边 系 数："), RightLabelX, 234);
    TxtRight = Add<QLineEdit>(box, "TxtRight", RightControlX, 234);

    AddLine(box, 16, 264, 420);
    AddLabel(box, QStringLiteral("土方体积(m3)："), LeftLabelX, 275);
    Txtbulk = Add<QLineEdit>(box, "Txtbulk", LeftControlX + 1, 275);
    Txtbulk->setReadOnly(true);
    AddLabel(box, QStringLiteral("湿土体积(m3)："), LeftLabelX, 304);
    TxtSbulk = Add<QLineEdit>(box, "TxtSbulk", LeftControlX + 1, 304);
    AddLabel(box, QStringLiteral("干土体积(m3)："), RightLabelX, 304);
    TxtGbulk = Add<QLineEdit>(box, "TxtGbulk", RightControlX, 304);
    for (QLineEdit *result : {Txtbulk, TxtSbulk, TxtGbulk})
        ToolStyle::SetEditColor(result, ToolStyle::InfoBackground);

    Label1 = new QLabel(QStringLiteral("方形公式：V=(B+KH+2C)×(L+KH+2C)H+K^2H^3/3\n"
                                       "圆形公式：V=πH/ 3[(R+C)^2+(R+C)×(R+C+KH)+(R+C+KH)^2]"),
                        TabSheet1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(10, 350);
    Label1->adjustSize();
    Label1->setEnabled(false);

    BtnSum = new QPushButton(QStringLiteral("计算(&S)"), clientArea());
    BtnSum->setObjectName(QStringLiteral("BtnSum"));
    BtnSum->setGeometry(343, 424, 70, 23);
    BtnClear = new QPushButton(QStringLiteral("清除(&C)"), clientArea());
    BtnClear->setObjectName(QStringLiteral("BtnClear"));
    BtnClear->setGeometry(419, 424, 70, 23);

    QWidget *const order[] = {TxtWidth, TxtGDepth, TxtKLength, TxtSDepth, TxtKWith, CBoxType,
                              CBoxConst, RBtnPower, RBtnRound, TxtPI, Txtbulk, TxtSbulk,
                              TxtGbulk, TxtUp, TxtLeft, TxtDown, TxtRight};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(BtnSum, &QPushButton::clicked, this, &TFrmEarthwork::BtnSumClick);
    connect(BtnClear, &QPushButton::clicked, this, &TFrmEarthwork::BtnClearClick);
    connect(RBtnPower, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            RBtnPowerClick();
    });
    connect(RBtnRound, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            RBtnRoundClick();
    });
    // Only a selection the user makes: clearing the boxes sets no factor.
    connect(CBoxType, &QComboBox::activated, this, &TFrmEarthwork::CBoxTypeChange);
    connect(CBoxConst, &QComboBox::activated, this, &TFrmEarthwork::CBoxConstChange);
    OnCharKeyPress(TxtGDepth, [this] { TxtGDepthKeyPress(); });
}

void TFrmEarthwork::SetSlopeFactors()
{
    const std::optional<QString> factor = EarthworkCalc::SlopeFactor(
        ReadNumber(TxtGDepth->text()), CBoxType->currentIndex(), CBoxConst->currentIndex());
    if (!factor)
        return;
    for (QLineEdit *edit : {TxtUp, TxtDown, TxtLeft, TxtRight})
        edit->setText(*factor);
}

void TFrmEarthwork::BtnSumClick()
{
    // An overflow from enormous inputs is reported like any error nobody caught, and the
    // three results keep their texts.
    RunGuarded([this] {
        EarthworkCalc::Pit pit;
        pit.shape = RBtnRound->isChecked() ? EarthworkCalc::PitShape::Circular : EarthworkCalc::PitShape::Rectangular;
        pit.C = ReadNumber(TxtWidth->text());
        pit.L = ReadNumber(TxtKLength->text());
        pit.B = ReadNumber(TxtKWith->text());
        pit.R = ReadNumber(TxtPI->text());
        pit.K = ReadNumber(TxtUp->text());
        const EarthworkCalc::Volumes volumes =
            EarthworkCalc::Compute(pit, ReadNumber(TxtGDepth->text()), ReadNumber(TxtSDepth->text()));
        Txtbulk->setText(volumes.total);
        TxtSbulk->setText(volumes.wet);
        TxtGbulk->setText(volumes.dry);
    });
}

void TFrmEarthwork::BtnClearClick()
{
    for (QLineEdit *edit : {TxtWidth, TxtGDepth, TxtSDepth, TxtKLength, TxtKWith})
        edit->clear();
    CBoxType->setCurrentIndex(-1);
    CBoxConst->setCurrentIndex(-1);
    for (QLineEdit *edit : {TxtUp, TxtDown, TxtLeft, TxtRight, Txtbulk, TxtSbulk, TxtGbulk})
        edit->clear();
}

void TFrmEarthwork::RBtnPowerClick()
{
    TxtPI->setEnabled(false);
    ToolStyle::SetEditColor(TxtPI, ToolStyle::ButtonFace);
}

void TFrmEarthwork::RBtnRoundClick()
{
    TxtPI->setEnabled(true);
    ToolStyle::SetEditColor(TxtPI, ToolStyle::Window);
}

void TFrmEarthwork::CBoxTypeChange()
{
    SetSlopeFactors();
}

void TFrmEarthwork::CBoxConstChange()
{
    SetSlopeFactors();
}

void TFrmEarthwork::TxtGDepthKeyPress()
{
    SetSlopeFactors();
}

void ShowEarthworkForm()
{
    LaunchModal<TFrmEarthwork>();
}
