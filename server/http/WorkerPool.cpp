/*
 * Jobs pass through one deque under one mutex: post and tryPost append and wake a thread, and loop
 * takes from the front and runs the job with the mutex released. The destructor sets the stop
 * flag, and a thread exits only once it finds the deque empty.
 */
#include "WorkerPool.h"

namespace lb {

WorkerPool::WorkerPool(int threads) {
    if (threads < 1)
        threads = 1;
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void WorkerPool::post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

bool WorkerPool::tryPost(std::function<void()> job, size_t limit) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Compared under the same lock as the push, so concurrent tryPost calls cannot overshoot
        // the limit together.
        if (jobs_.size() >= limit)
            return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void WorkerPool::loop() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

} // namespace lb
