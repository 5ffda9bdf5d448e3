#pragma once

#include "game/Board.h"
#include "game/ComputerPlayer.h"

#include <memory>
#include <stdexcept>
#include <vector>

// A random source that hands out the given values in turn and counts its draws.
struct ScriptedRandom
{
    std::shared_ptr<std::vector<int>> values = std::make_shared<std::vector<int>>();
    std::shared_ptr<std::size_t> drawn = std::make_shared<std::size_t>(0);

    explicit ScriptedRandom(std::vector<int> script) { *values = std::move(script); }

    RandomDraw source() const
    {
        return [values = values, drawn = drawn](int range) {
            if (*drawn >= values->size())
                throw std::runtime_error("random source drawn more often than scripted");
            const int value = (*values)[(*drawn)++];
            if (value < 0 || value >= range)
                throw std::runtime_error("scripted value out of range");
            return value;
        };
    }
};

struct Stones
{
    std::vector<BoardCell> user;
    std::vector<BoardCell> computer;
};

inline GobangBoard MakeBoard(const Stones &stones)
{
    GobangBoard board;
    for (const BoardCell &c : stones.user)
        board.set(c.x, c.y, UserStone);
    for (const BoardCell &c : stones.computer)
        board.set(c.x, c.y, ComputerStone);
    return board;
}

// n cells from (x, y) in direction dir.
inline std::vector<BoardCell> Line(int x, int y, int dir, int n)
{
    std::vector<BoardCell> cells;
    for (int k = 0; k < n; ++k)
        cells.push_back({x + k * DirDx[static_cast<std::size_t>(dir)], y + k * DirDy[static_cast<std::size_t>(dir)]});
    return cells;
}

// A full board without any five: runs of two along rows and diagonals, one along columns.
inline std::uint8_t NoFiveFill(int x, int y)
{
    return ((x / 2 + y) % 2) == 0 ? UserStone : ComputerStone;
}
