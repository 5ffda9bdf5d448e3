// The computer's move on crowded mid-game 20 x 20 boards: stones of both sides at random
// cells, never a five, so every rule up to the last is tried. Run with
// --benchmark_repetitions=10 for the median per move.
#include "game/ComputerPlayer.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

std::vector<GobangBoard> CrowdedBoards(int stones, int count)
{
    std::mt19937 engine(static_cast<unsigned>(stones));
    std::uniform_int_distribution<int> coordinate(0, GobangBoard::Size - 1);
    std::vector<GobangBoard> boards;
    while (static_cast<int>(boards.size()) < count) {
        GobangBoard board;
        int placed = 0;
        for (int tries = 0; placed < stones && tries < 50 * stones; ++tries) {
            const int x = coordinate(engine);
            const int y = coordinate(engine);
            if (board.at(x, y) != EmptyCell)
                continue;
            const auto side = static_cast<std::uint8_t>(placed % 2 == 0 ? UserStone : ComputerStone);
            if (board.CompletesFive(x, y, side))
                continue;
            board.set(x, y, side);
            ++placed;
        }
        if (placed == stones)
            boards.push_back(board);
    }
    return boards;
}

void BM_ComputerMove(benchmark::State &state)
{
    const int stones = static_cast<int>(state.range(0));
    const std::vector<GobangBoard> boards = CrowdedBoards(stones, 64);
    std::mt19937 engine(1);
    const RandomDraw draw = [&engine](int range) { return std::uniform_int_distribution<int>(0, range - 1)(engine); };
    std::size_t next = 0;
    for (auto _ : state) {
        GobangBoard board = boards[next++ % boards.size()];
        benchmark::DoNotOptimize(ComputerMove(board, draw));
        benchmark::ClobberMemory();
    }
    state.counters["stones"] = stones;
    state.counters["cells"] = GobangBoard::Size * GobangBoard::Size;
}

} // namespace

BENCHMARK(BM_ComputerMove)->Arg(60)->Arg(120)->Arg(200)->Arg(300)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
