// A fixed set of threads that run the handlers that may block (store writes waiting for
// their commit, file reads), so the network threads never wait on them.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lb {

class WorkerPool {
  public:
    explicit WorkerPool(int threads);
    ~WorkerPool(); // runs what is queued, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> job);
    // Queues the job unless `limit` jobs are waiting already; false then.
    bool tryPost(std::function<void()> job, size_t limit);

  private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace lb
