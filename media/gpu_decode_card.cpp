// The decoder's side of the hardware decode route: the slot a decoder holds
// on the card, the device it opens with, and what a failure on the card does.
#include <memory>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
}

#include "app/core/log.h"
#include "media/decoder_route_state.h"
#include "media/gpu_decode_route.h"

namespace gpu_decode {

// Tests and raises the slot count and the byte sum under one lock, so two openers cannot both take
// the last place. Other decoders stop once 3 are open, which leaves a fourth place for playback. A
// null result with no_room false means that the count was full; with no_room true the bytes did
// not fit. Zero bytes skip the room test.
std::shared_ptr<void> Engine::TakeSlot(bool playback, std::uint64_t bytes, bool* no_room) {
  std::lock_guard<std::mutex> lock(room_mut_);
  if (no_room) *no_room = false;
  if (open_on_card_.load() >= (playback ? 4 : 3)) return nullptr;
  const std::uint64_t room = room_bytes_.load();
  if (bytes > 0 && room < bytes + reserved_bytes_.load()) {
    if (no_room) *no_room = true;
    return nullptr;
  }
  open_on_card_.fetch_add(1);
  reserved_bytes_.fetch_add(bytes);
  room_changed_ = true;
  // The deleter gives the slot back; the engine is never destroyed.
  return std::shared_ptr<void>(this, [bytes](Engine* e) {
    // Dropping the last reference takes this lock, so it must not happen where room_mut_ is
    // already held.
    std::lock_guard<std::mutex> l(e->room_mut_);
    e->open_on_card_.fetch_sub(1);
    e->reserved_bytes_.fetch_sub(bytes);
    e->room_changed_ = true;
  });
}

// The caller gets a reference of its own and must release it; it keeps the device alive after the
// engine lets go of its own.
AVBufferRef* Engine::DeviceRef() {
  std::lock_guard<std::mutex> lock(mut_);
  if (!device_ || !ready_.load()) return nullptr;
  return av_buffer_ref(device_);
}

void Engine::RecordGpuPicture() {
  gpu_pictures_.fetch_add(1);
  failures_in_row_ = 0;
}

bool Engine::RecordCardFailure() {
  card_failures_.fetch_add(1);
  // fetch_add returns the old value, so an old value of 2 is the third failure. The count belongs
  // to the engine: failures of different decoders add up until RecordGpuPicture clears it.
  if (failures_in_row_.fetch_add(1) + 1 < 3) return false;
  std::lock_guard<std::mutex> lock(mut_);
  // Several threads can get past the count; only the first switches the route off and returns
  // true.
  if (disabled_) return false;
  disabled_ = true;
  ready_ = false;
  state_ = 4;
  reason_ = ThreeFailuresReason();
  ReleaseDeviceLocked();
  LogMsg("[GPU decode] " + reason_);
  return true;
}

void Engine::AdoptDeviceForTest(AVBufferRef* device, Api api) {
  std::lock_guard<std::mutex> lock(mut_);
  ReleaseDeviceLocked();
  device_ = device;
  api_ = api;
  enabled_ = true;
  converter_ready_ = true;
  disabled_ = false;
  failures_in_row_ = 0;
  reason_.clear();
  PublishLocked();
}

// open_on_card_ and reserved_bytes_ are left as they are, because each slot still held subtracts
// its own share when it is released.
void Engine::ResetForTest() {
  std::lock_guard<std::mutex> lock(mut_);
  ReleaseDeviceLocked();
  enabled_ = false;
  ready_ = false;
  state_ = 0;
  api_ = Api::None;
  converter_ready_ = converter_unavailable_ = false;
  starting_ = disabled_ = init_started_ = interface_known_ = false;
  reason_.clear();
  refusals_.Clear();
  caps_.clear();
  failures_in_row_ = 0;
  gpu_pictures_ = card_failures_ = card_give_ups_ = caps_queries_ = 0;
  last_card_query_ = -1;
  card_measured_ = false;
  card_free_bytes_ = card_total_bytes_ = 0;
  room_computed_ = false;
  last_budget_ = last_usage_ = last_ring_ = last_reserved_ = 0;
  room_bytes_ = std::uint64_t(2) << 30;
  room_source_ = 2;
  room_changed_ = false;
}

void RecordGiveUp(const StreamFacts& facts, bool facts_valid) {
  Engine& e = Engine::The();
  e.card_give_ups_.fetch_add(1);
  // Without valid facts there is no kind to hold the refusal against, so only the count goes up.
  if (facts_valid) e.RecordRefusal(facts);
}

bool DownloadInPlace(AVFrame* frame, int* error) {
  if (error) *error = 0;
  // Only a frame whose pictures live on the card can be brought back.
  if (!frame || !frame->hw_frames_ctx) {
    if (error) *error = AVERROR(EINVAL);
    return false;
  }
  AVFrame* copy = av_frame_alloc();
  if (!copy) {
    if (error) *error = AVERROR(ENOMEM);
    return false;
  }
  // The transfer fills a separate frame with picture data only, so timestamps and other properties
  // are copied after it. If either step fails, the caller's frame is still untouched.
  int r = av_hwframe_transfer_data(copy, frame, 0);
  if (r >= 0) r = av_frame_copy_props(copy, frame);
  if (r < 0) {
    av_frame_free(&copy);
    if (error) *error = r;
    return false;
  }
  // av_frame_move_ref overwrites its target without releasing it, so the card's picture must be
  // let go first.
  av_frame_unref(frame);
  av_frame_move_ref(frame, copy);
  av_frame_free(&copy);
  return true;
}

std::string ThreeFailuresReason() {
  return "three failures of the graphics card's decoder in a row (a decode failed on the card): the processor "
         "decodes from now on";
}

AVBufferRef* DeviceForOpen(DecoderGpu& s, const StreamFacts* facts, const std::string& path, bool playback,
                           Api* api, bool full_range) {
  Engine& e = Engine::The();
  // A decoder with no tie to the card skips even the reset while the engine is off.
  if (!s.wanted && !s.on_card && !s.slot && !e.enabled()) return nullptr;
  s.on_card = false;
  s.failed_on_card = s.gave_up = s.size_mismatch = s.card_frames_seen = s.last_was_planes = false;
  s.full_range = false;
  s.resume_frame = -1;
  s.card_pictures = 0;
  s.verdict = 0;
  // A decoder that wants the card counts as decided by this open; one that does not stays
  // unsettled, so BeforeRead asks once it does.
  s.settled = s.wanted;
  s.playback = playback;
  // The old slot goes back before TakeSlot is asked, or the decoder would compete with its own
  // reservation.
  s.slot.reset();
  s.holds_slot = false;
  s.facts_valid = false;
  s.reserved = 0;
  s.no_room = false;
  // The mark of a failed film outlives a reopen of the same path, which keeps that film on the
  // processor; another path clears it.
  if (path != s.path) s.failed_path.clear();
  s.path = path;
  if (!facts) return nullptr;
  s.facts = *facts;
  s.facts_valid = true;
  if (!e.ready() || s.failed_path == path) return nullptr;
  s.verdict = static_cast<std::uint8_t>(e.Admit(s.facts));
  if (s.verdict != 0 || !s.wanted) return nullptr;
  const std::uint64_t bytes = ReservationBytes(s.facts);
  std::shared_ptr<void> slot = e.TakeSlot(playback, bytes, &s.no_room);
  if (!slot) return nullptr;
  AVBufferRef* device = e.DeviceRef();
  if (!device) return nullptr;  // the slot goes back with `slot`
  // on_card turns true only with both slot and device in hand. The caller owns the returned
  // reference.
  s.slot = std::move(slot);
  s.holds_slot = true;
  s.api = e.api();
  s.on_card = true;
  s.reserved = bytes;
  s.full_range = full_range;
  if (api) *api = s.api;
  return device;
}

}  // namespace gpu_decode

