/*
 * Drives the earthwork window through its widgets and checks volumes, slope factors, clearing and
 * window layout. The fixture creates and shows a fresh TFrmEarthwork for each test. Helpers type
 * into named edits, click BtnSum, and read either the three volume edits (Txtbulk, TxtSbulk,
 * TxtGbulk) or the four slope-factor edits. The window fills the slope factors itself when the
 * soil combo, the method combo or the depth text changes. The tests therefore set these in a fixed
 * order and compare what the factor edits hold afterwards.
 */
#include "ToolTestSupport.h"

#include "tools/Earthwork.h"

#include "KeyTyping.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <map>
#include <memory>
#include <vector>

namespace {

class EarthworkTest : public ToolTest
{
protected:
    // The base SetUp runs first, then each test gets its own shown window, so combo choices and
    // typed texts never carry over between tests.
    void SetUp() override
    {
        ToolTest::SetUp();
        form = std::make_unique<TFrmEarthwork>();
        form->show();
    }

    // Lets table-driven cases name fields as strings; the name must match an existing QLineEdit's
    // object name.
    QLineEdit *Edit(const char *name) const { return form->findChild<QLineEdit *>(QLatin1String(name)); }

    // A selection made by the user in the drop-down list.
    static void Choose(QComboBox *box, int index)
    {
        // setCurrentIndex alone does not emit activated, which Qt only emits on user interaction.
        // Emitting it by hand runs the window's handlers as a real selection would.
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }

    void Sum() { QTest::mouseClick(form->BtnSum, Qt::LeftButton); }

    std::array<QString, 3> Results() const
    {
        // Order is total, TxtSbulk, TxtGbulk, matching the expected VolumeTexts in the cases.
        return {form->Txtbulk->text(), form->TxtSbulk->text(), form->TxtGbulk->text()};
    }

    std::array<QString, 4> Factors() const
    {
        // Order is up, down, left, right.
        return {form->TxtUp->text(), form->TxtDown->text(), form->TxtLeft->text(), form->TxtRight->text()};
    }

    static std::array<QString, 4> Four(const char *text)
    {
        const QString t = QString::fromUtf8(text);
        // Expectation that all four slope factors show the same text.
        return {t, t, t, t};
    }

