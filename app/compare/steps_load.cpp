/*
 * Reads playlist files into steps on background threads and hands the results to the UI thread. A
 * starter copies the inputs, counts a job and starts a thread; the thread reads, posts one
 * StepsLoaded record and drops the count. The UI thread picks the records up with StepsTakeLoaded,
 * and the serial carried through tells it whether the stack the job was started for is still
 * there. A failure travels as text in the record's error.
 */
#include "app/compare/steps_load.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/core/thread_names.h"
#include "playlist/playlist_formats.h"

namespace fs = std::filesystem;

namespace {

// `loaded` is guarded by `mut`; `count` mirrors its size so the UI thread can look without
// locking, and `loading` counts jobs started and not yet finished.
struct HandOver {
  std::mutex mut;
  std::vector<StepsLoaded> loaded;
  std::atomic<int> count{0};
  std::atomic<int> loading{0};
};

std::shared_ptr<HandOver>& Shared() {
  // Never destroyed: a job that outlives main still holds its own reference.
  static auto* keep = new std::shared_ptr<HandOver>(std::make_shared<HandOver>());
  return *keep;
}

// Does not wake the loop: the next frame takes the record.
void Post(const std::shared_ptr<HandOver>& h, StepsLoaded record) {
  std::lock_guard<std::mutex> lk(h->mut);
  h->loaded.push_back(std::move(record));
  h->count.fetch_add(1);
}

// Takes the last dot of the file name: Cut.v2.OTIO gives otio, while cut and cut. give an empty
// string.
std::string LowerExtension(const std::string& path) {
  const std::string name = StepsStack::FileName(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return std::string();
  std::string ext = name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

std::vector<ShotSteps::Synonyms> SynonymsNow() { return g_shot_steps_params.synonyms; }

}  // namespace

bool StepsReadPlaylistFile(const std::string& path, const std::string& name,
                           const std::vector<ShotSteps::Synonyms>& synonyms, StepsStack::Step& step,
                           std::string& error) {
  step = StepsStack::Step{};
  step.source = path;
  try {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
      error = "cannot read " + path;
      return false;
    }
    if (size > 67108864u) {
      error = path + " is larger than 64 MiB";
      return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = "cannot read " + path;
      return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string ext = LowerExtension(path);
    if (ext == "otio" || ext == "csv" || ext == "edl") {
      const PlaylistFormats::Kind kind = ext == "otio"  ? PlaylistFormats::Kind::Otio
                                         : ext == "csv" ? PlaylistFormats::Kind::Csv
                                                        : PlaylistFormats::Kind::Edl;
      const std::string folder = fs::path(path).parent_path().string();
      const PlaylistFormats::Read r = PlaylistFormats::ReadOtherPlaylist(kind, text.str(), folder, [](const std::string& p) {
        std::error_code e;
        return fs::exists(p, e) && !e;
      });
      if (!r.paths) {
        error = r.error;
        return false;
      }
      for (const std::string& p : *r.paths) step.rows.push_back(StepsStack::Row{p, StepsStack::FileName(p), 0, 1});
    } else {
      // With exceptions off a syntax error gives a discarded value, which is no object, so broken
      // JSON ends in the message below.
      const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
      if (!doc.is_object() || !doc.contains("playlist") || !doc["playlist"].is_array()) {
        error = "no \"playlist\" rows in " + path;
        return false;
      }
      const nlohmann::json& rows = doc["playlist"];
      // Rows 0 to 5000 are taken at most. A row without a usable path is kept with an empty one,
      // since rows of different steps are matched by position: leaving out row 1 would move row 2
      // onto its line.
      for (std::size_t i = 0; i < rows.size() && i < 5001; ++i) {
        std::string p;
        if (rows[i].is_object() && rows[i].contains("path") && rows[i]["path"].is_string())
          p = rows[i]["path"].get<std::string>();
        step.rows.push_back(StepsStack::Row{p, StepsStack::FileName(p), 0, 1});
      }
    }
    bool any = false;
    for (const StepsStack::Row& r : step.rows) any = any || !r.path.empty();
    if (!any) {
      error = path + " names no media";
      return false;
    }
    step.name = !name.empty() ? name : StepsStack::DefaultStepName(step.rows, path, synonyms, 0);
    return true;
  } catch (const std::exception& e) {
    error = "cannot read " + path + ": " + e.what();
    return false;
  }
}

// Builds the steps in the order of the specs and stops at the first one that fails; the record
// then carries the error beside a partial stack, which TakeLoaded does not use.
StepsLoaded StepsBuildJob(const std::vector<StepsIpc::StepSpec>& specs, const StepsStack::Step& current_step,
                          int show, std::uint64_t serial, const std::vector<ShotSteps::Synonyms>& synonyms) {
  StepsLoaded out;
  out.serial = serial;
  out.whole_stack = true;
  for (const StepsIpc::StepSpec& spec : specs) {
    StepsStack::Step step;
    if (spec.current) {
      step = current_step;
      if (!spec.name.empty()) step.name = spec.name;
    } else if (!spec.playlist.empty()) {
      if (!StepsReadPlaylistFile(spec.playlist, spec.name, synonyms, step, out.error)) return out;
    } else {
      step.source = "api";
      for (const std::string& p : spec.rows) step.rows.push_back(StepsStack::Row{p, StepsStack::FileName(p), 0, 1});
      step.name = !spec.name.empty() ? spec.name
                                     : StepsStack::DefaultStepName(step.rows, "", synonyms,
                                                                   static_cast<int>(out.stack.steps.size()) + 1);
    }
    if (!StepsStack::AddStep(out.stack, std::move(step), out.error)) return out;
  }
  // A `show` outside the stack falls back to the clock step: with 3 steps, 2 is shown and 3 is
  // not.
  if (show >= 0 && show < static_cast<int>(out.stack.steps.size())) out.stack.current = show;
  else if (out.stack.clock >= 0) out.stack.current = out.stack.clock;
  return out;
}

void StepsLoadPlaylistFile(const std::string& path, const std::string& name, std::uint64_t serial) {
  std::shared_ptr<HandOver> h = Shared();
  // Counted before the thread starts, so StepsHasRoom sees the job at once.
  h->loading.fetch_add(1);
  ThreadNames::StartNamedThread(
      "vp-steps-load",
      [h, path, name, serial, synonyms = SynonymsNow()] {
        StepsLoaded r;
        r.serial = serial;
        StepsReadPlaylistFile(path, name, synonyms, r.step, r.error);
        // Posted before the count drops, so whoever reads zero jobs can already take the record.
        Post(h, std::move(r));
        h->loading.fetch_sub(1);
      })
      .detach();
}

void StepsBuildFromFiles(std::vector<StepsIpc::StepSpec> specs, StepsStack::Step current_step, int show,
                         std::uint64_t serial) {
  std::shared_ptr<HandOver> h = Shared();
  h->loading.fetch_add(1);
  // The lambda's captures are filled on the calling thread, so the job works on copies of the
  // specs, the current step and the synonyms.
  ThreadNames::StartNamedThread("vp-steps-load",
                                [h, specs = std::move(specs), current_step = std::move(current_step), show, serial,
                                 synonyms = SynonymsNow()] {
                                  Post(h, StepsBuildJob(specs, current_step, show, serial, synonyms));
                                  h->loading.fetch_sub(1);
                                })
      .detach();
}

std::vector<StepsLoaded> StepsTakeLoaded() {
  const std::shared_ptr<HandOver>& h = Shared();
  std::vector<StepsLoaded> out;
  // A record posted just after this check waits for the next call. Below, the list and its count
  // are emptied under the same lock that Post takes, so they stay in step.
  if (h->count.load() == 0) return out;
  std::lock_guard<std::mutex> lk(h->mut);
  out.swap(h->loaded);
  h->count.store(0);
  return out;
}

int StepsLoadingNow() { return Shared()->loading.load(); }
