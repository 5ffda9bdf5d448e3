#pragma once

#include "game/Board.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The computer's move: no look-ahead, a fixed sequence of rules over the board and three
// lists of short runs of stones; the first rule that yields a cell decides.

// Draws a whole number in 0..range-1. The window seeds one from the clock; tests script it.
using RandomDraw = std::function<int(int range)>;
RandomDraw ClockSeededRandom();
// One draw in 0..range-1, whatever the source returns.
int RandomBelow(const RandomDraw &random, int range);

struct TStoneRun
{
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::uint8_t Dir = 0;
};

// A fixed number of slots; an entry that finds them all taken is dropped.
class StoneRunList
{
public:
    static constexpr int Capacity = 1001;

    void Clear() { m_count = 0; }
    void Append(int x, int y, std::uint8_t dir);
    int size() const { return m_count; }
    const TStoneRun &operator[](int i) const { return m_slots[static_cast<std::size_t>(i)]; }
    const TStoneRun *begin() const { return m_slots.data(); }
    const TStoneRun *end() const { return m_slots.data() + m_count; }

private:
    std::array<TStoneRun, Capacity> m_slots{};
    int m_count = 0;
};

struct ComputerRunLists
{
    StoneRunList PairList;      // computer stone followed by one more in direction Dir
    StoneRunList ThreeList;     // computer stone followed by two more
    StoneRunList UserThreeList; // user stone followed by two more

    void Clear();
    // kind 2 goes to PairList, kind 3 to ThreeList, anything else nowhere.
    void AddComputerRun(std::uint8_t kind, BoardCell cell, std::uint8_t dir);
    // kind 3 goes to UserThreeList, anything else nowhere.
    void AddUserThree(std::uint8_t kind, BoardCell cell, std::uint8_t dir);
};

// Fills the three lists from the board in visiting order (x outer, y inner; directions 1..4).
void BuildRunLists(const GobangBoard &board, ComputerRunLists &lists);

// The cell played when no rule yields one before it: a random empty cell of the central
// block 5..14 x 5..14 (column from the first draw, row from the second, drawn again while
// occupied); with that block full, the first empty cell in visiting order without a draw.
// The board must have an empty cell.
BoardCell DefaultCandidate(const GobangBoard &board, const RandomDraw &random);

enum class ComputerRule {
    Candidate,      // the default cell, possibly moved next to a computer stone
    Win,            // completes a computer five
    Block,          // takes the cell where the user would complete five
    OwnBrokenLine,  // fills the gap of a computer line broken by one cell
    UserBrokenLine, // fills the gap of a user line broken by one cell
    OwnThree,       // extends a computer three
    UserThree,      // caps a user three at its open start
    OwnPair,        // extends a computer pair
};

struct ComputerChoice
{
    BoardCell cell;
    ComputerRule rule = ComputerRule::Candidate;
};

// Places one computer stone on an empty cell and says where and by which rule. With no empty
// cell it places nothing and draws nothing. It neither repaints nor tests for a win.
std::optional<ComputerChoice> ComputerMove(GobangBoard &board, const RandomDraw &random);
