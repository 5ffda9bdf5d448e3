/*
 * Drives the steel section weight window, whose four tabs each hold four inputs and one result
 * edit, through ToolTest's Type and Shift helpers and KeyTyping's TypeKeys. The first tests check
 * which key events start a computation, which tab it touches, which boxes must hold text and what
 * the result shows on overflow. The last two check layout on rendered widgets: captions fitting
 * beside each tab's sketch panel, and each sketch's ink staying clear of its panel's edges.
 * Reported messages collect in the fixture's messages vector.
 */
#include "ToolTestSupport.h"

#include "tools/SteelDZ.h"

#include "KeyTyping.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QTabWidget>

#include <memory>
#include <utility>

namespace {

class SteelDZTest : public ToolTest
{
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        // A new form per test; WindowControlsAndKeyboardOrder expects it to open on the first tab.
        form = std::make_unique<TFrmSteelDZ>();
        form->show();
    }

    QLineEdit *Edit(const char *name) const { return form->findChild<QLineEdit *>(QLatin1String(name)); }

    // Types the four inputs of a tab in order, as the user would.
    void TypeTab(int tab, const std::array<const char *, 4> &names, const std::array<const char *, 4> &texts)
    {
        // The tab is selected before typing so the edits being typed into lie on the current page.
        form->PageControl1->setCurrentIndex(tab);
        for (std::size_t i = 0; i < 4; ++i)
            Type(Edit(names[i]), QString::fromLatin1(texts[i]));
    }

    std::unique_ptr<TFrmSteelDZ> form;
};

// One tab: its page index in PageControl1, its four inputs in typing order and its result edit.
struct TabNames
{
    int tab;
    std::array<const char *, 4> inputs;
    const char *result;
};

constexpr TabNames HTab{0, {"TxtH_H", "TxtH_B", "TxtH_Tw", "TxtH_T"}, "TxtH_ZL"};
constexpr TabNames CTab{1, {"TxtC_H", "TxtC_B", "TxtC_C", "TxtC_T"}, "TxtC_ZL"};
constexpr TabNames ZTab{2, {"TxtZ_H", "TxtZ_B", "TxtZ_C", "TxtZ_T"}, "TxtZ_ZL"};
// The I-beam tab lists TxtG_TW before TxtG_T, but its keyboard order puts the result edit before
// TxtG_T.
constexpr TabNames GTab{3, {"TxtG_H", "TxtG_B", "TxtG_TW", "TxtG_T"}, "TxtG_ZL"};

struct TypedCase
{
    const TabNames &tab;
    std::array<const char *, 4> texts;
    const char *expected;
};

TEST_F(SteelDZTest, WorkedCasesTypedIntoEachTab)
{
    // The 175 and 176 rows differ only in height, crossing the root-radius band edge at 175 (8 to
    // 13 in ToolCalcTest), which moves the weight from 39.66 to 40.43. The C rows fit 0.00785 × t
    // × (h + 2b + 2c): 2.5 × 240 × 0.00785 = 4.71.
    const TypedCase cases[] = {
        {HTab, {"200", "100", "5.5", "8"}, "21.64"},
        {HTab, {"175", "175", "7.5", "11"}, "39.66"},
        {HTab, {"176", "175", "7.5", "11"}, "40.43"},
        {HTab, {"1250", "300", "16", "28"}, "281.85"},
        {CTab, {"100", "50", "20", "2.5"}, "4.71"},
        {CTab, {"160", "60", "20", "3"}, "7.536"},
        {ZTab, {"160", "60", "20", "3"}, "7.159"},
        {GTab, {"200", "100", "7", "11.4"}, "27.635"},
        // Letters, a lone "-" and blanks count as 0; 1e400 shows in full.
        {CTab, {"abc", "50", "20", "2"}, "2.198"},
        {CTab, {"100", "50", "-", "2"}, "3.14"},
        {ZTab, {"100", "50", " ", "2"}, "2.983"},
        {GTab, {"", "x", "y", "z"}, "0"},
    };
    for (const TypedCase &c : cases) {
        // TypeTab clears each box before typing, so no text leaks from one row into the next on
        // the same tab.
        TypeTab(c.tab.tab, c.tab.inputs, c.texts);
        EXPECT_EQ(Edit(c.tab.result)->text().toStdString(), c.expected) << c.tab.result << " " << c.texts[0];
    }
    TypeTab(CTab.tab, CTab.inputs, {"1e400", "0", "0", "2"});
    // 0.00785 × 2 × 1e400 is about 1.57e398, shown as 399 digits with no exponent.
    EXPECT_EQ(Edit("TxtC_ZL")->text().size(), 399);
    EXPECT_TRUE(messages.empty());
}

