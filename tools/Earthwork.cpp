/*
 * Builds the earthwork calculator dialog: one tab with a parameter box of edits, two lists and a
 * shape choice, three result boxes below them, and two buttons outside the tab. BtnSum reads the
 * inputs into an EarthworkCalc::Pit, hands it to EarthworkCalc::Compute with the dig and wet
 * depths, and writes the three formatted volumes back. A user change of soil class, method or dig
 * depth runs SetSlopeFactors, which asks EarthworkCalc::SlopeFactor and copies any text it finds
 * into all four factor edits. The two radio buttons switch the radius edit on and off.
 */
#include "tools/Earthwork.h"

#include "platform/FormBuilder.h"
#include "platform/NumberText.h"
#include "platform/UncaughtError.h"
#include "platform/WindowLaunch.h"
#include "tools/EarthworkCalc.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// The box has two columns, each label LabelWidth wide and ending 2 px before its control: 10 + 84
// = 94 against 96 on the left, and 226 + 84 = 310 against 312 on the right.
constexpr int LeftLabelX = 10;
constexpr int LeftControlX = 96;
constexpr int RightLabelX = 226;
constexpr int RightControlX = 312;
constexpr int LabelWidth = 84;
constexpr int EditWidth = 121;
constexpr int EditHeight = 20;

// Where a control of the parameter box goes: its row is as high as an edit.
QRect Place(int x, int y, int width = EditWidth)
{
    return {x, y, width, EditHeight};
}

} // namespace

// Every widget is built at a fixed geometry inside clientArea. Tab order and signal connections
// come last, so the initial selections and checks made while building run no handler.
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

    // The width edit spans both columns: 96 + 337 = 433, inside the box's 452.
    TxtWidth = AddField<QLineEdit>(box, "TxtWidth", QStringLiteral("工作面宽(m)："), Place(LeftControlX, 18, 337), LabelWidth);
    TxtGDepth = AddField<QLineEdit>(box, "TxtGDepth", QStringLiteral("挖土深度(m)："), Place(LeftControlX, 48), LabelWidth);
    TxtSDepth = AddField<QLineEdit>(box, "TxtSDepth", QStringLiteral("湿土深度(m)："), Place(RightControlX, 48), LabelWidth);
    TxtKLength = AddField<QLineEdit>(box, "TxtKLength", QStringLiteral("坑度长度(m)："), Place(LeftControlX, 78), LabelWidth);
    TxtKWith = AddField<QLineEdit>(box, "TxtKWith", QStringLiteral("坑度宽度(m)："), Place(RightControlX, 78), LabelWidth);
    CBoxType = AddField<QComboBox>(box, "CBoxType", QStringLiteral("土 质 类 别："), Place(LeftControlX, 108), LabelWidth);
    CBoxType->addItems({QStringLiteral("一、二类土"), QStringLiteral("三类土"), QStringLiteral("四类土")});
    // With no selection, currentIndex() stays -1 until the user picks an item, and SlopeFactor
    // receives that -1 as "none".
    CBoxType->setCurrentIndex(-1);
    CBoxConst = AddField<QComboBox>(box, "CBoxConst", QStringLiteral("施 工 方 法："), Place(RightControlX, 108), LabelWidth);
    CBoxConst->addItems({QStringLiteral("人工"), QStringLiteral("机施坑上"), QStringLiteral("机施坑内")});
    CBoxConst->setCurrentIndex(-1);

    AddLine(box, 16, 141, 420);
    // AddField gives the first button the row label. The second button follows it without a label
    // at 168 = 96 + 60 + 12. Both buttons share GroupBox1 as parent, so checking one unchecks the
    // other.
    RBtnPower = AddField<QRadioButton>(box, "RBtnPower", QStringLiteral("基坑类型："), Place(LeftControlX, 155, 60), LabelWidth);
    RBtnPower->setText(QStringLiteral("方形"));
    RBtnPower->setChecked(true);
    RBtnRound = AddControl<QRadioButton>(box, "RBtnRound", Place(168, 155, 60));
    RBtnRound->setText(QStringLiteral("圆形"));
    TxtPI = AddField<QLineEdit>(box, "TxtPI", QStringLiteral("坑底半径(m)："), Place(RightControlX, 155), LabelWidth);
    // RBtnPower is checked before its toggled handler is connected, so RBtnPowerClick never runs
    // for it here. The radius edit is therefore disabled and greyed directly, as that handler
    // would do.
    TxtPI->setEnabled(false);
    ToolStyle::SetEditColor(TxtPI, ToolStyle::ButtonFace);

    QLabel *heading = AddLabel(box, QStringLiteral("土方四边放坡系数(K)"), 16, 185);
    // The rule starts 6 px right of the heading and ends at x = 436 like the full rules (16 +
    // 420), because its length subtracts the same heading width and gap. It is drawn at the
    // heading's vertical middle.
    AddLine(box, 16 + heading->width() + 6, 185 + heading->height() / 2, 420 - heading->width() - 6);
    TxtUp = AddField<QLineEdit>(box, "TxtUp", QStringLiteral("上 边 系 数："), Place(LeftControlX, 205), LabelWidth);
    TxtDown = AddField<QLineEdit>(box, "TxtDown", QStringLiteral("下 边 系 数："), Place(RightControlX, 205), LabelWidth);
    TxtLeft = AddField<QLineEdit>(box, "TxtLeft", QStringLiteral("左 边 系 数："), Place(LeftControlX, 234), LabelWidth);
    TxtRight = AddField<QLineEdit>(box, "TxtRight", QStringLiteral("右 边 系 数："), Place(RightControlX, 234), LabelWidth);

    AddLine(box, 16, 264, 420);
    AddLabel(box, QStringLiteral("土方体积(m3)："), {LeftLabelX, 275, LabelWidth, EditHeight}, Qt::AlignRight);
    Txtbulk = AddControl<QLineEdit>(box, "Txtbulk", Place(LeftControlX + 1, 275));
    Txtbulk->setReadOnly(true);
    AddLabel(box, QStringLiteral("湿土体积(m3)："), {LeftLabelX, 304, LabelWidth, EditHeight}, Qt::AlignRight);
    TxtSbulk = AddControl<QLineEdit>(box, "TxtSbulk", Place(LeftControlX + 1, 304));
    TxtGbulk = AddField<QLineEdit>(box, "TxtGbulk", QStringLiteral("干土体积(m3)："), Place(RightControlX, 304), LabelWidth);
    for (QLineEdit *result : {Txtbulk, TxtSbulk, TxtGbulk})
        ToolStyle::SetEditColor(result, ToolStyle::InfoBackground);

    // Shows on the tab, under the box, the two formulas EarthworkCalc::Volume evaluates; the
    // letters are the Pit fields and the depth H. It is disabled so it reads as greyed text.
    Label1 = AddLabel(TabSheet1,
                      QStringLiteral("方形公式：V=(B+KH+2C)×(L+KH+2C)H+K^2H^3/3\n"
                                     "圆形公式：V=πH/ 3[(R+C)^2+(R+C)×(R+C+KH)+(R+C+KH)^2]"),
                      10, 350);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setEnabled(false);

    // The buttons sit on clientArea below the tab control, which ends at 8 + 409 = 417.
    BtnSum = new QPushButton(QStringLiteral("计算(&S)"), clientArea());
    BtnSum->setObjectName(QStringLiteral("BtnSum"));
    BtnSum->setGeometry(343, 424, 70, 23);
    BtnClear = new QPushButton(QStringLiteral("清除(&C)"), clientArea());
    BtnClear->setObjectName(QStringLiteral("BtnClear"));
    BtnClear->setGeometry(419, 424, 70, 23);

    // Chaining consecutive pairs fixes the keyboard order from the first widget to the last: 17
    // widgets give 16 setTabOrder calls.
    QWidget *const order[] = {TxtWidth, TxtGDepth, TxtKLength, TxtSDepth, TxtKWith, CBoxType,
                              CBoxConst, RBtnPower, RBtnRound, TxtPI, Txtbulk, TxtSbulk,
                              TxtGbulk, TxtUp, TxtLeft, TxtDown, TxtRight};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(BtnSum, &QPushButton::clicked, this, &TFrmEarthwork::BtnSumClick);
    connect(BtnClear, &QPushButton::clicked, this, &TFrmEarthwork::BtnClearClick);
    // Both buttons emit toggled on every switch, one with true and one with false. Acting only on
    // true runs exactly one handler per switch.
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
    // The factors follow the depth as it stands after each change the user makes, as they
    // follow the two lists.
    connect(TxtGDepth, &QLineEdit::textEdited, this, &TFrmEarthwork::TxtGDepthChange);
    // Typing starts in the first input, not on the tab bar.
    TxtWidth->setFocus();
}

