// Terrain rebuild: the time of one rebuild of the visible hill mesh and ground body, and
// the heap allocations it makes. Goal: nothing but the new ground body and its fixtures,
// which Box2D takes from its own block allocator.
//
// Between two rebuilds the broad-phase takes in the new ground as the race's next physics
// step would (Box2D's pair search over the moved proxies), timed on its own: without it
// the proxies of every rebuild pile up in Box2D's move buffer, which no race ever lets
// happen, and each rebuild would pay for all the earlier ones.
//
// Two allocation counts: `operator new` (replaced in this binary) sees the game's and the
// engine's C++ allocations; `malloc` (interposed here, forwarding to glibc) sees every
// heap block, Box2D's block-allocator chunks and tree growth included.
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
std::atomic<long> gMallocs{0};
} // namespace

// glibc's own entry points, which the interposed malloc family forwards to.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
    ++gMallocs;
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    ++gMallocs;
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    ++gMallocs;
    return __libc_realloc(p, size);
}
void free(void* p) {
    __libc_free(p);
}
}

// The replacements pair malloc with free on purpose; GCC cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    ++gAllocations;
    gBytes += static_cast<long>(size);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {
// What the next b2World::Step does first after fixtures were created.
void findNewContacts(b2World* world) {
    const_cast<b2ContactManager&>(world->GetContactManager()).FindNewContacts();
}

double seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}
} // namespace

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
        b2World* world = race->getWorld();
        findNewContacts(world);
        const float start = race->getTerrain().offsetX;
        const float step = static_cast<float>(width) / 4; // about one key point
        float x = start;
        long allocations = 0, bytes = 0, mallocs = 0;
        double rebuildSeconds = 0, pairSeconds = 0, edges = 0;
        const int before = race->getTerrain().rebuildCount;
        for (auto _ : state) {
            x += step;
            if (x > race->getTerrain().hillKeyPoints[GameScene::kMaxHillKeyPoints - 1].x - 2 * width)
                x = start;
            const int count = race->getTerrain().rebuildCount;
            const long a0 = gAllocations.load(), b0 = gBytes.load(), m0 = gMallocs.load();
            const auto t0 = std::chrono::steady_clock::now();
            race->setOffsetX(x);
            const auto t1 = std::chrono::steady_clock::now();
            findNewContacts(world);
            const auto t2 = std::chrono::steady_clock::now();
            allocations += gAllocations.load() - a0;
            bytes += gBytes.load() - b0;
            mallocs += gMallocs.load() - m0;
            if (race->getTerrain().rebuildCount != count) {
                rebuildSeconds += seconds(t0, t1);
                pairSeconds += seconds(t1, t2);
                edges += race->getTerrain().surfaceVertexCount - 1;
            }
        }
        const double rebuilds = race->getTerrain().rebuildCount - before;
        state.counters["rebuilds"] = rebuilds;
        state.counters["allocs/rebuild"] = rebuilds > 0 ? allocations / rebuilds : 0;
        state.counters["bytes/rebuild"] = rebuilds > 0 ? bytes / rebuilds : 0;
        state.counters["mallocs/rebuild"] = rebuilds > 0 ? mallocs / rebuilds : 0;
        state.counters["us/rebuild"] = rebuilds > 0 ? 1e6 * rebuildSeconds / rebuilds : 0;
        state.counters["pairs us/rebuild"] = rebuilds > 0 ? 1e6 * pairSeconds / rebuilds : 0;
        state.counters["edges/rebuild"] = rebuilds > 0 ? edges / rebuilds : 0;
    }
    std::filesystem::remove_all(dataDir);
}
BENCHMARK(TerrainRebuild)
    ->Args({320, 240})
    ->Args({480, 320})
    ->Args({800, 480})
    ->Args({1024, 768})
    ->Args({1280, 768})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
