/*
 * Carries the answer about the pinned clip's file from the worker's callback to the frame loop
 * through one mutex-guarded record. StartTrackBPinCheckFor gives the worker a callback that fills
 * the record, and TrackBPinCheckStep takes the answer out once, compares it with what B shows at
 * that moment, and only on a match empties B and tells the user.
 */
#include "app/compare/track_b_pin_check.h"

#include <memory>
#include <mutex>

#include "app/core/log.h"
#include "app/core/text.h"
#include "app/compare/track_b_media.h"
#include "playlist/row_switch.h"
#include "playlist/track_b_strip.h"
#include "ui/shell/notifications.h"

namespace {

struct PinCheckBox {
  std::mutex mut;
  TrackBPinCheckResult result;
};

// The worker holds its own reference: an answer that comes in while the
// process is shutting down writes into a record that is still alive.
std::shared_ptr<PinCheckBox> Box() {
  // Allocated with new and not deleted, so no static destructor drops this reference at exit.
  static auto* box = new std::shared_ptr<PinCheckBox>(std::make_shared<PinCheckBox>());
  return *box;
}

}  // namespace

void StartTrackBPinCheckFor(const std::string& path) {
  if (path.empty()) return;
  std::shared_ptr<PinCheckBox> box = Box();
  StartTrackBPinCheck(path, [box](const std::string& p, bool exists) {
    std::lock_guard<std::mutex> lock(box->mut);
    box->result = {p, exists, true};
  });
}

TrackBPinCheckResult TakeTrackBPinCheck() {
  std::shared_ptr<PinCheckBox> box = Box();
  std::lock_guard<std::mutex> lock(box->mut);
  TrackBPinCheckResult r = box->result;
  // Clearing a finished answer here makes the frame loop act on it once.
  if (r.done) box->result = TrackBPinCheckResult();
  return r;
}

bool PinCheckEmptiesTrackB(const TrackBPinCheckResult& r, const std::string& track_b_identity_now) {
  // B may have changed between the ask and the answer, so a "gone" for the earlier clip must not
  // empty the new one.
  if (!r.done || r.exists || r.path.empty() || track_b_identity_now.empty()) return false;
  return NormalizePath(r.path) == NormalizePath(track_b_identity_now);
}

std::string TrackBNotKeptNotice(const std::string& path) {
  return "Track B not kept: " + path + " is no longer there";
}

void TrackBPinCheckStep(RAMCache& cache, const std::function<void(bool)>& ab_mode) {
  const TrackBPinCheckResult r = TakeTrackBPinCheck();
  if (!r.done) return;
  if (!PinCheckEmptiesTrackB(r, CurrentTrackBClipIdentity())) return;
  EmptyTrackB(cache, ab_mode);
  const std::string notice = TrackBNotKeptNotice(r.path);
  LogMsg("[A/B] " + notice);
  ShowMediaNotice(notice);
}
