/*
 * Picks frame indexes by whole-number steps, builds job keys and scans rows in playlist order. It
 * holds no state: the caller passes in the running keys and the passed-over paths.
 */
#include "playlist/pregen_plan.h"

namespace PreGenPlan {

// 399 frames give 399 entries, 400 give step 2 and 200 entries.
int32_t EveryFrameStep(int32_t n) { return n > 399 ? n / 200 : 1; }

std::vector<int32_t> SequenceFrames(int32_t n) {
  std::vector<int32_t> out;
  if (n <= 0) return out;
  const int32_t step = EveryFrameStep(n);
  for (int32_t i = 0; i < n; i += step) out.push_back(i);
  return out;
}

std::vector<int32_t> MovieFrames(int64_t n) {
  std::vector<int32_t> out;
  if (n <= 0) return out;
  const int64_t step = n > 399 ? n / 100 : 3;
  for (int64_t f = 0; f < n; f += step) out.push_back(int32_t(f));
  // With 11 frames the steps end at 9, so 10 is added; with 10 they already end at 9.
  if (out.back() != n - 1) out.push_back(int32_t(n - 1));
  return out;
}

std::string SequenceJobKey(const std::string& clip_path, int32_t track, int32_t layer) {
  return clip_path + (track == 1 ? "_trackB_layer_" : "_layer_") + std::to_string(layer);
}

std::string WatcherJobKey(const std::string& path, bool is_video) {
  return is_video ? path : SequenceJobKey(path, 0, 0);
}

int32_t ChooseRow(const std::vector<RowRecord>& rows, const std::set<std::string>& generating,
                  const std::set<std::string>& passed_over) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const RowRecord& r = rows[i];
    if (r.path.empty() || r.done) continue;
    // Running jobs are looked up by job key, passed-over rows by plain path.
    if (generating.count(WatcherJobKey(r.path, r.is_video))) continue;
    if (passed_over.count(r.path)) continue;
    return int32_t(i);
  }
  return -1;
}

}  // namespace PreGenPlan
