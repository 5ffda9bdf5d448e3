/*
 * Checks how the computer picks its move. Each table case builds a board from stone lists and
 * hands ComputerMove a scripted random source. It then checks the chosen cell, the rule that named
 * it, that exactly one empty cell became a computer stone, and that every scripted draw was used.
 * Further tests cover the default candidate when the central block is full, full and one-hole
 * boards, and how BuildRunLists fills and caps the pair, three and user-three lists.
 * ScriptedRandom throws when drawn more often than scripted, so the draw count is part of every
 * expectation.
 */
#include "GameTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// One worked position: the stones placed before the move, the draws the random source returns in
// order, the cell expected, and the rule expected to name it.
struct MoveCase
{
    std::string name;
    Stones stones;
    std::vector<int> draws; // column then row of the default candidate, minus 5
    BoardCell move;
    ComputerRule rule;
};

TEST(ComputerMove, EachRuleOnItsWorkedPosition)
{
    // In the first case the draws 3 and 8 give the candidate (3 + 5, 8 + 5) = (8, 13). In the
    // second, the pair 2, 3 lands twice on the user stone at (7, 8) before 4, 4 gives (9, 9), so
    // all six draws are consumed.
    const MoveCase cases[] = {
        {"default: the reply to a first stone far away", {{{0, 0}}, {}}, {3, 8}, {8, 13}, ComputerRule::Candidate},
        {"default: drawn again while occupied", {{{7, 8}}, {}}, {2, 3, 2, 3, 4, 4}, {9, 9}, ComputerRule::Candidate},
        // Neighbour of a lone computer stone at (10, 10), picked by (cx + cy) mod 5.
        {"neighbour r=0", {{}, {{10, 10}}}, {0, 0}, {11, 10}, ComputerRule::Candidate},
        {"neighbour r=1", {{}, {{10, 10}}}, {0, 1}, {11, 11}, ComputerRule::Candidate},
        {"neighbour r=2", {{}, {{10, 10}}}, {0, 2}, {10, 11}, ComputerRule::Candidate},
        {"neighbour r=3", {{}, {{10, 10}}}, {0, 3}, {9, 10}, ComputerRule::Candidate},
        {"neighbour r=4", {{}, {{10, 10}}}, {0, 4}, {10, 9}, ComputerRule::Candidate},
        {"neighbour off the board keeps the candidate", {{}, {{19, 3}}}, {0, 0}, {5, 5}, ComputerRule::Candidate},
        {"occupied neighbour keeps the candidate", {{{11, 10}}, {{10, 10}}}, {0, 0}, {5, 5}, ComputerRule::Candidate},
        // (5,5): r=0 moves it to (4,3); then r=(4+3) mod 5=2 picks (15,16) beside the later stone.
        {"later stones move the candidate again", {{}, {{3, 3}, {15, 15}}}, {0, 0}, {15, 16}, ComputerRule::Candidate},
        {"win before block", {Line(5, 5, 1, 4), Line(5, 10, 1, 4)}, {0, 9}, {4, 10}, ComputerRule::Win},
        // Each trial searches the whole board, so a five already there makes the first empty cell a win.
        {"a five already on the board", {Line(5, 5, 1, 5), {}}, {9, 9}, {0, 0}, ComputerRule::Win},
        {"block", {Line(5, 5, 1, 4), {{9, 5}}}, {9, 9}, {4, 5}, ComputerRule::Block},
        {"own broken line A", {{}, {{5, 5}, {6, 5}, {8, 5}}}, {9, 9}, {7, 5}, ComputerRule::OwnBrokenLine},
        {"own broken line B", {{}, {{5, 5}, {7, 5}, {8, 5}}}, {9, 9}, {6, 5}, ComputerRule::OwnBrokenLine},
        {"own broken line before the user's", {{{5, 12}, {6, 12}, {8, 12}}, {{5, 15}, {5, 16}, {5, 18}}}, {9, 9}, {5, 17}, ComputerRule::OwnBrokenLine},
        {"user broken line A", {{{5, 5}, {6, 5}, {8, 5}}, {}}, {9, 9}, {7, 5}, ComputerRule::UserBrokenLine},
        {"user broken line B on a column", {{{5, 5}, {5, 7}, {5, 8}}, {}}, {9, 9}, {5, 6}, ComputerRule::UserBrokenLine},
        {"broken line touching the edge does not count", {{{0, 5}, {1, 5}, {3, 5}}, {}}, {9, 9}, {14, 14}, ComputerRule::Candidate},
        {"own three extends at its start", {{}, Line(5, 5, 1, 3)}, {9, 9}, {4, 5}, ComputerRule::OwnThree},
        {"own three extends at its end", {{{4, 5}}, Line(5, 5, 1, 3)}, {9, 9}, {8, 5}, ComputerRule::OwnThree},
        {"hemmed three falls to the pair rule", {{{3, 5}, {4, 5}}, Line(5, 5, 1, 3)}, {9, 9}, {8, 5}, ComputerRule::OwnPair},
        {"user three capped at its start", {Line(5, 5, 1, 3), {}}, {9, 9}, {4, 5}, ComputerRule::UserThree},
        // With its start taken the entry gives nothing although (8,5) is free; the candidate
        // (14,14), r=3, steps left of the computer stone.
        {"user three with its start taken", {Line(5, 5, 1, 3), {{4, 5}}}, {9, 9}, {3, 5}, ComputerRule::Candidate},
        {"user three closed at its end is left alone", {Line(5, 5, 1, 3), {{8, 5}}}, {9, 9}, {14, 14}, ComputerRule::Candidate},
        {"user three at the left edge never counts", {Line(0, 5, 1, 3), {}}, {9, 9}, {14, 14}, ComputerRule::Candidate},
        {"own pair extends at its start", {{}, {{5, 5}, {6, 5}}}, {9, 9}, {4, 5}, ComputerRule::OwnPair},
        {"own pair extends at its end", {{{4, 5}}, {{5, 5}, {6, 5}}}, {9, 9}, {7, 5}, ComputerRule::OwnPair},
    };
    // Every case starts from a fresh board; the copy in before shows that the chosen cell was
    // empty before the move.
    for (const MoveCase &c : cases) {
        GobangBoard board = MakeBoard(c.stones);
        const GobangBoard before = board;
        // A case that draws more values than listed throws inside ComputerMove; the check on drawn
        // after the move catches one that draws fewer.
        ScriptedRandom random(c.draws);
        const std::optional<ComputerChoice> choice = ComputerMove(board, random.source());
        ASSERT_TRUE(choice) << c.name;
        EXPECT_EQ(choice->cell, c.move) << c.name << ": got " << choice->cell.x << "," << choice->cell.y;
        EXPECT_EQ(choice->rule, c.rule) << c.name;
        EXPECT_EQ(before.at(c.move.x, c.move.y), EmptyCell) << c.name;
        EXPECT_EQ(board.at(c.move.x, c.move.y), ComputerStone) << c.name;
        // With the cell check above, one empty cell fewer means no other cell was overwritten.
        EXPECT_EQ(board.CountOf(EmptyCell), before.CountOf(EmptyCell) - 1) << c.name;
        EXPECT_EQ(*random.drawn, c.draws.size()) << c.name;
    }
}

