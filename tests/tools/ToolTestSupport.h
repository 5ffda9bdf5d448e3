#pragma once

#include "platform/SkinMessageBox.h"

#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

// Every calculator test runs in the C locale and records the message boxes it raises.
class ToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        SkinMessageBox::SetRecorder([this](const SkinMessage &message) { messages.push_back(message); });
    }

    void TearDown() override
    {
        SkinMessageBox::SetRecorder({});
        QLocale::setDefault(QLocale::c());
    }

    // Empties the edit without a key, then types text key by key (press and release).
    static void Type(QLineEdit *edit, const QString &text)
    {
        ASSERT_NE(edit, nullptr);
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // A key that changes no text: only its release reaches the handlers.
    static void Shift(QLineEdit *edit) { QTest::keyClick(edit, Qt::Key_Shift); }

    std::vector<SkinMessage> messages;
};

// Walks the focus chain from each widget and expects the next of `order` before any other
// widget of `order`.
inline void ExpectTabOrder(const std::vector<QWidget *> &order)
{
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        QWidget *w = order[i]->nextInFocusChain();
        while (w != order[i] && std::find(order.begin(), order.end(), w) == order.end())
            w = w->nextInFocusChain();
        EXPECT_EQ(w, order[i + 1]) << order[i]->objectName().toStdString() << " -> "
                                   << order[i + 1]->objectName().toStdString();
    }
}
