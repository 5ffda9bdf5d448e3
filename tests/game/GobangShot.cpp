// Shows the game window after a won game, for the README's picture: the user's side is played
// by the computer's own rules with the colours swapped, over seeds until the user wins. With
// "blank" the window shows the first blink step (the recorded five blanked). Prints the
// window's geometry as WxH+X+Y once it is on screen, then waits to be ended.
#include "game/Gobang.h"
#include "platform/SkinMessageBox.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <random>

namespace {

BoardCell MirrorMove(const GobangBoard &board, std::mt19937 &engine)
{
    GobangBoard mirrored;
    for (int x = 0; x < GobangBoard::Size; ++x)
        for (int y = 0; y < GobangBoard::Size; ++y)
            mirrored.set(x, y, static_cast<std::uint8_t>(board.at(x, y) == EmptyCell ? EmptyCell : 3 - board.at(x, y)));
    auto draw = [&engine](int range) { return std::uniform_int_distribution<int>(0, range - 1)(engine); };
    return ComputerMove(mirrored, draw)->cell;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool blank = argc > 1 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("blank");
    SkinMessageBox::SetRecorder([](const SkinMessage &) {});

    std::mt19937 computer(4);
    std::mt19937 user(5);
    TFrmGobang form([&computer](int range) { return std::uniform_int_distribution<int>(0, range - 1)(computer); });
    for (int game = 0; game < 200; ++game) {
        form.BtnUserClick();
        while (!form.gameOver()) {
            const BoardCell cell = MirrorMove(form.board(), user);
            form.FormMouseDown(25 * cell.x + 37, 25 * cell.y + 37);
        }
        GobangBoard probe = form.board();
        if (probe.CheckWin() && probe.FWinner == UserStone && probe.CountOf(UserStone) > 12)
            break;
    }
    if (blank)
        form.ShanShuoTimerTimer();
    form.shanShuoTimer()->stop();
    form.show();
    QTimer::singleShot(1000, &form, [&form] {
        const QRect g = form.frameGeometry();
        std::printf("%dx%d+%d+%d\n", g.width(), g.height(), g.x(), g.y());
        std::fflush(stdout);
    });
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(0); });
    return QApplication::exec();
}
