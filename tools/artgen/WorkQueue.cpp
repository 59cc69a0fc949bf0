/*
 * Spreads indices over threads through a shared atomic counter, so each index is taken once.
 */
#include "WorkQueue.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace artgen {

WorkQueue::WorkQueue(unsigned threads) : threads_(std::max(1u, threads)) {}

void WorkQueue::run(size_t count, const std::function<void(size_t)>& job) const {
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i = next++; i < count; i = next++)
            job(i);
    };
    std::vector<std::thread> pool;
    // The calling thread works too: 4 threads and 3 jobs start 2 extra, and no jobs start none.
    const unsigned extra = unsigned(std::min<size_t>(threads_, count)) - (count > 0 ? 1 : 0);
    for (unsigned t = 0; t < extra; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
}

} // namespace artgen