    std::unique_ptr<TFrmEarthwork> form;
};

using VolumeTexts = std::array<QString, 3>;

// circular picks RBtnRound instead of RBtnPower; typed maps edit names to Latin-1 texts; expected
// follows the Results order.
struct PitCase
{
    const char *name;
    bool circular;
    std::map<const char *, const char *> typed;
    VolumeTexts expected;
};

TEST_F(EarthworkTest, VolumesOnBtnSumForEachPitShape)
{
    // Rectangular: the bottom (10+2·0.5)×(8+2·0.5) = 11×9 grows by 0.33 per unit depth on each
    // side. The prismoidal sum 2/6·(11·9 + 4·11.66·9.66 + 12.32·10.32) gives 225.5616, the lowest
    // depth of 1 alone gives 105.7452, and the third value is their difference. Circular: radius
    // 2+0.5 widens to 2.5+0.5·3 = 4, so π·3/3·(2.5² + 2.5·4 + 4²) = 101.31636, and TxtKLength and
    // TxtKWith do not count. In the last case the third value is 1 − 2 = −1, with no message.
    const PitCase cases[] = {
        {"all empty", false, {}, {"0.00000", "0.00000", "0.00000"}},
        {"rectangular",
         false,
         {{"TxtWidth", "0.5"}, {"TxtGDepth", "2"}, {"TxtSDepth", "1"}, {"TxtKLength", "10"}, {"TxtKWith", "8"},
          {"TxtUp", "0.33"}},
         {"225.56160", "105.74520", "119.81640"}},
        {"circular",
         true,
         {{"TxtWidth", "0.5"}, {"TxtGDepth", "3"}, {"TxtSDepth", "1"}, {"TxtPI", "2"}, {"TxtUp", "0.5"},
          {"TxtKLength", "10"}, {"TxtKWith", "8"}},
         {"101.31636", "23.82374", "77.49262"}},
        {"letters and a lone minus",
         false,
         {{"TxtWidth", "abc"}, {"TxtGDepth", "-"}, {"TxtSDepth", "x1"}, {"TxtKLength", "10"}, {"TxtKWith", "8"}},
         {"0.00000", "0.00000", "0.00000"}},
        {"wet deeper than dug",
         false,
         {{"TxtGDepth", "1"}, {"TxtSDepth", "2"}, {"TxtKLength", "1"}, {"TxtKWith", "1"}},
         {"1.00000", "2.00000", "-1.00000"}},
    };
    for (const PitCase &c : cases) {
        // BtnClear keeps the radius and the chosen shape, so each case selects its shape and sets
        // TxtPI itself.
        form->BtnClear->click();
        QTest::mouseClick(c.circular ? form->RBtnRound : form->RBtnPower, Qt::LeftButton, {}, QPoint(6, 10));
        // Confirms that the click really switched the shape before anything is typed.
        ASSERT_EQ(form->RBtnRound->isChecked(), c.circular) << c.name;
        // The unused size fields hold values that must not count.
        form->TxtPI->setText(QStringLiteral("99"));
        for (const auto &[name, text] : c.typed)
            Type(Edit(name), QString::fromLatin1(text));
        // Nothing is computed before the click.
        EXPECT_TRUE(form->Txtbulk->text().isEmpty()) << c.name;
        Sum();
        // On failure, prints the three volume texts as they stand.
        EXPECT_EQ(Results(), c.expected) << c.name << ": " << form->Txtbulk->text().toStdString() << " "
                                         << form->TxtSbulk->text().toStdString() << " "
                                         << form->TxtGbulk->text().toStdString();
    }

    // The last case left a 1×1 pit with nothing in width or slope. A depth of 1e400 lies beyond
    // double range, yet the total prints in full: 401 integer digits, the point and five decimals
    // make 407 characters. The TxtSDepth part of 2 is too small to change the printed remainder.
    Type(form->TxtGDepth, QStringLiteral("1e400"));
    Sum();
    EXPECT_EQ(form->Txtbulk->text().size(), 401 + 6);
    EXPECT_EQ(form->TxtGbulk->text(), form->Txtbulk->text());
    EXPECT_TRUE(messages.empty());
}

TEST_F(EarthworkTest, OverflowIsReportedAndTheResultsKept)
{
    Type(form->TxtGDepth, QStringLiteral("2"));
    Type(form->TxtKLength, QStringLiteral("1"));
    Type(form->TxtKWith, QStringLiteral("1"));
    Sum();
    // Records the 2.00000 results of a 1×1×2 pit as the reference.
    const VolumeTexts before = Results();
    ASSERT_EQ(before[0], QStringLiteral("2.00000"));
    Type(form->TxtUp, QStringLiteral("1"));
    // With slope 1, a TxtSDepth of 1e2000 makes the computation overflow.
    Type(form->TxtSDepth, QStringLiteral("1e2000"));
    Sum();
    // Exactly one message appears, and all three volume edits keep the earlier values rather than
    // partial ones.
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].text, QStringLiteral("浮点溢出"));
    EXPECT_EQ(Results(), before);
}

