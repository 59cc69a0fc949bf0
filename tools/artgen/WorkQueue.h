// Runs independent jobs on a few threads. Each job writes only its own result slot, so the
// output does not depend on which thread ran what or when.
#pragma once
#include <functional>

namespace artgen {

class WorkQueue {
  public:
    explicit WorkQueue(unsigned threads);
    // Calls job(i) for i in [0, count) and returns when all are done.
    void run(size_t count, const std::function<void(size_t)>& job) const;

  private:
    unsigned threads_;
};

} // namespace artgen