#include "media/ffmpeg_decoder.h"

namespace gpu_decode {

bool ReopenFor(FFmpegDecoder& d, int frame) {
  DecoderGpu& g = d.planes.gpu;
  if (!g.on_card) {
    // Moving onto the card: only when it would now take the film.
    Engine& e = Engine::The();
    // The picture is still reduced, so nothing changes and BeforeRead will ask again at the next
    // read.
    if (g.verdict == 8 && (d.out_width != g.facts.width || d.out_height != g.facts.height)) return true;
    if (!e.ready() || g.failed_path == d.path) {
      g.settled = true;
      return true;
    }
    if (g.facts_valid) {
      // The stored facts carry the output size of the last open, so the test uses a copy with the
      // present one.
      StreamFacts now = g.facts;
      now.out_width = d.out_width;
      now.out_height = d.out_height;
      if (e.Admit(now) != 0) {
        g.no_room = false;
        g.settled = true;
        return true;
      }
    }
  }
  if (g.on_card && (g.failed_on_card || g.gave_up)) {
    // Set before Open, because DeviceForOpen gives no device for a path equal to failed_path.
    // Giving up marks the film too, but only a failure counts towards the three in a row.
    g.failed_path = d.path;
    if (g.failed_on_card) Engine::The().RecordCardFailure();
  }
  const std::string path = d.path;
  const int64_t frame_count = d.frame_count;
  const uint32_t frame_count_source = d.frame_count_source;
  MovieAudioSink sink = d.audio_sink;
  const bool ok = d.Open(path, d.open_threads, d.open_scale, d.open_native_hw);
  // The sink goes back before the result is tested, so a failed Open does not lose it. The frame
  // count is restored only after success.
  d.audio_sink = std::move(sink);
  if (!ok) return false;
  d.frame_count = frame_count;
  d.frame_count_source = frame_count_source;
  LogMsg(std::string("[GPU decode] ") + path + " goes on " + (g.on_card ? "the graphics card" : "the processor"));
  if (frame >= 0) return bool(d.SeekToFrame(frame, nullptr, false));
  return true;
}

// Runs ahead of a read and moves the film on or off the card when needed; false means that the
// reopen or its seek failed.
bool BeforeRead(FFmpegDecoder& d) {
  DecoderGpu& g = d.planes.gpu;
  if (!g.on_card) {
    // An intra-only film can move onto the card at any frame.
    if (g.wanted && d.intra_only && (!g.settled || g.verdict == 8)) return ReopenFor(d, d.next_frame);
    return true;
  }
  if (g.failed_on_card || g.gave_up || g.size_mismatch || !g.wanted) {
    // A failed decode lost the picture of the read that failed: that one is
    // read again. Otherwise the pictures handed out were good: go on.
    const int frame = g.failed_on_card && g.resume_frame >= 0 ? g.resume_frame : d.next_frame;
    return ReopenFor(d, frame);
  }
  // Noted before the read: if reading frame 40 fails on the card, the next call reopens at 40 even
  // if next_frame has moved on.
  g.resume_frame = d.next_frame;
  return true;
}

}  // namespace gpu_decode
