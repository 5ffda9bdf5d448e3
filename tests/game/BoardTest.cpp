/*
 * Tests GobangBoard: how a press maps to a cell, which five CheckWin records first, agreement of
 * the local CompletesFive test with a full CheckWin on random boards, and a full board pattern
 * with no five. CheckWin reports a five through FLineX, FLineY, FLineDir and FWinner. The tests
 * preset those fields so they can see whether a call rewrote them.
 */
#include "GameTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct ClickCase
{
    int X, Y;
    std::optional<BoardCell> cell;
};

TEST(BoardGeometry, PressesMapToTheSquareUnderThem)
{
    // The cases fit a cell of (X - 25) / 25 with truncation toward zero, and the same for Y. For
    // example, (124 - 25) / 25 = 3 and (174 - 25) / 25 = 5. Likewise x = 1 gives -24 / 25 = 0,
    // while x = 0 gives -1, and x = 525 gives 20, both off the board.
    const ClickCase cases[] = {
        {100, 150, BoardCell{3, 5}},  {124, 174, BoardCell{3, 5}}, // corners of one square
        {25, 25, BoardCell{0, 0}},    {524, 524, BoardCell{19, 19}},
        {1, 100, BoardCell{0, 3}},    {24, 100, BoardCell{0, 3}},  // left of the grid truncates to column 0
        {100, 1, BoardCell{3, 0}},
        {0, 100, std::nullopt},                                    // column -1
        {525, 100, std::nullopt},     {538, 100, std::nullopt},    // column 20
        {100, 525, std::nullopt},     {100, 530, std::nullopt},    // row 20, above the bottom panel
        {-30, -30, std::nullopt},
    };
    for (const ClickCase &c : cases)
        EXPECT_EQ(GobangBoard::CellAt(c.X, c.Y), c.cell) << c.X << "," << c.Y;
}

// The expected result of CheckWin: whether a five is found, its first stone, its direction code
// and the side that wins. The winner is 1 for the first Stones list and 2 for the second.
struct FiveCase
{
    std::string name;
    Stones stones;
    bool found;
    BoardCell first;
    int dir;
    int winner;
};

