// One service call on loopback through HttpClient (GUI thread, event-dispatching wait)
// against a bare curl easy transfer of the same URL; BM_WaitCost reports the median
// of the per-pair time ratios.
#include "platform/HttpClient.h"

#include <QApplication>
#include <QtGlobal>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Set once in main before the benchmarks run; every transfer of both kinds reads it, so both
// clients fetch the same loopback URL.
std::string g_url;

// Curl's write callback appends blanks rather than the bytes, so the body only shows that data
// arrived; returning the full count tells curl the chunk was taken.
size_t discard(char *, size_t size, size_t count, void *body)
{
    static_cast<std::string *>(body)->append(size * count, ' ');
    return size * count;
}

void bareTransfer()
{
    std::string body;
    CURL *easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, g_url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    // An empty proxy string makes curl ignore any proxy named in the environment, so the request
    // stays on loopback.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    // Aborting on failure or an empty body keeps a broken transfer from being timed as a fast one.
    if (curl_easy_perform(easy) != CURLE_OK || body.empty())
        std::abort();
    curl_easy_cleanup(easy);
}

void clientTransfer()
{
    HttpRequest request;
    request.url = QString::fromStdString(g_url);
    if (HttpClient(request).get().body.isEmpty())
        std::abort();
}

void BM_HttpClient(benchmark::State &state)
{
    for (auto _ : state)
        clientTransfer();
}
BENCHMARK(BM_HttpClient)->Unit(benchmark::kMicrosecond);

void BM_BareCurl(benchmark::State &state)
{
    for (auto _ : state)
        bareTransfer();
}
BENCHMARK(BM_BareCurl)->Unit(benchmark::kMicrosecond);

void BM_WaitCost(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        bareTransfer();
        const auto t1 = Clock::now();
        clientTransfer();
        const auto t2 = Clock::now();
        // Each pair runs back to back, so slow drift cancels out; for example, 300 µs for the
        // client against 200 µs bare gives 1.5.
        ratios.push_back(std::chrono::duration<double>(t2 - t1).count()
                         / std::chrono::duration<double>(t1 - t0).count());
    }
    // After nth_element, the middle index holds the value a full sort would put there; with 2000
    // ratios that is the 1001st smallest.
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["median_ratio"] = ratios[ratios.size() / 2];
}
BENCHMARK(BM_WaitCost)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace

int main(int argc, char **argv)
{
    // Falls back to offscreen so the benchmark runs without a display, unless a platform is
    // already chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    httplib::Server server;
    server.Get("/port/GetAdTextList", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(R"({"code":"200","data":[{"AdText":"广告","Url":"http://x/"}]})",
                             "text/plain; charset=utf-8");
    });
    // The server picks a free loopback port and returns it; it serves from its own thread while
    // the benchmarks run here.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    g_url = "http://127.0.0.1:" + std::to_string(port) + "/port/GetAdTextList?ModelTypeId=1";

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stopping makes listen_after_bind return, so the join can finish.
    server.stop();
    serving.join();
    return 0;
}
