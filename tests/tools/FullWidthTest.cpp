/*
 * Types digits, points and minus signs in their full-width forms into the steel, earthwork and
 * pile windows and checks that the results equal those of ASCII typing. Each FullWidthCase opens
 * its own window through a factory and types each text key by key into the named edit, in order.
 * It then optionally clicks a named button and compares named result edits with ASCII texts. Keys
 * are sent with the edit focused. In windows with a PageControl1 tab widget, the edit's page is
 * brought to the front first.
 */
#include "ToolTestSupport.h"

#include "tools/Earthwork.h"
#include "tools/Peg.h"
#include "tools/SteelDZ.h"

#include "KeyTyping.h"

#include <QPushButton>
#include <QTabWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Texts = std::vector<std::pair<const char *, const char *>>; // edit name, text

// button is nullptr where the window updates its results while typing; expected pairs a result
// edit name with its ASCII text.
struct FullWidthCase
{
    const char *name;
    std::function<std::unique_ptr<QWidget>()> open;
    Texts typed;           // key by key, in this order
    const char *button;    // clicked after the typing, or nullptr
    Texts expected;
};

// Digits, point and minus typed with a Chinese input method in its full-width mode count
// as their ASCII forms.
TEST_F(ToolTest, FullWidthDigitsPointAndMinusCountAsTheirAsciiForms)
{
    const FullWidthCase cases[] = {
        {"H-section 200 x 200 x 8 x 12", [] { return std::make_unique<TFrmSteelDZ>(); },
         {{"TxtH_H", "２００"}, {"TxtH_B", "２００"}, {"TxtH_Tw", "８"}, {"TxtH_T", "１２"}},
         nullptr,
         {{"TxtH_ZL", "49.87"}}},
        {"I-beam with a full-width point", [] { return std::make_unique<TFrmSteelDZ>(); },
         {{"TxtG_H", "２００"}, {"TxtG_B", "１００"}, {"TxtG_TW", "７"}, {"TxtG_T", "１１．４"}},
         nullptr,
         {{"TxtG_ZL", "27.635"}}},
        {"rectangular pit", [] { return std::make_unique<TFrmEarthwork>(); },
         {{"TxtWidth", "０．５"}, {"TxtGDepth", "２"}, {"TxtSDepth", "１"}, {"TxtKLength", "１０"},
          {"TxtKWith", "８"}, {"TxtUp", "０．３３"}},
         "BtnSum",
         {{"Txtbulk", "225.56160"}, {"TxtSbulk", "105.74520"}, {"TxtGbulk", "119.81640"}}},
        {"piles below the ground, a full-width minus", [] { return std::make_unique<TFrmPeg>(); },
         {{"TxtZD", "０．８"}, {"TxtZS", "１０"}, {"TxtZYXC", "２０"}, {"TxtZZCD", "０．５"},
          {"TxtZDBG", "－３"}, {"TXTZRBG", "０"}},
         nullptr,
         {{"TxtRGZL", "103.044"}, {"TxtZSD", "-3.5"}, {"TxtRFL", "85.452"}, {"TxtRTTL", "-17.593"}}},
    };
    for (const FullWidthCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> form = c.open();
        form->show();
        for (const auto &[name, text] : c.typed) {
            auto *edit = form->findChild<QLineEdit *>(QLatin1String(name));
            // A missing edit ends the test here instead of failing later at the typing.
            ASSERT_NE(edit, nullptr) << name;
            auto *tabs = form->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
            // indexOf returns -1 when the edit's parent is not itself a page, and then the current
            // tab is left as it is.
            if (tabs && tabs->indexOf(edit->parentWidget()) >= 0)
                tabs->setCurrentWidget(edit->parentWidget());
            // Focus comes first so the keys reach this edit.
            edit->setFocus();
            TypeKeys(edit, QString::fromUtf8(text));
        }
        if (c.button)
            QTest::mouseClick(form->findChild<QPushButton *>(QLatin1String(c.button)), Qt::LeftButton);
        for (const auto &[name, text] : c.expected)
            EXPECT_EQ(form->findChild<QLineEdit *>(QLatin1String(name))->text().toStdString(), text) << name;
    }
    // No message box may appear in any of the cases.
    EXPECT_TRUE(messages.empty());
}

} // namespace
