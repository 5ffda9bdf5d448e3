#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The five-in-a-row board and its rules, without any window: cells, the click-to-cell
// geometry, win detection with the recorded five, and the blink step.

struct BoardCell
{
    int x = 0; // column, 0 left to 19 right
    int y = 0; // row, 0 top to 19 bottom
    friend bool operator==(const BoardCell &, const BoardCell &) = default;
};

// Cell contents.
inline constexpr std::uint8_t EmptyCell = 0;
inline constexpr std::uint8_t UserStone = 1;     // black
inline constexpr std::uint8_t ComputerStone = 2; // white

// Steps of the four line directions, indexed by direction 1..4 (slot 0 unused):
// 1 along the row, 2 falling diagonal, 3 along the column, 4 rising diagonal.
inline constexpr std::array<int, 5> DirDx{0, 1, 1, 0, -1};
inline constexpr std::array<int, 5> DirDy{0, 0, 1, 1, 1};

class GobangBoard
{
public:
    static constexpr int Size = 20;
    // Grid geometry in client pixels: lines 25 apart from 25 to 525.
    static constexpr int Origin = 25;
    static constexpr int Pitch = 25;

    static constexpr bool OnBoard(int x, int y) { return x >= 0 && x < Size && y >= 0 && y < Size; }

    // The cell under a press at client point (X, Y), or none when it falls outside the 20 x 20
    // squares. The division truncates toward zero, so the strip left of the grid and above it
    // still counts as column or row 0.
    static std::optional<BoardCell> CellAt(int X, int Y);

    std::uint8_t at(int x, int y) const { return FBoard[x][y]; }
    void set(int x, int y, std::uint8_t value) { FBoard[x][y] = value; }
    void Clear();
    bool HasEmptyCell() const;
    int CountOf(std::uint8_t value) const;

    // Finds the first five in visiting order (x outer, y inner; at each cell the row, the
    // column, the rising and then the falling diagonal centred on it) and records it. With no
    // five the record keeps its values.
    bool CheckWin();
    // Whether a stone of `side` at the empty cell (x, y) would complete five or more in a line
    // through it.
    bool CompletesFive(int x, int y, std::uint8_t side) const;

    // [x][y]: 0 empty, 1 user, 2 computer.
    std::array<std::array<std::uint8_t, Size>, Size> FBoard{};
    // The recorded five: its first stone, its direction from there and its side.
    int FLineX = 0;
    int FLineY = 0;
    std::uint8_t FLineDir = 0;
    std::uint8_t FWinner = 0;
};

// One step of the winning five's blink: the record is taken again while the five is shown,
// then its five cells are blanked, or shown again in the winner's colour.
void BlinkStep(GobangBoard &board, std::uint8_t &blinkHidden);
