/*
 * Drives the pile calculator window through its line edits as a user would, using ToolTest's Type
 * and Shift helpers, and compares the five computed fields after each step. SetUp builds and shows
 * a fresh TFrmPeg for every test, and message boxes raised meanwhile collect in the fixture's
 * messages vector, so an empty vector means nothing was reported. The expected numbers use pi as
 * 3.1416: one pile of diameter 0.8 has area 0.502656, so ten piles give 5.02656 per metre of
 * depth.
 */
#include "ToolTestSupport.h"

#include "tools/Peg.h"

#include <QLabel>
#include <QToolButton>

#include <map>
#include <memory>
#include <string>

namespace {

class PegTest : public ToolTest
{
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        // A new form per test means no text typed in one test carries over into the next.
        form = std::make_unique<TFrmPeg>();
        form->show();
    }

    // Looks the edit up by object name; a misspelt name yields nullptr, which Type stops on with
    // its ASSERT_NE.
    QLineEdit *Edit(const char *name) const { return form->findChild<QLineEdit *>(QLatin1String(name)); }

    // The five computed fields: fill depth, drilled, concrete, fill and rock-socket volume.
    std::map<std::string, std::string> Outputs() const
    {
        std::map<std::string, std::string> out;
        // The keys are object names, so the map equals a step's expected outputs only when all
        // five names and texts match; an empty text means the field was never written.
        for (const char *name : {"TxtZSD", "TxtRFL", "TxtRGZL", "TxtRTTL", "TxtRZJL"})
            out[name] = Edit(name)->text().toStdString();
        return out;
    }

    std::unique_ptr<TFrmPeg> form;
};

// One row of the worked trace. Rows run in order and build on each other, because the fields keep
// what earlier rows typed.
struct TypingStep
{
    const char *field;
    const char *text;
    std::map<std::string, std::string> outputs; // all five fields after typing
};

