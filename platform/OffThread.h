#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <utility>

// Runs long but bounded work (unpacking an archive, writing and hashing a download) on a
// thread of its own and returns once it has ended. Meanwhile the calling thread keeps
// dispatching its events, as a service call's wait does, so the window stays responsive;
// the work itself must touch no widget. Whatever it throws is thrown again here.
void RunOffThread(const std::function<void()> &work);

template <class Result>
Result RunOffThread(const std::function<Result()> &work)
{
    std::optional<Result> result;
    RunOffThread(std::function<void()>([&] { result.emplace(work()); }));
    return std::move(*result);
}
