#include "playlist/strip_job_threads.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <utility>
#include <vector>

#include "app/core/app_state.h"
#include "app/core/thread_names.h"

namespace {

// The strip jobs' threads, kept so that they are joined rather than left to
// run into the process's end.
struct JobThreads {
  struct Kept {
    std::thread thread;
    bool ended = false;
  };
  std::mutex mut;
  std::condition_variable ended;
  std::list<Kept> kept;  // stable places: each thread marks its own
  int32_t running = 0;

  // Under `mut`: the threads whose bodies have ended, to join outside it.
  std::vector<std::thread> TakeEnded() {
    std::vector<std::thread> out;
    for (auto it = kept.begin(); it != kept.end();) {
      if (it->ended) {
        out.push_back(std::move(it->thread));
        it = kept.erase(it);
      } else {
        ++it;
      }
    }
    return out;
  }

  // Built at the first job, so this runs at the process's end before the
  // globals the jobs read are destroyed (a full close ends without it). The
  // jobs stop at their next look at the running flag.
  ~JobThreads() {
    g_application_running.store(false);
    std::vector<std::thread> all;
    {
      std::lock_guard<std::mutex> lk(mut);
      for (Kept& k : kept) all.push_back(std::move(k.thread));
    }
    for (std::thread& t : all)
      if (t.joinable()) t.join();
  }
};

JobThreads& Threads() {
  static JobThreads threads;
  return threads;
}

void JoinAll(std::vector<std::thread>& threads) {
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
}

}  // namespace

namespace stripdetail {

void StartJobThread(const char* name, std::function<void()> body) {
  JobThreads& t = Threads();
  std::vector<std::thread> ended;
  {
    std::lock_guard<std::mutex> lk(t.mut);
    ended = t.TakeEnded();
    auto place = t.kept.emplace(t.kept.end());
    try {
      // The new thread marks its place under the same lock, so not before
      // the place holds it.
      place->thread = ThreadNames::StartNamedThread(name, [body = std::move(body), place] {
        body();
        JobThreads& th = Threads();
        std::lock_guard<std::mutex> g(th.mut);
        place->ended = true;
        --th.running;
        th.ended.notify_all();
      });
    } catch (...) {
      t.kept.erase(place);
      JoinAll(ended);
      throw;
    }
    ++t.running;
  }
  JoinAll(ended);
}

}  // namespace stripdetail

int32_t JoinStripJobs(std::chrono::milliseconds max_wait) {
  JobThreads& t = Threads();
  std::vector<std::thread> ended;
  int32_t left = 0;
  {
    std::unique_lock<std::mutex> lk(t.mut);
    t.ended.wait_for(lk, max_wait, [&t] { return t.running == 0; });
    ended = t.TakeEnded();
    left = t.running;
  }
  JoinAll(ended);
  return left;
}