// Columns and rows 5 to 14 are filled with NoFiveFill, so no candidate can be drawn there.
// DefaultCandidate then scans for the first empty cell without drawing. The user stones at (0, 0)
// and (0, 1) push the answer to (0, 2), so the scan runs down column 0 before moving to column 1.
TEST(ComputerMove, DefaultCandidateWithTheCentreFullTakesTheFirstEmptyCellWithoutDrawing)
{
    GobangBoard board;
    for (int x = 5; x <= 14; ++x)
        for (int y = 5; y <= 14; ++y)
            board.set(x, y, NoFiveFill(x, y));
    ScriptedRandom noDraws({});
    EXPECT_EQ(DefaultCandidate(board, noDraws.source()), BoardCell(0, 0));
    board.set(0, 0, UserStone);
    board.set(0, 1, UserStone);
    EXPECT_EQ(DefaultCandidate(board, noDraws.source()), BoardCell(0, 2));
}

// NoFiveFill leaves no five anywhere, so a full board gives ComputerMove no cell, and FBoard must
// come back unchanged. A board with a single hole gives exactly one legal move.
TEST(ComputerMove, CrowdedAndFullBoards)
{
    GobangBoard board;
    for (int x = 0; x < GobangBoard::Size; ++x)
        for (int y = 0; y < GobangBoard::Size; ++y)
            board.set(x, y, NoFiveFill(x, y));
    ScriptedRandom noDraws({});

    // A full board: nothing placed, nothing drawn.
    const GobangBoard full = board;
    EXPECT_FALSE(ComputerMove(board, noDraws.source()));
    EXPECT_EQ(board.FBoard, full.FBoard);

    // One empty cell outside the central block: it is the move, whatever rule names it.
    for (BoardCell hole : {BoardCell{0, 0}, BoardCell{19, 19}, BoardCell{3, 17}}) {
        // Restoring from the full copy each time keeps exactly one hole on the board.
        board = full;
        board.set(hole.x, hole.y, EmptyCell);
        const std::optional<ComputerChoice> choice = ComputerMove(board, noDraws.source());
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->cell, hole);
        EXPECT_FALSE(board.HasEmptyCell());
    }
}

