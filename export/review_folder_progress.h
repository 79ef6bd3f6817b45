// A review folder made where no reader looks (its ".part" folder, marked by
// ".vestrel-review-part") and published by rename, with the record of what
// was meant, written, failed and published that its writers share.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "export/review_folder_record.h"

inline constexpr const char* kReviewDirStagingMark = ".vestrel-review-part";

struct ReviewExportMissing {
  std::uint64_t row = 0;
  std::string shot;
  std::int32_t frame = 0;
  std::int32_t display_frame = 0;
  std::string image;
  std::string reason;
};

struct ReviewExportReport {
  bool complete = false;
  bool published = false;
  std::vector<std::string> written;
  std::vector<ReviewExportMissing> missing;
};

struct ReviewExportProgress {
  static constexpr std::int32_t kPending = 0;
  static constexpr std::int32_t kWritten = 1;
  static constexpr std::int32_t kFailed = 2;

  explicit ReviewExportProgress(const std::string& target_folder);

  std::string target;  // trailing separators removed
  std::string part;    // target + ".part"

  std::mutex mutex;
  std::condition_variable cv;
  std::vector<ReviewExportFrame> pictures;
  std::vector<std::int32_t> states;
  std::vector<std::string> reasons;
  std::vector<std::string> written;
  std::vector<std::string> not_written;
  std::vector<std::string> published;
  std::int32_t writes_in_progress = 0;
  bool prepared = false;
  bool closed = false;
  bool publish_finished = false;
  bool publish_ok = false;
  bool done = false;

  // Sets the pictures, all pending, a repeated image name failed "same name".
  void SetPictures(std::vector<ReviewExportFrame> list);
  bool Prepare();
  void Publish();
  bool WaitDone(double seconds);
  // Waits until publication finished or the time passed; publish finished.
  bool WaitPublished(double seconds);
  void MarkDone();
  ReviewExportReport Report();

  // A top-level file (not a picture) written into the part folder when it is
  // admitted; its name goes to the written or the not-written list.
  bool WriteFile(const std::string& name, const std::string& bytes);
  // Copies `source` in as `name`, admitted and recorded as WriteFile.
  bool CopyFile(const std::string& source, const std::string& name);

  static void RemoveQuietly(const std::string& path);

 private:
  // Admits the write, runs it on the file's path in the part folder and
  // records its name; a failed file is removed.
  bool AdmittedWrite(const std::string& name, const std::function<bool(const std::string&)>& write);
};

// Folder entries' names in ascending byte order; what was gathered on error.
std::vector<std::string> ReviewDirEntries(const std::string& folder);
// Stable: every other name, then "export.html", then "export.json".
void ReviewDirPublishOrder(std::vector<std::string>& names);

using ReviewDirRename = std::function<void(const std::string& from, const std::string& to, std::error_code& ec)>;
// The move itself: whole folder by rename when the target is missing, else
// file by file, 20 tries 50 ms apart each, "export.json" last.
bool PublishReviewDir(const std::string& part, const std::string& target, std::vector<std::string>& list,
                      const ReviewDirRename& rename, std::chrono::milliseconds pause = std::chrono::milliseconds(50));
bool PublishReviewDir(const std::string& part, const std::string& target, std::vector<std::string>& list);

// A detached "vp-review-pub" that runs `action` when `seconds` pass with the
// record not done.
void AwaitReviewDirExport(std::shared_ptr<ReviewExportProgress> record, double seconds, std::function<void()> action);

// The write of a whole file: opened, every byte written and closed.
bool WriteExportFile(const std::string& path, const std::string& bytes);
bool WriteExportFile(const std::string& path, const void* data, size_t size);
