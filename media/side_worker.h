// One named thread that runs a job while its owner does other work: the
// owner hands the job over, goes on, and waits for it before using its
// results. One job at a time; the thread starts with the first job.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class SideWorker {
 public:
  explicit SideWorker(std::string name);
  ~SideWorker();
  SideWorker(const SideWorker&) = delete;
  SideWorker& operator=(const SideWorker&) = delete;

  // Starts `job` on the worker; false (and nothing runs) when the thread
  // cannot be started, so the owner runs the job itself.
  bool Start(std::function<void()> job);
  // Returns once the job started last has finished.
  void Wait();

 private:
  void Loop();
  std::string name_;
  std::mutex m_;
  std::condition_variable cv_;
  std::function<void()> job_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};