TEST_F(PegTest, WorkedCasesFollowTheTyping)
{
    // Trace: drilled 100.531 is 5.02656 × 20; concrete 103.044 is 5.02656 × 20.5 once TxtZZCD is
    // 0.5; fill depth 1.7 is 2.5 − 0.3 − 0.5; drilled then becomes 5.02656 × (20 + 0.5 + 1.7) =
    // 111.59, fill 5.02656 × 1.7 = 8.545 and rock 5.02656 × 1.2 = 6.032.
    const TypingStep steps[] = {
        // Empty fields count as 0; the fill depth waits for its own inputs.
        {"TxtZS", "10", {{"TxtZSD", ""}, {"TxtRFL", "0"}, {"TxtRGZL", "0"}, {"TxtRTTL", "0"}, {"TxtRZJL", "0"}}},
        {"TxtZD", "0.8", {{"TxtZSD", ""}, {"TxtRFL", "0"}, {"TxtRGZL", "0"}, {"TxtRTTL", "0"}, {"TxtRZJL", "0"}}},
        {"TxtZYXC", "20",
         {{"TxtZSD", ""}, {"TxtRFL", "100.531"}, {"TxtRGZL", "100.531"}, {"TxtRTTL", "0"}, {"TxtRZJL", "0"}}},
        // Ht and Hg are still empty: Hf = 0 - 0 - 0.5.
        {"TxtZZCD", "0.5",
         {{"TxtZSD", "-0.5"}, {"TxtRFL", "100.531"}, {"TxtRGZL", "103.044"}, {"TxtRTTL", "-2.513"}, {"TxtRZJL", "0"}}},
        {"TxtZDBG", "2.5",
         {{"TxtZSD", "2"}, {"TxtRFL", "113.098"}, {"TxtRGZL", "103.044"}, {"TxtRTTL", "10.053"}, {"TxtRZJL", "0"}}},
        {"TXTZRBG", "0.3",
         {{"TxtZSD", "1.7"}, {"TxtRFL", "111.59"}, {"TxtRGZL", "103.044"}, {"TxtRTTL", "8.545"}, {"TxtRZJL", "0"}}},
        {"TxytZRYC", "1.2",
         {{"TxtZSD", "1.7"}, {"TxtRFL", "111.59"}, {"TxtRGZL", "103.044"}, {"TxtRTTL", "8.545"}, {"TxtRZJL", "6.032"}}},
        {"TXTZRBG", "0",
         {{"TxtZSD", "2"}, {"TxtRFL", "113.098"}, {"TxtRGZL", "103.044"}, {"TxtRTTL", "10.053"}, {"TxtRZJL", "6.032"}}},
        {"TxtZDBG", "-3",
         {{"TxtZSD", "-3.5"}, {"TxtRFL", "85.452"}, {"TxtRGZL", "103.044"}, {"TxtRTTL", "-17.593"}, {"TxtRZJL", "6.032"}}},
        // The volumes take the depth as shown: 2.346, not 2.3456.
        {"TxtZZCD", "0",
         {{"TxtZSD", "-3"}, {"TxtRFL", "85.452"}, {"TxtRGZL", "100.531"}, {"TxtRTTL", "-15.08"}, {"TxtRZJL", "6.032"}}},
        {"TxtZDBG", "2.3456",
         {{"TxtZSD", "2.346"}, {"TxtRFL", "112.324"}, {"TxtRGZL", "100.531"}, {"TxtRTTL", "11.792"}, {"TxtRZJL", "6.032"}}},
        // Letters, a lone minus and 1e400 in the pile count.
        {"TxtZS", "abc",
         {{"TxtZSD", "2.346"}, {"TxtRFL", "0"}, {"TxtRGZL", "0"}, {"TxtRTTL", "0"}, {"TxtRZJL", "0"}}},
        {"TxtZS", "-",
         {{"TxtZSD", "2.346"}, {"TxtRFL", "0"}, {"TxtRGZL", "0"}, {"TxtRTTL", "0"}, {"TxtRZJL", "0"}}},
    };
    for (const TypingStep &s : steps) {
        // Type clears the edit without a key before typing, so only this row's keys can start a
        // computation; the streamed field and text name the row that failed.
        Type(Edit(s.field), QString::fromLatin1(s.text));
        EXPECT_EQ(Outputs(), s.outputs) << s.field << " = " << s.text;
    }
    // 1e400 piles stay inside the extended range, so the rock volume is finite, is printed without
    // an exponent and raises no report, which the last check confirms.
    Type(form->TxtZS, QStringLiteral("1e400"));
    EXPECT_EQ(form->TxtRZJL->text().size(), 400); // 6.03e399 in full
    EXPECT_TRUE(messages.empty());
}

// Drilled and fill volumes are recomputed when the fill depth's text changes, not on any key, and
// they then read whatever pile count the edit holds at that moment.
TEST_F(PegTest, VolumesFollowTheFillDepthOnlyWhenItsTextChanges)
{
    for (const auto &[name, text] : {std::pair{"TxtZS", "10"}, {"TxtZD", "0.8"}, {"TxtZYXC", "20"},
                                     {"TxtZZCD", "0.5"}, {"TxtZDBG", "2.5"}, {"TXTZRBG", "0.3"}})
        Type(Edit(name), QString::fromLatin1(text));
    // Stops here if the setup typing did not reach 111.59, since the marks below would otherwise
    // prove nothing.
    ASSERT_EQ(form->TxtRFL->text(), QStringLiteral("111.59"));

    // A pasted pile count takes effect at the next computation that reads it.
    form->TxtZS->setText(QStringLiteral("20"));
    // No computation writes "mark", so finding it afterwards shows the field was not rewritten.
    form->TxtRFL->setText(QStringLiteral("mark"));
    form->TxtRTTL->setText(QStringLiteral("mark"));
    Shift(form->TxtZDBG); // depth text unchanged: no volume recomputed
    EXPECT_EQ(form->TxtRFL->text(), QStringLiteral("mark"));
    EXPECT_EQ(form->TxtRTTL->text(), QStringLiteral("mark"));
    // 2.6 − 0.3 − 0.5 = 1.8; with 20 piles each metre is 10.05312, so drilled is 10.05312 × 22.3 =
    // 224.185 and fill 10.05312 × 1.8 = 18.096.
    Type(form->TxtZDBG, QStringLiteral("2.6")); // 1.8: drilled and fill follow, with 20 piles
    EXPECT_EQ(form->TxtZSD->text(), QStringLiteral("1.8"));
    EXPECT_EQ(form->TxtRFL->text(), QStringLiteral("224.185"));
    EXPECT_EQ(form->TxtRTTL->text(), QStringLiteral("18.096"));
    EXPECT_EQ(form->TxtRGZL->text(), QStringLiteral("103.044")); // not touched by that change
}

