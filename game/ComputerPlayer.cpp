/*
 * Chooses and places the computer's stone. ComputerMove first works out a fallback cell: a random
 * empty cell of the central block, then moved next to a computer stone. It then builds lists of
 * pairs and threes and notes whether a five is already on the board. After that it tries fixed
 * rules in order (win, block, broken lines, threes, pairs) and places the stone on the first cell
 * a rule yields. Every scan visits x outer and y inner, so ties go to the first cell in that
 * order.
 */
#include "game/ComputerPlayer.h"

#include <chrono>
#include <random>

namespace {

// Gives nullopt only on a full board.
std::optional<BoardCell> FirstEmpty(const GobangBoard &board)
{
    for (int x = 0; x < GobangBoard::Size; ++x)
        for (int y = 0; y < GobangBoard::Size; ++y)
            if (board.at(x, y) == EmptyCell)
                return BoardCell{x, y};
    return std::nullopt;
}

// An off-board cell compares false and is never read, so callers can probe neighbours at the edges
// without their own bounds checks.
bool CellIs(const GobangBoard &board, int x, int y, std::uint8_t value)
{
    return GobangBoard::OnBoard(x, y) && board.at(x, y) == value;
}

// The candidate steps next to each computer stone in turn, by a neighbour that the candidate
// itself picks.
BoardCell MoveNextToOwnStones(const GobangBoard &board, BoardCell candidate)
{
    // Five steps, paired with Dy: (1,0), (1,1), (0,1), (-1,0), (0,-1).
    static constexpr std::array<int, 5> Dx{1, 1, 0, -1, 0};
    static constexpr std::array<int, 5> Dy{0, 1, 1, 0, -1};
    for (int x = 0; x < GobangBoard::Size; ++x) {
        for (int y = 0; y < GobangBoard::Size; ++y) {
            if (board.at(x, y) != ComputerStone)
                continue;
            // Candidate coordinates are never negative, so r is 0..4. For example, candidate (7,
            // 9) gives 16 % 5 = 1, the step (1, 1). A move changes the candidate, so later stones
            // may step another way.
            const auto r = static_cast<std::size_t>((candidate.x + candidate.y) % 5);
            const int nx = x + Dx[r];
            const int ny = y + Dy[r];
            // Each later computer stone with an empty neighbour overrides the earlier ones. With
            // no computer stone, the candidate comes back unchanged.
            if (CellIs(board, nx, ny, EmptyCell))
                candidate = {nx, ny};
        }
    }
    return candidate;
}

// The first empty cell where a stone of `side` makes a five. A five already on the board makes
// every trial succeed, as placing the stone and searching the whole board would.
std::optional<BoardCell> FiveAt(const GobangBoard &board, std::uint8_t side, bool fiveOnBoard)
{
    for (int x = 0; x < GobangBoard::Size; ++x)
        for (int y = 0; y < GobangBoard::Size; ++y)
            if (board.at(x, y) == EmptyCell && (fiveOnBoard || board.CompletesFive(x, y, side)))
                return BoardCell{x, y};
    return std::nullopt;
}

// Lines of `side` broken by one empty cell, six cells from cell -1 to cell 4:
// A  . S S . S .  -> cell 2;  B  . S . S S .  -> cell 1.
std::optional<BoardCell> BrokenLineGap(const GobangBoard &board, std::uint8_t side)
{
    // In the patterns, 1 stands for a stone of side and index 0 is cell -1. The patterns are
    // matched from the line's first stone, at cell 0.
    static constexpr std::array<std::array<std::uint8_t, 6>, 2> Patterns{{
        {EmptyCell, 1, 1, EmptyCell, 1, EmptyCell},
        {EmptyCell, 1, EmptyCell, 1, 1, EmptyCell},
    }};
    // Offset of the cell to fill. Pattern A has its gap at index 3, which is cell 2; pattern B has
    // its gap at index 2, which is cell 1.
    static constexpr std::array<int, 2> Gap{2, 1};
    for (int x = 0; x < GobangBoard::Size; ++x) {
        for (int y = 0; y < GobangBoard::Size; ++y) {
            if (board.at(x, y) != side)
                continue;
            for (int dir = 1; dir <= 4; ++dir) {
                const int dx = DirDx[static_cast<std::size_t>(dir)];
                const int dy = DirDy[static_cast<std::size_t>(dir)];
                // The line is straight, so checking its two ends (cells -1 and 4) keeps all six
                // reads on the board.
                if (!GobangBoard::OnBoard(x - dx, y - dy) || !GobangBoard::OnBoard(x + 4 * dx, y + 4 * dy))
                    continue;
                for (std::size_t p = 0; p < Patterns.size(); ++p) {
                    bool match = true;
                    for (int k = -1; k <= 4 && match; ++k) {
                        const std::uint8_t want = Patterns[p][static_cast<std::size_t>(k + 1)] == 1 ? side : EmptyCell;
                        match = board.at(x + k * dx, y + k * dy) == want;
                    }
                    if (match)
                        return BoardCell{x + Gap[p] * dx, y + Gap[p] * dy};
                }
            }
        }
    }
    return std::nullopt;
}

// The k-th cell along the run's direction. k = 0 is the run's first stone, and a negative k lies
// before it.
BoardCell RunCell(const TStoneRun &run, int k)
{
    return {run.X + k * DirDx[run.Dir], run.Y + k * DirDy[run.Dir]};
}

bool EmptyOnBoard(const GobangBoard &board, BoardCell cell)
{
    return CellIs(board, cell.x, cell.y, EmptyCell);
}

std::optional<BoardCell> ExtendOwnThree(const GobangBoard &board, const StoneRunList &threes)
{
    for (const TStoneRun &run : threes) {
        int empty = 0;
        bool onBoard = true;
        // The three fills cells 0..2. The rule looks at the two cells on each side. onBoard stays
        // false once any of them falls off the board.
        for (int k : {-2, -1, 3, 4}) {
            const BoardCell cell = RunCell(run, k);
            onBoard = onBoard && GobangBoard::OnBoard(cell.x, cell.y);
            if (onBoard && board.at(cell.x, cell.y) == EmptyCell)
                ++empty;
        }
        if (!onBoard || empty < 3)
            continue;
        const BoardCell before = RunCell(run, -1);
        // With at least three of the four cells empty, a stone at cell -1 means cells -2, 3 and 4
        // are all empty, so cell 3 is then surely free.
        return board.at(before.x, before.y) == EmptyCell ? before : RunCell(run, 3);
    }
    return std::nullopt;
}

std::optional<BoardCell> CapUserThree(const GobangBoard &board, const StoneRunList &threes)
{
    for (const TStoneRun &run : threes) {
        const BoardCell before = RunCell(run, -1);
        // Only a three open at both ends is capped, always at its start.
        if (EmptyOnBoard(board, before) && EmptyOnBoard(board, RunCell(run, 3)))
            return before;
    }
    return std::nullopt;
}

std::optional<BoardCell> ExtendOwnPair(const GobangBoard &board, const StoneRunList &pairs)
{
    for (const TStoneRun &run : pairs) {
        // Tries the cell before the pair, then the one after it.
        for (int k : {-1, 2}) {
            const BoardCell cell = RunCell(run, k);
            if (EmptyOnBoard(board, cell))
                return cell;
        }
    }
    return std::nullopt;
}

} // namespace

