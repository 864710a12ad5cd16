#include "engine/assets/AssetWorker.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/runtime/FrameLoop.h"

namespace engine {

namespace {

class Pool {
 public:
  Pool() {
    // The queue the jobs post to must outlive the pool.
    (void)MainThreadQueue::IsMainThread();
    unsigned n = std::thread::hardware_concurrency();
    n = n < 2 ? 2 : (n > 4 ? 4 : n);
    for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { Loop(); });
  }
  ~Pool() {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  // A worker drains the queue before it sleeps, so a burst of jobs wakes one worker at its
  // start and one more per 16 queued: waking a thread per job costs more than the job.
  void Push(std::function<void()> job) {
    bool wake;
    {
      std::lock_guard lock(m_);
      jobs_.push_back(std::move(job));
      ++pending_;
      wake = idle_ > 0 && (jobs_.size() == 1 || jobs_.size() % 16 == 0);
    }
    if (wake) cv_.notify_one();
  }
  void WaitIdle() {
    std::unique_lock lock(m_);
    drained_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  void Loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(m_);
        ++idle_;
        cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
      std::lock_guard lock(m_);
      if (--pending_ == 0) drained_.notify_all();
    }
  }
  std::mutex m_;
  std::condition_variable cv_, drained_;
  std::deque<std::function<void()>> jobs_;
  size_t pending_ = 0;
  size_t idle_ = 0;  // workers waiting for jobs
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

Pool& ThePool() {
  static Pool p;
  return p;
}

std::atomic<bool> gInline{false};

}  // namespace

void AssetWorker::Run(std::function<void()> work) {
  if (gInline) {
    work();
    return;
  }
  ThePool().Push(std::move(work));
}

void AssetWorker::SetInline(bool on) { gInline = on; }
void AssetWorker::WaitIdle() {
  if (!gInline) ThePool().WaitIdle();
}

}  // namespace engine