// An overflow inside a change handler shows one message and stops that handler, so the fields it
// had not yet reached keep their old texts.
TEST_F(PegTest, OverflowEndsTheHandlerWithOneReport)
{
    for (const auto &[name, text] : {std::pair{"TxtZS", "10"}, {"TxtZD", "0.8"}, {"TxtZYXC", "20"},
                                     {"TxtZZCD", "0.5"}, {"TxtZDBG", "2.5"}, {"TXTZRBG", "0.3"}})
        Type(Edit(name), QString::fromLatin1(text));
    // Snapshot after the worked inputs, so the check below can state that only the fill depth
    // changed.
    const auto before = Outputs();

    // The fill depth's change handler overflows while the pour-length key is handled: one
    // report, and the handler goes no further than the depth it wrote.
    form->TxtZS->setText(QStringLiteral("1e2000"));
    form->TxtZD->setText(QStringLiteral("1e2000"));
    // Fill depth 2.5 − 0.3 − 1 = 1.2 is written first; the volumes that follow multiply the 1e2000
    // inputs and overflow.
    Type(form->TxtZZCD, QStringLiteral("1"));
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].text, QStringLiteral("浮点溢出"));
    auto expected = before;
    expected["TxtZSD"] = "1.2";
    EXPECT_EQ(Outputs(), expected);

    messages.clear();
    // Shift changes no text in the pile count, yet a second report is expected with the fields
    // unchanged: a key there still recomputes from the overflowing inputs.
    Shift(form->TxtZS);
    EXPECT_EQ(messages.size(), 1U);
    EXPECT_EQ(Outputs(), expected);
}

TEST_F(PegTest, WindowControlsCopyButtonsAndKeyboardOrder)
{
    EXPECT_EQ(form->caption(), QStringLiteral("桩"));
    EXPECT_EQ(form->clientArea()->size(), QSize(410, 475));
    EXPECT_EQ(form->captionButtons(), SkinForm::CloseButton);
    // Every computed field must be read-only and painted with the shared info background.
    for (QLineEdit *result : {form->TxtZSD, form->TxtRFL, form->TxtRGZL, form->TxtRTTL, form->TxtRZJL}) {
        EXPECT_TRUE(result->isReadOnly()) << result->objectName().toStdString();
        EXPECT_EQ(result->palette().color(QPalette::Base), ToolStyle::InfoBackground);
    }
    EXPECT_FALSE(form->Image1->pixmap().isNull());

    Type(form->TxtZS, QStringLiteral("10"));
    const auto before = Outputs();
    // Clicking each copy button must leave every field as it was.
    for (QToolButton *button : {form->SpeedButton1, form->SpeedButton2, form->SpeedButton3, form->SpeedButton4}) {
        EXPECT_EQ(button->toolTip(), QStringLiteral("将当前行结果复制到剪贴板中"));
        EXPECT_EQ(button->size(), QSize(23, 22));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(Outputs(), before);

    // TxtZSD comes last in keyboard order although it heads the Outputs list.
    ExpectTabOrder({form->TxtZS, form->TxtZD, form->TxtZYXC, form->TxtZZCD, form->TxytZRYC, form->TxtZDBG,
                    form->TXTZRBG, form->TxtRFL, form->TxtRGZL, form->TxtRTTL, form->TxtRZJL, form->TxtZSD});
}

} // namespace
