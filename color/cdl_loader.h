// CDL files read and parsed on a "vp-cdl" worker that exists while there is
// work; the UI thread takes the finished loads once per frame.
#pragma once

#include "color/cdl_file.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace CdlLogic {

struct AskedRows {
  std::vector<int32_t> rows;
  std::vector<std::string> paths;
};

}  // namespace CdlLogic

struct CdlLoadRequest {
  uint64_t tag = 0;
  std::string path;
  std::string want_id;
  std::vector<int32_t> rows;
  std::vector<std::string> row_paths;
  bool from_automation = false;
  bool on_given = false;
  bool on = true;
};

struct CdlLoadResult {
  CdlLoadRequest request;
  bool ok = false;
  std::string error;
  std::string file_name;
  CdlLogic::CdlFile file;
};

class CdlLoader {
 public:
  struct Slot {
    std::mutex mutex;
    std::deque<CdlLoadRequest> queue;
    std::vector<CdlLoadResult> results;
    std::atomic<bool> ready{false};
    bool running = false;
  };
  using Reader = CdlLoadResult (*)(const CdlLoadRequest&);
  using Wake = void (*)();

  CdlLoader(Reader reader, Wake wake) : reader_(reader), wake_(wake) {}
  void Start(CdlLoadRequest request);
  // Queued loads plus the one being read.
  size_t Backlog();
  // All posted results, in order; clears the ready flag.
  std::vector<CdlLoadResult> Take();
  Slot& slot() { return *slot_; }
  void set_reader(Reader r) { reader_ = r; }

 private:
  std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
  Reader reader_;
  Wake wake_;
};

constexpr size_t kCdlBacklogLimit = 16;

CdlLoadResult ReadCdlFile(const CdlLoadRequest& request);

// Wakes the UI loop when a colour worker posts a result; set by the main loop
// (the render loop's redraw request), none until then.
// Atomic: the workers read it while the wiring may still be installing it.
extern std::atomic<void (*)()> g_color_worker_wake;

extern CdlLoader g_cdl_loader;
extern uint64_t g_cdl_load_tag;
extern std::unordered_map<std::string, uint64_t> g_cdl_row_tag;

void StartCdlLoad(const std::string& path, const CdlLogic::AskedRows& rows, const std::string& want_id,
                  bool from_automation, bool on_given, bool on);