// Only the third and fourth boxes must hold text: the result stays empty after height, width and
// Tw, and appears once T is typed.
TEST_F(SteelDZTest, ComputesOnlyOnceBothRequiredBoxesHoldText)
{
    QLineEdit *result = form->TxtH_ZL;
    Type(form->TxtH_H, QStringLiteral("200"));
    Type(form->TxtH_B, QStringLiteral("100"));
    EXPECT_TRUE(result->text().isEmpty());
    Type(form->TxtH_Tw, QStringLiteral("5.5"));
    EXPECT_TRUE(result->text().isEmpty());
    Type(form->TxtH_T, QStringLiteral("8"));
    EXPECT_EQ(result->text(), QStringLiteral("21.64"));

    // Emptying a required box with backspace leaves the result standing.
    QTest::keyClick(form->TxtH_T, Qt::Key_Backspace);
    EXPECT_TRUE(form->TxtH_T->text().isEmpty());
    EXPECT_EQ(result->text(), QStringLiteral("21.64"));
    // Emptying another box recomputes with 0 for it (b = 0, r still 13).
    Type(form->TxtH_T, QStringLiteral("8"));
    form->TxtH_B->selectAll();
    // One Delete empties B in a single edit; B is not required, so the handler computes with 0 for
    // it.
    QTest::keyClick(form->TxtH_B, Qt::Key_Delete);
    EXPECT_EQ(result->text(), QStringLiteral("9.08"));
}

TEST_F(SteelDZTest, TextArrivingWithoutAKeyWaitsForTheNextKeyRelease)
{
    TypeTab(CTab.tab, CTab.inputs, {"100", "50", "20", "2"});
    // 0.00785 × 2 × (100 + 100 + 40) = 3.768.
    ASSERT_EQ(form->TxtC_ZL->text(), QStringLiteral("3.768"));
    form->TxtC_H->setText(QStringLiteral("160")); // as a mouse paste would
    EXPECT_EQ(form->TxtC_ZL->text(), QStringLiteral("3.768"));
    // Any key counts, also one that changes nothing, in any of the tab's inputs.
    Shift(form->TxtC_B);
    // The Shift release makes the tab reread all four boxes, picking up the pasted 160: 0.00785 ×
    // 2 × 300 = 4.71.
    EXPECT_EQ(form->TxtC_ZL->text(), QStringLiteral("4.71"));
    // A key in another tab's input computes that tab only.
    form->TxtC_H->setText(QStringLiteral("100"));
    // The key lands in a Z-tab input, so the C result keeps 4.71 although TxtC_H now holds 100.
    Shift(form->TxtZ_H);
    EXPECT_EQ(form->TxtC_ZL->text(), QStringLiteral("4.71"));
}

TEST_F(SteelDZTest, EvaluatorOverflowIsReportedAndTheResultKept)
{
    TypeTab(HTab.tab, HTab.inputs, {"200", "100", "5.5", "8"});
    ASSERT_EQ(form->TxtH_ZL->text(), QStringLiteral("21.64"));
    // 1e3000 in both height and Tw makes a product past the extended range; setText sends no key,
    // so nothing is computed until the Shift below.
    form->TxtH_H->setText(QStringLiteral("1e3000"));
    form->TxtH_Tw->setText(QStringLiteral("1e3000"));
    Shift(form->TxtH_T);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].text, QStringLiteral("浮点溢出"));
    EXPECT_EQ(messages[0].icon, SkinMessageIcon::Warning);
    EXPECT_EQ(form->TxtH_ZL->text(), QStringLiteral("21.64"));
    // Keys that leave the texts as they were compute nothing, so the message does not come
    // back; in any of the tab's inputs.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> unchanging[] = {
        {Qt::Key_End, {}}, {Qt::Key_Home, {}}, {Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Left, {}},
        {Qt::Key_Right, {}}, {Qt::Key_Shift, {}}, {Qt::Key_C, Qt::ControlModifier}};
    // Both the required box T and the optional box H are tried, since any of the tab's inputs
    // could start a computation.
    for (QLineEdit *edit : {form->TxtH_T, form->TxtH_H}) {
        edit->setFocus();
        for (const auto &[key, modifiers] : unchanging)
            QTest::keyClick(edit, key, modifiers);
    }
    EXPECT_EQ(messages.size(), 1U);
    // A key that changes a text computes, and reports again.
    QTest::keyClick(form->TxtH_T, Qt::Key_End);
    TypeKeys(form->TxtH_T, QStringLiteral("0"));
    EXPECT_EQ(messages.size(), 2U);
    // The window goes on computing.
    Type(form->TxtH_Tw, QStringLiteral("5.5"));
    EXPECT_TRUE(form->TxtH_ZL->text().startsWith(QStringLiteral("43175")));
    EXPECT_EQ(messages.size(), 2U);
}