// Example: at depth 1.0 the first band applies to any soil class, so all four edits get "0.00"
// even with nothing chosen. At depth 1.4 with soil index 0 and method index 1, the 1.5 band gives
// "0.75". At depth 1.4 with soil index 1, that same band is the first one whose depth fits, but
// its class differs, so nothing comes back and the edits keep their old text.
void TFrmEarthwork::SetSlopeFactors()
{
    const std::optional<QString> factor = EarthworkCalc::SlopeFactor(
        ReadNumber(TxtGDepth->text()), CBoxType->currentIndex(), CBoxConst->currentIndex());
    if (!factor)
        return;
    for (QLineEdit *edit : {TxtUp, TxtDown, TxtLeft, TxtRight})
        edit->setText(*factor);
}

// The radius is read for both shapes and the length and width too, but Volume uses only the fields
// that fit the chosen shape. The wet volume uses the same pit with the wet depth as its depth.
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
        // K comes from the upper factor edit alone; the other three factor edits do not enter the
        // volume.
        pit.K = ReadNumber(TxtUp->text());
        const EarthworkCalc::Volumes volumes =
            EarthworkCalc::Compute(pit, ReadNumber(TxtGDepth->text()), ReadNumber(TxtSDepth->text()));
        Txtbulk->setText(volumes.total);
        TxtSbulk->setText(volumes.wet);
        TxtGbulk->setText(volumes.dry);
    });
}

// Clears every input, factor and result and deselects both lists. The radius edit and the chosen
// shape keep their state.
void TFrmEarthwork::BtnClearClick()
{
    // clear() emits textChanged but not textEdited, so emptying the depth does not run
    // TxtGDepthChange.
    for (QLineEdit *edit : {TxtWidth, TxtGDepth, TxtSDepth, TxtKLength, TxtKWith})
        edit->clear();
    CBoxType->setCurrentIndex(-1);
    CBoxConst->setCurrentIndex(-1);
    for (QLineEdit *edit : {TxtUp, TxtDown, TxtLeft, TxtRight, Txtbulk, TxtSbulk, TxtGbulk})
        edit->clear();
}

// The radius edit is used only for circular pits; its background follows its enabled state.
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

// All three change handlers only recompute the factors from the current depth and both lists
// together.
void TFrmEarthwork::CBoxTypeChange()
{
    SetSlopeFactors();
}

void TFrmEarthwork::CBoxConstChange()
{
    SetSlopeFactors();
}

void TFrmEarthwork::TxtGDepthChange()
{
    SetSlopeFactors();
}

void ShowEarthworkForm()
{
    LaunchModal<TFrmEarthwork>();
}
