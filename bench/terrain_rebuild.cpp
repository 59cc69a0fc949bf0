// Terrain rebuild: the time of one rebuild of the visible hill mesh and ground body, and
// the heap allocations it makes, counted by replacing the global operator new in this
// binary and reading the count between two markers. Goal: nothing but the new ground
// body and its fixtures (Box2D takes those from its own block allocator).
#include <benchmark/benchmark.h>
#include <engine/Engine.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "HeadlessSession.h"
#include "race/GameScene.h"

namespace {
std::atomic<long> gAllocations{0};
std::atomic<long> gBytes{0};
} // namespace

// The replacements pair malloc with free on purpose; GCC cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    ++gAllocations;
    gBytes += static_cast<long>(size);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

static void TerrainRebuild(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    engine::setLogSink(nullptr);
    char dirTemplate[] = "/tmp/morvasso-bench-XXXXXX";
    const std::string dataDir = mkdtemp(dirTemplate);
    {
        HeadlessSession::Options so;
        so.width = width;
        so.height = height;
        so.dataDir = dataDir;
        HeadlessSession session(so);
        session.launch();
        GameScene* race = session.startRace(kGameModeJuice);
        const float start = race->offsetX;
        const float step = static_cast<float>(width) / 4;  // about one key point
        float x = start;
        long allocations = 0, bytes = 0;
        double rebuildSeconds = 0;
        const int before = race->rebuildCount;
        for (auto _ : state) {
            x += step;
            if (x > race->hillKeyPoints[GameScene::kMaxHillKeyPoints - 1].x - 2 * width) x = start;
            const int count = race->rebuildCount;
            const long a0 = gAllocations.load(), b0 = gBytes.load();
            const auto t0 = std::chrono::steady_clock::now();
            race->setOffsetX(x);
            const auto t1 = std::chrono::steady_clock::now();
            allocations += gAllocations.load() - a0;
            bytes += gBytes.load() - b0;
            if (race->rebuildCount != count) rebuildSeconds += std::chrono::duration<double>(t1 - t0).count();
        }
        const double rebuilds = race->rebuildCount - before;
        state.counters["rebuilds"] = rebuilds;
        state.counters["allocs/rebuild"] = rebuilds > 0 ? allocations / rebuilds : 0;
        state.counters["bytes/rebuild"] = rebuilds > 0 ? bytes / rebuilds : 0;
        state.counters["us/rebuild"] = rebuilds > 0 ? 1e6 * rebuildSeconds / rebuilds : 0;
    }
    std::filesystem::remove_all(dataDir);
}
BENCHMARK(TerrainRebuild)->Args({320, 240})->Args({480, 320})->Args({800, 480})->Args({1024, 768})
    ->Args({1280, 768})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
