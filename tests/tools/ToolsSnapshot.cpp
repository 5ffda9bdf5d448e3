// Opens one calculator, types the values of a worked case into it key by key, and saves a
// picture of the window. Run on a real X server for the documentation:
//   DISPLAY=:N QT_QPA_PLATFORM=xcb tools_snapshot steel|earthwork|peg OUTPUT.png
#include "platform/UncaughtError.h"
#include "tools/Earthwork.h"
#include "tools/Peg.h"
#include "tools/SteelDZ.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Typing = std::vector<std::pair<const char *, const char *>>;

void TypeAll(QWidget &form, const Typing &typing)
{
    for (const auto &[name, text] : typing) {
        auto *edit = form.findChild<QLineEdit *>(QLatin1String(name));
        if (!edit)
            continue;
        edit->setFocus();
        QTest::keyClicks(edit, QString::fromUtf8(text), Qt::NoModifier, 20);
    }
}

std::unique_ptr<QWidget> Prepare(const char *which)
{
    if (std::strcmp(which, "steel") == 0) {
        auto form = std::make_unique<TFrmSteelDZ>();
        form->show();
        TypeAll(*form, {{"TxtH_H", "200"}, {"TxtH_B", "100"}, {"TxtH_Tw", "5.5"}, {"TxtH_T", "8"}});
        return form;
    }
    if (std::strcmp(which, "earthwork") == 0) {
        auto form = std::make_unique<TFrmEarthwork>();
        form->show();
        TypeAll(*form, {{"TxtWidth", "0.5"}, {"TxtGDepth", "2"}, {"TxtSDepth", "1"}, {"TxtKLength", "10"},
                        {"TxtKWith", "8"}});
        // Soil class and method chosen after the depth set the four slope factors.
        form->CBoxType->setCurrentIndex(1);
        Q_EMIT form->CBoxType->activated(1);
        form->CBoxConst->setCurrentIndex(0);
        Q_EMIT form->CBoxConst->activated(0);
        QTest::mouseClick(form->BtnSum, Qt::LeftButton);
        return form;
    }
    if (std::strcmp(which, "peg") == 0) {
        auto form = std::make_unique<TFrmPeg>();
        form->show();
        TypeAll(*form, {{"TxtZS", "10"}, {"TxtZD", "0.8"}, {"TxtZYXC", "20"}, {"TxtZZCD", "0.5"},
                        {"TxytZRYC", "1.2"}, {"TxtZDBG", "2.5"}, {"TXTZRBG", "0.3"}});
        return form;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fputs("usage: tools_snapshot steel|earthwork|peg OUTPUT.png\n", stderr);
        return 2;
    }
    GuardedApplication app(argc, argv);
    const QString output = QString::fromLocal8Bit(argv[2]);
    int code = 1;
    QTimer::singleShot(0, &app, [&] {
        std::unique_ptr<QWidget> form = Prepare(argv[1]);
        if (!form) {
            QCoreApplication::exit(2);
            return;
        }
        // Let the window system map and paint the window before the picture is taken.
        QTest::qWait(500);
        code = form->grab().save(output) ? 0 : 1;
        QCoreApplication::exit(code);
    });
    const int result = QApplication::exec();
    return result == 0 ? code : result;
}