RandomDraw ClockSeededRandom()
{
    // The seed is the clock's tick count cut to 32 bits.
    const auto seed = static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
    return [engine = std::mt19937(seed)](int range) mutable {
        // range must be at least 1 for the distribution to be valid.
        return std::uniform_int_distribution<int>(0, range - 1)(engine);
    };
}

int RandomBelow(const RandomDraw &random, int range)
{
    // A source that strays outside its range must not index off the board.
    const int value = random(range) % range;
    // In C++ a remainder keeps the dividend's sign. For example, -3 % 10 is -3, which becomes 7.
    return value < 0 ? value + range : value;
}

void StoneRunList::Append(int x, int y, std::uint8_t dir)
{
    // A full list drops the entry silently.
    if (m_count == Capacity)
        return;
    m_slots[static_cast<std::size_t>(m_count++)] = {x, y, dir};
}

void ComputerRunLists::Clear()
{
    PairList.Clear();
    ThreeList.Clear();
    UserThreeList.Clear();
}

void ComputerRunLists::AddComputerRun(std::uint8_t kind, BoardCell cell, std::uint8_t dir)
{
    if (kind == 2)
        PairList.Append(cell.x, cell.y, dir);
    else if (kind == 3)
        ThreeList.Append(cell.x, cell.y, dir);
}