TEST(ComputerRunLists, RunsAndTheirCap)
{
    ComputerRunLists lists;
    // A user three gives one entry; a computer four and five give two and three three-entries.
    BuildRunLists(MakeBoard({Line(2, 15, 1, 3), {}}), lists);
    EXPECT_EQ(lists.UserThreeList.size(), 1);
    EXPECT_EQ(lists.PairList.size(), 0);

    // A computer four along direction 1 holds three adjacent pairs and two threes. The next build
    // shows 4 pairs rather than 3 + 4, so each BuildRunLists call starts from empty lists.
    BuildRunLists(MakeBoard({{}, Line(2, 2, 1, 4)}), lists);
    EXPECT_EQ(lists.PairList.size(), 3);
    EXPECT_EQ(lists.ThreeList.size(), 2);
    BuildRunLists(MakeBoard({{}, Line(2, 2, 3, 5)}), lists);
    EXPECT_EQ(lists.ThreeList.size(), 3);
    ASSERT_EQ(lists.PairList.size(), 4);
    // The first pair of the five along direction 3 is entered at its first stone (2, 2).
    EXPECT_EQ(lists.PairList[0].X, 2);
    EXPECT_EQ(lists.PairList[0].Y, 2);
    EXPECT_EQ(lists.PairList[0].Dir, 3);

    // A rising run is entered from its upper stone.
    BuildRunLists(MakeBoard({{}, Line(9, 3, 4, 3)}), lists);
    // Line gives the cells (9, 3), (8, 4) and (7, 5); the single entry is (9, 3), the cell with
    // the smallest y.
    ASSERT_EQ(lists.ThreeList.size(), 1);
    EXPECT_EQ(lists.ThreeList[0].X, 9);
    EXPECT_EQ(lists.ThreeList[0].Y, 3);
    EXPECT_EQ(lists.ThreeList[0].Dir, 4);

    // Only kinds 2 and 3 are entered.
    lists.Clear();
    lists.AddComputerRun(1, {1, 1}, 1);
    lists.AddComputerRun(4, {1, 1}, 1);
    lists.AddUserThree(2, {1, 1}, 1);
    EXPECT_EQ(lists.PairList.size() + lists.ThreeList.size() + lists.UserThreeList.size(), 0);

    // A board of computer stones has 1482 pairs and 1368 threes: the lists keep 1001 each.
    GobangBoard crowded;
    for (auto &column : crowded.FBoard)
        column.fill(ComputerStone);
    // Filling every cell exceeds the 1001-entry cap for both computer lists, so each list stops at
    // StoneRunList::Capacity.
    BuildRunLists(crowded, lists);
    EXPECT_EQ(lists.PairList.size(), StoneRunList::Capacity);
    EXPECT_EQ(lists.ThreeList.size(), StoneRunList::Capacity);
    for (auto &column : crowded.FBoard)
        column.fill(UserStone);
    // With only user stones the user-three list reaches the cap, and the computer pair list is
    // rebuilt empty.
    BuildRunLists(crowded, lists);
    EXPECT_EQ(lists.UserThreeList.size(), StoneRunList::Capacity);
    EXPECT_EQ(lists.PairList.size(), 0);
}

} // namespace
