// The background writer: one worker thread, a queue coalesced per file, results reported on the
// caller's thread.
#include "engine/platform/background_writer.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/file_io.h"

namespace engine {

namespace {

struct Job {
  std::filesystem::path target;
  std::string bytes;
  std::vector<BackgroundWriter::Done> done;
};

struct Finished {
  std::filesystem::path target;
  bool ok = false;
  std::string error;
  std::string warning;
  std::vector<BackgroundWriter::Done> done;
};

class Worker {
 public:
  explicit Worker(pid_t owner) : owner_(owner) {}

  pid_t owner() const { return owner_; }

  void Write(std::filesystem::path target, std::string bytes, BackgroundWriter::Done done) {
    std::lock_guard lock(mutex_);
    Job* same = nullptr;
    for (Job& job : queue_)
      if (job.target == target) same = &job;
    if (same) {
      same->bytes = std::move(bytes);
    } else {
      queue_.push_back(Job{std::move(target), std::move(bytes), {}});
      same = &queue_.back();
    }
    if (done) same->done.push_back(std::move(done));
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    work_.notify_one();
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
  }

  void Poll() {
    if (!hasFinished_.load(std::memory_order_acquire) || owner_ != ::getpid()) return;
    std::vector<Finished> done;
    {
      std::lock_guard lock(mutex_);
      done.swap(finished_);
      hasFinished_.store(false, std::memory_order_release);
    }
    for (Finished& f : done) {
      if (!f.warning.empty()) Log::Warning(f.warning);
      if (f.done.empty() && !f.ok) Log::Error("Cannot write " + f.target.string() + ": " + f.error);
      for (auto& call : f.done) call(f.ok, f.error);
    }
  }

  bool Idle() {
    std::lock_guard lock(mutex_);
    return queue_.empty() && !busy_ && finished_.empty();
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      work_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping with nothing left
      Job job = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      Finished f;
      f.ok = WriteFileAtomicReporting(job.target, job.bytes, &f.error, &f.warning);
      f.target = std::move(job.target);
      f.done = std::move(job.done);
      lock.lock();
      finished_.push_back(std::move(f));
      hasFinished_.store(true, std::memory_order_release);
      busy_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  const pid_t owner_;
  std::mutex mutex_;
  std::condition_variable work_, idle_;
  std::deque<Job> queue_;
  std::vector<Finished> finished_;
  std::atomic<bool> hasFinished_{false};
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

std::atomic<Worker*> g_worker{nullptr};
std::mutex g_make;
// Set once the exit's flush ran: a write made later (a static's destructor) is done at once,
// since no one would wait for the worker any more.
std::atomic<bool> g_exiting{false};

void FlushAtExit();

// The worker of this process. A child made by fork has none of its parent's threads: it gets a
// worker of its own, and the parent's copy (its lock perhaps held at the fork) is never touched.
Worker& Current() {
  const pid_t pid = ::getpid();
  Worker* w = g_worker.load(std::memory_order_acquire);
  if (w && w->owner() == pid) return *w;
  std::lock_guard lock(g_make);
  w = g_worker.load(std::memory_order_acquire);
  if (!w || w->owner() != pid) {
    const bool first = !w;
    w = new Worker(pid);  // lives as long as the process: writes may be queued until exit
    g_worker.store(w, std::memory_order_release);
    if (first) std::atexit(FlushAtExit);
  }
  return *w;
}

// Every way out through exit() (the end of main too) first lands what was queued.
void FlushAtExit() {
  Worker* w = g_worker.load(std::memory_order_acquire);
  if (!w || w->owner() != ::getpid()) return;
  g_exiting.store(true);
  w->Wait();
  w->Poll();
  w->Stop();
}

}  // namespace

void BackgroundWriter::Write(std::filesystem::path target, std::string bytes, Done done) {
  if (g_exiting.load()) {
    Flush();
    std::string error;
    const bool ok = WriteFileAtomic(target, bytes, &error);
    if (done) done(ok, error);
    else if (!ok) Log::Error("Cannot write " + target.string() + ": " + error);
    return;
  }
  Current().Write(std::move(target), std::move(bytes), std::move(done));
}

void BackgroundWriter::Flush() {
  Worker* w = g_worker.load(std::memory_order_acquire);
  if (!w || w->owner() != ::getpid()) return;
  w->Wait();
  w->Poll();
}

void BackgroundWriter::Poll() {
  Worker* w = g_worker.load(std::memory_order_relaxed);
  if (w) w->Poll();
}

bool BackgroundWriter::Idle() {
  Worker* w = g_worker.load(std::memory_order_acquire);
  return !w || w->owner() != ::getpid() || w->Idle();
}

bool WriteFileAtomicInOrder(const std::filesystem::path& target, std::string_view bytes, std::string* error) {
  BackgroundWriter::Flush();
  return WriteFileAtomic(target, bytes, error);
}

}  // namespace engine