std::vector<BoardCell> Join(std::vector<BoardCell> a, const std::vector<BoardCell> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(BoardCheckWin, RecordsTheFirstFiveInVisitingOrder)
{
    // Judging by the cases, Line(x, y, dir, n) lays n stones from (x, y): dir 1 steps along x, 3
    // along y, 2 along both rising, and 4 with x falling as y rises. Where several fives exist,
    // the expected record is the one met first: lower x, then row, column, rising diagonal and
    // falling diagonal at the same cell.
    const FiveCase cases[] = {
        {"row", {Line(3, 7, 1, 5), {}}, true, {3, 7}, 1, 1},
        {"rising diagonal from its upper end", {{}, {{7, 3}, {6, 4}, {5, 5}, {4, 6}, {3, 7}}}, true, {7, 3}, 4, 2},
        {"column", {Line(10, 4, 3, 5), {}}, true, {10, 4}, 3, 1},
        {"falling diagonal", {{}, Line(2, 2, 2, 5)}, true, {2, 2}, 2, 2},
        {"six in a row", {Line(2, 5, 1, 6), {}}, true, {2, 5}, 1, 1},
        {"row at the right edge", {Line(15, 0, 1, 5), {}}, true, {15, 0}, 1, 1},
        {"column at the bottom edge", {{}, Line(0, 15, 3, 5)}, true, {0, 15}, 3, 2},
        {"rising diagonal in the corner", {Line(19, 0, 4, 5), {}}, true, {19, 0}, 4, 1},
        {"falling diagonal in the far corner", {{}, Line(15, 15, 2, 5)}, true, {15, 15}, 2, 2},
        {"leftmost middle wins over a later column", {Join(Line(0, 18, 1, 5), Line(12, 0, 3, 5)), {}}, true, {0, 18}, 1, 1},
        {"row before column at one middle", {Join(Line(3, 10, 1, 5), {{5, 8}, {5, 9}, {5, 11}, {5, 12}}), {}}, true, {3, 10}, 1, 1},
        {"column before diagonal at one middle", {{}, Join(Line(5, 8, 3, 5), {{7, 8}, {6, 9}, {4, 11}, {3, 12}})}, true, {5, 8}, 3, 2},
        {"rising before falling at one middle", {Join(Line(7, 8, 4, 5), {{3, 8}, {4, 9}, {6, 11}, {7, 12}}), {}}, true, {7, 8}, 4, 1},
        {"four", {Line(3, 3, 1, 4), {}}, false, {}, 0, 0},
        {"broken five", {{{3, 3}, {4, 3}, {5, 3}, {7, 3}, {8, 3}}, {}}, false, {}, 0, 0},
        {"five of mixed sides", {Line(3, 3, 2, 4), {{7, 7}}}, false, {}, 0, 0},
    };
    for (const FiveCase &c : cases) {
        GobangBoard board = MakeBoard(c.stones);
        // Preset values stand for an earlier record; a call that finds no five must leave them as
        // they are.
        board.FLineX = 11;
        board.FLineY = 12;
        board.FLineDir = 3;
        board.FWinner = 2;
        EXPECT_EQ(board.CheckWin(), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(BoardCell(board.FLineX, board.FLineY), c.first) << c.name;
            EXPECT_EQ(board.FLineDir, c.dir) << c.name;
            EXPECT_EQ(board.FWinner, c.winner) << c.name;
        } else {
            // Without a five the earlier record stands.
            EXPECT_EQ(BoardCell(board.FLineX, board.FLineY), BoardCell(11, 12)) << c.name;
            EXPECT_EQ(board.FLineDir, 3) << c.name;
            EXPECT_EQ(board.FWinner, 2) << c.name;
        }
    }
}

// The computer's trial placements use a local test; it must agree with placing the stone and
// searching the whole board, wherever the board has no five yet.
TEST(BoardCheckWin, LocalFiveTestAgreesWithTheFullSearch)
{
    // The fixed seed makes the boards reproducible. The stone target grows from 20 to 219 over the
    // 200 boards, with at most four tries per stone.
    std::mt19937 engine(20261212);
    int boards = 0;
    int completions = 0;
    while (boards < 200) {
        // Stones at random cells, skipping any that would make a five, up to a growing count.
        GobangBoard board;
        std::uniform_int_distribution<int> coordinate(0, GobangBoard::Size - 1);
        const int stones = 20 + boards;
        for (int placed = 0, tries = 0; placed < stones && tries < 4 * stones; ++tries) {
            const int x = coordinate(engine);
            const int y = coordinate(engine);
            // Sides alternate by try rather than by stone placed, so skipped tries can give one
            // side several stones in a row.
            const auto side = static_cast<std::uint8_t>(1 + tries % 2);
            if (board.at(x, y) != EmptyCell)
                continue;
            GobangBoard next = board;
            next.set(x, y, side);
            // The test runs on a copy, so the board that is kept never has its record fields
            // written by CheckWin.
            if (GobangBoard(next).CheckWin())
                continue;
            board = next;
            ++placed;
        }
        ++boards;
        for (int x = 0; x < GobangBoard::Size; ++x) {
            for (int y = 0; y < GobangBoard::Size; ++y) {
                if (board.at(x, y) != EmptyCell)
                    continue;
                // Every empty cell is tried for both sides; the ASSERT stops at the first
                // disagreement.
                for (std::uint8_t side : {UserStone, ComputerStone}) {
                    GobangBoard trial = board;
                    trial.set(x, y, side);
                    const bool full = trial.CheckWin();
                    ASSERT_EQ(board.CompletesFive(x, y, side), full) << x << "," << y << " side " << int(side);
                    completions += full ? 1 : 0;
                }
            }
        }
    }
    EXPECT_GT(completions, 100); // the boards were crowded enough to matter
}

TEST(BoardFill, TheNoFivePatternHasNoFive)
{
    GobangBoard board;
    // NoFiveFill gives a side to every cell, so the board ends full and must still hold no five.
    for (int x = 0; x < GobangBoard::Size; ++x)
        for (int y = 0; y < GobangBoard::Size; ++y)
            board.set(x, y, NoFiveFill(x, y));
    EXPECT_FALSE(board.CheckWin());
    EXPECT_FALSE(board.HasEmptyCell());
}

} // namespace
