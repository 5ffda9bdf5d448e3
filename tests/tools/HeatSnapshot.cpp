// Takes the README's picture of the insulation calculator: a few welded-pipe lengths, the
// protective-layer area for 30 mm of insulation computed. Run it on a real X display:
//   QT_QPA_PLATFORM=xcb DISPLAY=:15 heat_snapshot docs/insulation-calculator.png
#include "platform/DataGrid.h"
#include "tools/Heat.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: heat_snapshot OUTPUT.png\n", stderr);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    ShowHeatForm();
    TFrmHeat *window = FrmHeat;
    auto *grid = window->findChild<DataGrid *>(QStringLiteral("EGridH"));
    const struct
    {
        int row;
        const char *length;
    } lengths[] = {{3, "24"}, {5, "36.5"}, {7, "120"}, {10, "48"}};
    for (const auto &entry : lengths)
        grid->SetCellText(1, entry.row, QString::fromUtf8(entry.length));
    window->findChild<QRadioButton *>(QStringLiteral("RdBtnafter"))->click();
    window->findChild<QComboBox *>(QStringLiteral("CmBoxDeep"))->setEditText(QStringLiteral("30"));
    window->findChild<QPushButton *>(QStringLiteral("BtnSum"))->click();
    grid->setCurrentCell(9, 0);

    int code = 1;
    QTimer::singleShot(800, window, [&] {
        const QPixmap picture = window->screen()->grabWindow(window->winId());
        code = picture.save(output) ? 0 : 1;
        QCoreApplication::exit(code);
    });
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(3); });
    const int result = QApplication::exec();
    return result == 0 ? code : result;
}