void ComputerRunLists::AddUserThree(std::uint8_t kind, BoardCell cell, std::uint8_t dir)
{
    if (kind == 3)
        UserThreeList.Append(cell.x, cell.y, dir);
}

// Runs need not be maximal. A line of four computer stones adds three pairs and two threes, one
// for each stone that starts a pair or a three.
void BuildRunLists(const GobangBoard &board, ComputerRunLists &lists)
{
    lists.Clear();
    for (int x = 0; x < GobangBoard::Size; ++x) {
        for (int y = 0; y < GobangBoard::Size; ++y) {
            const std::uint8_t side = board.at(x, y);
            if (side == EmptyCell)
                continue;
            for (std::uint8_t dir = 1; dir <= 4; ++dir) {
                const int dx = DirDx[dir];
                const int dy = DirDy[dir];
                if (side == ComputerStone) {
                    if (CellIs(board, x + dx, y + dy, ComputerStone)) {
                        lists.AddComputerRun(2, {x, y}, dir);
                        if (CellIs(board, x + 2 * dx, y + 2 * dy, ComputerStone))
                            lists.AddComputerRun(3, {x, y}, dir);
                    }
                } else if (CellIs(board, x + dx, y + dy, UserStone) && CellIs(board, x + 2 * dx, y + 2 * dy, UserStone)) {
                    lists.AddUserThree(3, {x, y}, dir);
                }
            }
        }
    }
}

BoardCell DefaultCandidate(const GobangBoard &board, const RandomDraw &random)
{
    bool centreHasRoom = false;
    // Stops at the first empty cell of the block.
    for (int x = 5; x <= 14 && !centreHasRoom; ++x)
        for (int y = 5; y <= 14 && !centreHasRoom; ++y)
            centreHasRoom = board.at(x, y) == EmptyCell;
    if (!centreHasRoom)
        return FirstEmpty(board).value_or(BoardCell{});
    // Draws again until it lands on an empty cell, which the scan above shows exists.
    for (;;) {
        const int cx = RandomBelow(random, 10) + 5;
        const int cy = RandomBelow(random, 10) + 5;
        if (board.at(cx, cy) == EmptyCell)
            return {cx, cy};
    }
}

std::optional<ComputerChoice> ComputerMove(GobangBoard &board, const RandomDraw &random)
{
    // Returns before any draw, so a full board uses nothing from the source.
    if (!board.HasEmptyCell())
        return std::nullopt;

    // The fallback is worked out first, so every move uses the random source even when an earlier
    // rule decides.
    const BoardCell candidate = MoveNextToOwnStones(board, DefaultCandidate(board, random));
    ComputerRunLists lists;
    BuildRunLists(board, lists);
    // CheckWin runs on a copy, keeping whatever it records off the live board.
    GobangBoard probe = board;
    const bool fiveOnBoard = probe.CheckWin();

    auto choose = [&]() -> ComputerChoice {
        if (auto cell = FiveAt(board, ComputerStone, fiveOnBoard))
            return {*cell, ComputerRule::Win};
        if (auto cell = FiveAt(board, UserStone, fiveOnBoard))
            return {*cell, ComputerRule::Block};
        if (auto cell = BrokenLineGap(board, ComputerStone))
            return {*cell, ComputerRule::OwnBrokenLine};
        if (auto cell = BrokenLineGap(board, UserStone))
            return {*cell, ComputerRule::UserBrokenLine};
        if (auto cell = ExtendOwnThree(board, lists.ThreeList))
            return {*cell, ComputerRule::OwnThree};
        if (auto cell = CapUserThree(board, lists.UserThreeList))
            return {*cell, ComputerRule::UserThree};
        if (auto cell = ExtendOwnPair(board, lists.PairList))
            return {*cell, ComputerRule::OwnPair};
        return {candidate, ComputerRule::Candidate};
    };
    const ComputerChoice choice = choose();
    board.set(choice.cell.x, choice.cell.y, ComputerStone);
    return choice;
}
