/*
 * Click-to-cell mapping, cell counting, five detection and the blink step for the twenty-by-twenty
 * board. CheckWin writes the record fields (FWinner, FLineX, FLineY, FLineDir), and BlinkStep
 * reads them to find the five cells it blanks or redraws.
 */
#include "game/Board.h"

std::optional<BoardCell> GobangBoard::CellAt(int X, int Y)
{
    // C++ division truncates toward zero, as the grid's click rule wants.
    const int x = (X - Origin) / Pitch;
    const int y = (Y - Origin) / Pitch;
    // For example, X = 20 gives (20 - 25) / 25 = 0, so column 0, while X = 0 gives -1 and X = 525
    // gives 20, both off the board.
    if (!OnBoard(x, y))
        return std::nullopt;
    return BoardCell{x, y};
}

void GobangBoard::Clear()
{
    for (auto &column : FBoard)
        column.fill(EmptyCell);
}

bool GobangBoard::HasEmptyCell() const
{
    return CountOf(EmptyCell) > 0;
}

int GobangBoard::CountOf(std::uint8_t value) const
{
    int count = 0;
    for (const auto &column : FBoard)
        for (std::uint8_t cell : column)
            count += cell == value ? 1 : 0;
    return count;
}

bool GobangBoard::CheckWin()
{
    // Lines centred on (x, y) in the order they are tested, each with its direction.
    static constexpr std::array<std::uint8_t, 4> Order{1, 3, 4, 2};
    for (int x = 0; x < Size; ++x) {
        for (int y = 0; y < Size; ++y) {
            const std::uint8_t side = FBoard[x][y];
            if (side == EmptyCell)
                continue;
            for (std::uint8_t dir : Order) {
                const int dx = DirDx[dir];
                const int dy = DirDy[dir];
                // Only cells at least two steps from both ends can centre a five, so every index
                // read below stays on the board.
                if (!OnBoard(x - 2 * dx, y - 2 * dy) || !OnBoard(x + 2 * dx, y + 2 * dy))
                    continue;
                bool five = true;
                for (int k = -2; k <= 2 && five; ++k)
                    five = FBoard[x + k * dx][y + k * dy] == side;
                if (five) {
                    FWinner = side;
                    FLineX = x - 2 * dx;
                    FLineY = y - 2 * dy;
                    FLineDir = dir;
                    return true;
                }
            }
        }
    }
    return false;
}

bool GobangBoard::CompletesFive(int x, int y, std::uint8_t side) const
{
    for (int dir = 1; dir <= 4; ++dir) {
        // The run starts at 1 for the stone being tested, which is not read from the board; both
        // directions then add the stones of the same side next to it.
        int run = 1;
        for (int sign : {-1, 1}) {
            int cx = x + sign * DirDx[dir];
            int cy = y + sign * DirDy[dir];
            while (OnBoard(cx, cy) && FBoard[cx][cy] == side) {
                ++run;
                cx += sign * DirDx[dir];
                cy += sign * DirDy[dir];
            }
        }
        if (run >= 5)
            return true;
    }
    return false;
}

void BlinkStep(GobangBoard &board, std::uint8_t &blinkHidden)
{
    // Once the stones are blanked, no five is found and the earlier record stays in use.
    board.CheckWin();
    // Any winner other than the user is drawn as a computer stone.
    const std::uint8_t shown = board.FWinner == UserStone ? UserStone : ComputerStone;
    std::uint8_t value = EmptyCell;
    if (blinkHidden != 0) {
        blinkHidden = 0;
        value = shown;
    } else {
        blinkHidden = 1;
    }
    // A direction outside 1..4 falls back to slot 0, whose zero steps write the first cell five
    // times.
    const int dir = board.FLineDir <= 4 ? board.FLineDir : 0;
    for (int k = 0; k < 5; ++k) {
        const int x = board.FLineX + k * DirDx[dir];
        const int y = board.FLineY + k * DirDy[dir];
        if (GobangBoard::OnBoard(x, y))
            board.set(x, y, value);
    }
}
