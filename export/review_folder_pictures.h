// The review folder's frame pictures: each drawn frame decoded from the
// row's media, graded like the row, its drawings burnt in, written as a
// JPEG. Rows are the unit of parallel work ("vp-notes-pic-N").
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "export/review_folder_progress.h"
#include "playlist/playlist_item.h"

// Calls row(p) once for every p in 0..count-1 on min(count, max_workers)
// workers: the caller and extra threads from start(j, body), j from 1. A
// thread that cannot start leaves its share to the others. Returns the
// positions whose row function threw, ascending.
template <class RowFn, class StartFn>
std::vector<std::uint64_t> RunRowsInParallel(std::uint64_t count, std::uint64_t max_workers, RowFn&& row,
                                             StartFn&& start) {
  const std::uint64_t workers = std::min(count, max_workers);
  std::atomic<std::uint64_t> next{0};
  std::mutex failed_mutex;
  std::vector<std::uint64_t> failed;
  auto body = [&] {
    for (;;) {
      const std::uint64_t p = next.fetch_add(1);
      if (p >= count) return;
      try {
        row(p);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failed_mutex);
        failed.push_back(p);
      }
    }
  };
  std::vector<std::thread> extra;
  for (std::uint64_t j = 1; j < workers; ++j) {
    try {
      extra.push_back(start(static_cast<int>(j), body));
    } catch (...) {
      break;
    }
  }
  body();
  for (std::thread& t : extra)
    if (t.joinable()) t.join();
  std::sort(failed.begin(), failed.end());
  return failed;
}

// VESTREL_TEST_REVIEW_EXPORT_WORKERS as a whole base-10 number 1..8, else 0.
std::int32_t ReviewExportWorkersFromText(const char* text);
// The same read once per process.
std::int32_t ReviewExportWorkersForTests();

struct ReviewWorkerFacts {
  std::uint64_t rows_with_pictures = 0;
  bool at_close = false;
  std::int32_t forced = 0;  // 1..8 forces, anything else does not
  std::uint64_t processor_threads = 0;
  std::uint64_t available_memory = 0;  // 0 when unknown
};
std::uint64_t ReviewExportWorkerCount(const ReviewWorkerFacts& facts);

// Rows that have pictures and each row's first index in the flat list.
struct ReviewExportRows {
  std::vector<std::uint64_t> rows;
  std::vector<std::uint64_t> first;
};
ReviewExportRows ReviewExportRowsOf(const std::vector<std::vector<ReviewExportFrame>>& frames);

// Memory for rows in flight; a budget of 0 lets everything through.
struct ReviewPictureGate {
  std::uint64_t budget = 0;
  std::uint64_t in_use = 0;
  std::mutex mutex;
  std::condition_variable cv;
  void Enter(std::uint64_t cost);
  void Leave(std::uint64_t cost);
};

// max(1 GiB, w * h * 40) with each side capped at 65,536.
std::uint64_t ReviewPictureCost(std::int64_t w, std::int64_t h);

struct ReviewPictureContext {
  const ReviewExportRows* rows = nullptr;
  std::shared_ptr<ReviewExportProgress> progress;  // or none
  const std::vector<PlaylistItem>* items = nullptr;
  ReviewPictureGate* gate = nullptr;
  const std::vector<std::vector<ReviewExportFrame>>* frames = nullptr;
  std::string folder;  // without a progress record
  // Per row, one (width, height) per picture.
  std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>>* sizes = nullptr;
  // Pictures that could not be made or written without a record.
  std::atomic<std::int32_t>* failures = nullptr;
};

// Makes every picture of rows[position]; throws only on unexpected failures.
void MakeRowPictures(ReviewPictureContext& context, std::uint64_t position);