// One key of a typing sequence: text typed key by key, or a key with its modifiers.
struct KeyStep
{
    // When typed is set it is typed key by key and key and modifiers are ignored; otherwise one
    // keyClick of key with modifiers is sent.
    const char *typed = nullptr;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// soil and method are combo indices handed to Choose.
struct DepthTypingCase
{
    const char *name;
    const char *depthBefore; // set without a key
    int soil;
    int method;
    std::vector<KeyStep> keys;
    const char *expected; // the four factors afterwards; "7" is what they held before
};

TEST_F(EarthworkTest, SlopeFactorsFollowTheDepthAsItStandsAfterEachKey)
{
    // The Ctrl+V case pastes this "2" into the empty depth, which with soil 1 and method 1 gives
    // 0.5.
    QApplication::clipboard()->setText(QStringLiteral("2"));
    const DepthTypingCase cases[] = {
        {"1 corrected to 2, 三类土, 人工", "", 1, 0, {{"1"}, {nullptr, Qt::Key_Backspace}, {"2"}}, "0.33"},
        {"3 into an empty depth, 四类土, 人工", "", 2, 0, {{"3"}}, "0.25"},
        {"3 typed full-width", "", 2, 0, {{"３"}}, "0.25"},
        {"1.5 typed full-width, 一、二类土, 机施坑上", "", 0, 1, {{"１．５"}}, "0.75"},
        // "1" sets 0.00; 1.8 has no band for this soil, so that factor stays.
        {"1.8 with 一、二类土", "", 0, 0, {{"1.8"}}, "0.00"},
        {"Delete empties the depth", "3", 2, 0, {{nullptr, Qt::Key_Home}, {nullptr, Qt::Key_Delete}}, "0.00"},
        {"paste", "", 1, 1, {{nullptr, Qt::Key_V, Qt::ControlModifier}}, "0.5"},
        {"keys that change nothing", "3", 2, 2,
         {{nullptr, Qt::Key_Left}, {nullptr, Qt::Key_End}, {nullptr, Qt::Key_Shift},
          {nullptr, Qt::Key_A, Qt::ControlModifier}},
         "7"},
    };
    for (const DepthTypingCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The depth is set without key events and the combos are chosen first. The factors are
        // then overwritten with 7, so only a change caused by the key steps can replace them.
        // Cursor moves, Shift and select-all leave the text as it is, hence "7" in that case.
        form->TxtGDepth->setText(QString::fromUtf8(c.depthBefore));
        Choose(form->CBoxType, c.soil);
        Choose(form->CBoxConst, c.method);
        for (QLineEdit *e : {form->TxtUp, form->TxtDown, form->TxtLeft, form->TxtRight})
            e->setText(QStringLiteral("7"));
        form->TxtGDepth->setFocus();
        // The cursor goes to the end so typed keys append to depthBefore; Home then Delete removes
        // the lone "3", leaving an empty depth.
        form->TxtGDepth->end(false);
        for (const KeyStep &k : c.keys) {
            if (k.typed)
                TypeKeys(form->TxtGDepth, QString::fromUtf8(k.typed));
            else
                QTest::keyClick(form->TxtGDepth, k.key, k.modifiers);
        }
        // Only the state after the last key is compared, with the depth text printed on failure.
        EXPECT_EQ(Factors(), Four(c.expected)) << form->TxtGDepth->text().toStdString();
    }
}

// A depth typed as 1 and corrected to 2 once left the factors at 0.00, the factors of the
// depth before the last key, and the volume 12 % low.
TEST_F(EarthworkTest, ACorrectedDepthGivesTheVolumeOfItsOwnFactors)
{
    // Soil index 1 with method 0 at depth 2 sets 0.33, so the 225.56160 of the rectangular case
    // follows without typing any factor.
    Choose(form->CBoxType, 1);
    Choose(form->CBoxConst, 0);
    const std::pair<QLineEdit *, const char *> typing[] = {
        {form->TxtWidth, "0.5"}, {form->TxtKLength, "10"}, {form->TxtKWith, "8"}, {form->TxtSDepth, "1"},
        {form->TxtGDepth, "1"}};
    for (const auto &[edit, text] : typing)
        Type(edit, QString::fromLatin1(text));
    // Backspace removes the 1 and the 2 is then typed key by key; the factors must come from the
    // final depth of 2.
    QTest::keyClick(form->TxtGDepth, Qt::Key_Backspace);
    TypeKeys(form->TxtGDepth, QStringLiteral("2"));
    Sum();
    EXPECT_EQ(form->TxtUp->text(), QStringLiteral("0.33"));
    EXPECT_EQ(Results(), (VolumeTexts{"225.56160", "105.74520", "119.81640"}));
}

TEST_F(EarthworkTest, SlopeFactorsFollowTheComboBoxes)
{
    struct Step
    {
        const char *depth;
        int soil;
        int method;
        const char *expected; // the four factors afterwards
    };
    // The steps run in order on one window, so a step whose combination sets no factor keeps the
    // previous step's: the 1.8 step still shows the 0.75 left by 1.5.
    const Step steps[] = {
        {"1.2", 0, 0, "0.00"},
        {"1.5", 0, 1, "0.75"},
        {"1.8", 0, 0, "0.75"}, // no band for this soil: the factors stay
        {"2", 1, 2, "0.25"},
        {"2", 2, 2, "0.25"},
        {"5", 2, 2, "0.1"},
    };
    for (const Step &s : steps) {
        // The depth is set before the combos so that Choose recomputes from it.
        form->TxtGDepth->setText(QString::fromLatin1(s.depth));
        Choose(form->CBoxType, s.soil);
        Choose(form->CBoxConst, s.method);
        EXPECT_EQ(Factors(), Four(s.expected)) << s.depth << " " << s.soil << " " << s.method;
    }
    // A factor the user typed stays when the combination sets none.
    form->TxtUp->setText(QStringLiteral("0.4"));
    form->TxtGDepth->setText(QStringLiteral("1.8"));
    // The soil is still index 2 from the last step; with method 1 and depth 1.8 no factor is set,
    // so the typed 0.4 remains.
    Choose(form->CBoxConst, 1);
    EXPECT_EQ(form->TxtUp->text(), QStringLiteral("0.4"));
}

TEST_F(EarthworkTest, BtnClearEmptiesAllButTheRadius)
{
    // The circular shape enables TxtPI so it can be typed into.
    QTest::mouseClick(form->RBtnRound, Qt::LeftButton, {}, QPoint(6, 10));
    for (const char *name : {"TxtWidth", "TxtGDepth", "TxtSDepth", "TxtKLength", "TxtKWith", "TxtPI"})
        Type(Edit(name), QStringLiteral("3"));
    Choose(form->CBoxType, 2);
    Choose(form->CBoxConst, 1);
    // Soil 2 with method 1 at depth 3 gives 0.33, confirming the combos took effect before
    // clearing.
    ASSERT_EQ(form->TxtUp->text(), QStringLiteral("0.33"));
    Sum();
    ASSERT_FALSE(form->Txtbulk->text().isEmpty());

    QTest::mouseClick(form->BtnClear, Qt::LeftButton);
    for (const char *name : {"TxtWidth", "TxtGDepth", "TxtSDepth", "TxtKLength", "TxtKWith", "TxtUp", "TxtDown",
                             "TxtLeft", "TxtRight", "Txtbulk", "TxtSbulk", "TxtGbulk"})
        EXPECT_TRUE(Edit(name)->text().isEmpty()) << name;
    for (QComboBox *box : {form->CBoxType, form->CBoxConst}) {
        // Clearing leaves both combos with no selection at all rather than on their first item.
        EXPECT_EQ(box->currentIndex(), -1);
        EXPECT_TRUE(box->currentText().isEmpty());
    }
    EXPECT_EQ(form->TxtPI->text(), QStringLiteral("3"));
    EXPECT_TRUE(form->RBtnRound->isChecked());
    // The factors stay empty until the next combo change or change of the depth.
    Sum();
    EXPECT_TRUE(form->TxtUp->text().isEmpty());
    // One key into the empty depth makes "1", and even with both combos unselected the factors
    // become 0.00.
    QTest::keyClick(form->TxtGDepth, Qt::Key_1);
    EXPECT_EQ(form->TxtUp->text(), QStringLiteral("0.00"));
}

TEST_F(EarthworkTest, WindowControlsRadiusEditAndKeyboardOrder)
{
    EXPECT_EQ(form->caption(), QStringLiteral("土方计算"));
    // Checks the exact client size of 497×455 and that only the minimize and close caption buttons
    // appear.
    EXPECT_EQ(form->clientArea()->size(), QSize(497, 455));
    EXPECT_EQ(form->captionButtons(), SkinForm::MinimizeButton | SkinForm::CloseButton);
    EXPECT_EQ(form->BtnSum->text(), QStringLiteral("计算(&S)"));
    EXPECT_EQ(form->BtnClear->text(), QStringLiteral("清除(&C)"));
    EXPECT_EQ(form->CBoxType->count(), 3);
    EXPECT_EQ(form->CBoxConst->itemText(2), QStringLiteral("机施坑内"));
    EXPECT_FALSE(form->CBoxType->isEditable());
    EXPECT_TRUE(form->Txtbulk->isReadOnly());
    // Only the total is read-only; TxtSbulk accepts typing.
    EXPECT_FALSE(form->TxtSbulk->isReadOnly());
    EXPECT_FALSE(form->Label1->isEnabled());

    EXPECT_TRUE(form->RBtnPower->isChecked());
    // While rectangular, TxtPI is disabled and painted with ButtonFace; circular enables it with
    // Window. Clicking RBtnPower unchecks RBtnRound, so the two are exclusive.
    EXPECT_FALSE(form->TxtPI->isEnabled());
    EXPECT_EQ(form->TxtPI->palette().color(QPalette::Base), ToolStyle::ButtonFace);
    QTest::mouseClick(form->RBtnRound, Qt::LeftButton, {}, QPoint(6, 10));
    EXPECT_TRUE(form->TxtPI->isEnabled());
    EXPECT_EQ(form->TxtPI->palette().color(QPalette::Base), ToolStyle::Window);
    QTest::mouseClick(form->RBtnPower, Qt::LeftButton, {}, QPoint(6, 10));
    EXPECT_FALSE(form->RBtnRound->isChecked());
    EXPECT_FALSE(form->TxtPI->isEnabled());
    EXPECT_EQ(form->TxtPI->palette().color(QPalette::Base), ToolStyle::ButtonFace);

    // Note that TxtKLength precedes TxtSDepth and TxtLeft precedes TxtDown in the expected focus
    // order.
    ExpectTabOrder({form->TxtWidth, form->TxtGDepth, form->TxtKLength, form->TxtSDepth, form->TxtKWith,
                    form->CBoxType, form->CBoxConst, form->RBtnPower, form->RBtnRound, form->TxtPI, form->Txtbulk,
                    form->TxtSbulk, form->TxtGbulk, form->TxtUp, form->TxtLeft, form->TxtDown, form->TxtRight});
}

} // namespace