TEST_F(SteelDZTest, WindowControlsAndKeyboardOrder)
{
    EXPECT_EQ(form->caption(), QStringLiteral("型钢单重计算"));
    EXPECT_EQ(form->clientArea()->size(), QSize(385, 286));
    EXPECT_EQ(form->captionButtons(), SkinForm::CloseButton);
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
    const QStringList tabs = {QStringLiteral("H型钢"), QStringLiteral("C型钢"), QStringLiteral("Z型钢"),
                              QStringLiteral("工字钢")};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(form->PageControl1->tabText(i), tabs[i]);
    for (QLineEdit *result : {form->TxtH_ZL, form->TxtC_ZL, form->TxtZ_ZL, form->TxtG_ZL})
        EXPECT_TRUE(result->isReadOnly()) << result->objectName().toStdString();
    for (const char *panel : {"Panel1", "Panel2", "Panel3", "Panel4"})
        EXPECT_NE(form->findChild<QWidget *>(QLatin1String(panel)), nullptr) << panel;

    ExpectTabOrder({form->TxtH_H, form->TxtH_B, form->TxtH_Tw, form->TxtH_T, form->TxtH_ZL});
    ExpectTabOrder({form->TxtC_H, form->TxtC_B, form->TxtC_C, form->TxtC_T, form->TxtC_ZL});
    ExpectTabOrder({form->TxtZ_H, form->TxtZ_B, form->TxtZ_C, form->TxtZ_T, form->TxtZ_ZL});
    // Here the result edit precedes TxtG_T, unlike the other three tabs.
    ExpectTabOrder({form->TxtG_H, form->TxtG_B, form->TxtG_TW, form->TxtG_ZL, form->TxtG_T});
}

TEST_F(SteelDZTest, EveryCaptionShowsWholeBesideTheSketchAndThePagesFitTheWindow)
{
    // The whole page control must lie inside the window's client area.
    EXPECT_TRUE(form->clientArea()->rect().contains(form->PageControl1->geometry()));
    const std::pair<QWidget *, QFrame *> tabs[] = {{form->TabSheet1, form->Panel1}, {form->TabSheet2, form->Panel2},
                                                   {form->TabSheet3, form->Panel3}, {form->TabSheet4, form->Panel4}};
    for (const auto &[tab, panel] : tabs) {
        EXPECT_TRUE(tab->rect().contains(panel->geometry())) << panel->objectName().toStdString();
        for (const QLabel *label : tab->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
            const int textWidth = label->sizeHint().width();
            const std::string text = label->text().toStdString();
            EXPECT_LE(textWidth, label->width()) << text;
            // A right-aligned caption's text ends at the label's right edge, so it starts at right
            // + 1 − width hint; e.g. a label spanning x 10 to 109 with a 60-pixel hint starts at
            // 50. Left-aligned text starts at the label's x.
            const int left = (label->alignment() & Qt::AlignRight) ? label->geometry().right() + 1 - textWidth
                                                                   : label->x();
            // The caption text must end at or before the sketch panel's left edge.
            EXPECT_LE(left + textWidth, panel->x()) << text;
        }
    }
}

TEST_F(SteelDZTest, EverySketchKeepsClearOfItsPanelsEdges)
{
    for (QFrame *panel : {form->Panel1, form->Panel2, form->Panel3, form->Panel4}) {
        SCOPED_TRACE(panel->objectName().toStdString());
        form->PageControl1->setCurrentWidget(panel->parentWidget());
        // The panel's first direct child widget is taken as the sketch and rendered on its own.
        auto *sketch = panel->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(sketch, nullptr);
        const QImage image = sketch->grab().toImage();
        // Every pixel with grey level below 160 counts as ink; the union of those one-pixel rects
        // is the ink's bounding box.
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 160)
                    ink |= QRect(x, y, 1, 1);
        // An empty box would make the margin checks pass vacuously, so a blank sketch stops the
        // test here.
        ASSERT_FALSE(ink.isEmpty());
        // Lines and letters, "t2" on the H-section's right edge among them, stand clear.
        constexpr int margin = 5;
        EXPECT_GE(ink.left(), margin);
        EXPECT_GE(ink.top(), margin);
        EXPECT_LE(ink.right(), image.width() - 1 - margin);
        EXPECT_LE(ink.bottom(), image.height() - 1 - margin);
    }
}

} // namespace
