/*
 * Decides whether movies may be decoded on the graphics card and how much video memory the
 * decoders may reserve. Switching on starts a thread that keeps the first hardware device that
 * opens; the route becomes ready once that device exists and a render tick has reported the
 * converter live. Admit then judges streams from remembered refusals and cached card limits, while
 * the render tick keeps the memory figure current. The engine's state is guarded by one mutex,
 * with atomics for values read without it, and the driver is questioned outside that lock. A
 * separate table notes which route each clip took, for the Preferences line.
 */
#include "media/gpu_decode_route.h"

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/hwcontext.h>
}

#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "media/gpu_decode_nvdec.h"
#include "media/gpu_yuv_playback.h"
#include "media/memory_ceiling.h"

// SetGpuVideoDecode sets this and ApplyGpuVideoDecode does not, so the "off" line can be told
// whether the user chose.
std::atomic<bool> g_gpu_decode_chosen{false};
gpu_decode::RouteNotes g_gpu_decode_routes;

namespace gpu_decode {

namespace {

// Used together with Engine::mut_; the condition waited for is threads_running_ reaching zero.
std::condition_variable g_started_cv;

AVHWDeviceType DeviceTypeOf(Api api) {
  switch (api) {
    case Api::Nvdec: return AV_HWDEVICE_TYPE_CUDA;
    case Api::D3d11va: return AV_HWDEVICE_TYPE_D3D11VA;
    case Api::Vaapi: return AV_HWDEVICE_TYPE_VAAPI;
    default: return AV_HWDEVICE_TYPE_NONE;
  }
}

}  // namespace

Engine& Engine::The() {
  static Engine* e = new Engine;  // shared by decoder threads until exit
  return *e;
}

// Steady time, so a change of the wall clock cannot upset the two-second limit on card queries or
// the times given to the refusal memory.
double Engine::Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Engine::reason() const {
  std::lock_guard<std::mutex> lock(mut_);
  return reason_;
}

std::uint64_t Engine::devices_made() const {
  std::lock_guard<std::mutex> lock(mut_);
  return devices_made_;
}

int Engine::refusals_kept() const {
  std::lock_guard<std::mutex> lock(mut_);
  return int(refusals_.entries().size());
}

// The caller holds mut_. The order of the tests is the priority: a stopped route outranks an
// unavailable converter, which outranks ready. With no device and a working converter no branch
// applies, so the "unavailable" that MakeDevice stored survives later ticks.
void Engine::PublishLocked() {
  ready_ = enabled_.load() && device_ != nullptr && converter_ready_ && !disabled_;
  if (disabled_)
    state_ = 4;
  else if (enabled_.load() && converter_unavailable_)
    state_ = 3;
  else if (ready_.load())
    state_ = 2;
  else if (enabled_.load() && device_ != nullptr)
    state_ = 1;
}

// Drops the engine's own reference. A query that took another with av_buffer_ref keeps the device
// alive until it finishes.
void Engine::ReleaseDeviceLocked() {
  if (device_) av_buffer_unref(&device_);
  device_ = nullptr;
}

void Engine::Apply(bool on) {
  if (on == enabled_.load()) return;
  LogMsg(std::string("[GPU decode] GPU video decode (beta) turned ") + (on ? "on" : "off"));
  if (on) {
    g_gpu_yuv.wanted_by_decode.store(true);
    enabled_ = true;
    std::lock_guard<std::mutex> lock(mut_);
    if (disabled_) {
      state_ = 4;
    } else if (device_ != nullptr || starting_) {
      // With a device at hand or a thread still making one, no second thread is started; the
      // running one finds enabled_ set when it finishes and keeps its device.
      PublishLocked();
    } else if (!init_started_ || interface_known_) {
      // Reached on a first attempt, or when some interface has opened before. After an attempt in
      // which nothing opened, switching on again goes straight to "unavailable".
      init_started_ = true;
      starting_ = true;
      state_ = 1;
      // Counted here under the lock rather than inside the thread, so WaitStarted cannot see zero
      // before the thread has begun.
      ++threads_running_;
      const char* env = std::getenv("VP_GPU_DECODE_API");
      // The text is copied because getenv's pointer may not outlast a later change of the
      // environment. has_env keeps an unset variable apart from an empty one.
      std::string env_copy = env ? env : "";
      const bool has_env = env != nullptr;
      ThreadNames::StartNamedThread("vp-gpu-decode-init", [this, env_copy, has_env] {
        MakeDevice(has_env ? env_copy.c_str() : nullptr);
        std::lock_guard<std::mutex> l(mut_);
        --threads_running_;
        g_started_cv.notify_all();
      }).detach();
    } else {
      state_ = 3;
    }
    g_gpu_decode_routes.Clear();
    return;
  }
  g_gpu_yuv.wanted_by_decode.store(false);
  // The converter can also be on through its own switch; its live flag, and its planes frames at
  // the end, are touched just when that switch is off.
  if (!g_gpu_yuv.on.load()) g_gpu_yuv.live.store(false);
  enabled_ = false;
  ready_ = false;
  {
    std::lock_guard<std::mutex> lock(mut_);
    converter_ready_ = false;
    ReleaseDeviceLocked();
    // "Unavailable" and "off until the next start" outlive the switch. Refusals are forgotten
    // here, while the cached card limits stay.
    if (state_ != 3 && state_ != 4) state_ = 0;
    refusals_.Clear();
  }
  g_gpu_decode_routes.Clear();
  if (!g_gpu_yuv.on.load()) GpuYuvDropPlanesFrames();
}

// Opens devices without holding mut_, so a slow driver does not block other callers, and takes the
// lock to store the outcome.
void Engine::MakeDevice(const char* env) {
  AVBufferRef* made = nullptr;
  Api winner = Api::None;
  std::string failed;
  for (const Candidate& c : ApiCandidates(env)) {
    // A negative adapter becomes an empty text and then a null device name, which lets FFmpeg
    // choose its default.
    const std::string adapter = c.adapter >= 0 ? std::to_string(c.adapter) : std::string();
    AVBufferRef* ref = nullptr;
    const AVHWDeviceType type = DeviceTypeOf(c.api);
    if (type != AV_HWDEVICE_TYPE_NONE &&
        av_hwdevice_ctx_create(&ref, type, adapter.empty() ? nullptr : adapter.c_str(), nullptr, 0) >= 0 && ref) {
      made = ref;
      winner = c.api;
      break;
    }
    if (!failed.empty()) failed += ", ";
    failed += ApiName(c.api);
  }
  std::lock_guard<std::mutex> lock(mut_);
  starting_ = false;
  if (made) {
    ++devices_made_;
    // Set even when the device is given back below, so a later switch-on may try again.
    interface_known_ = true;
    if (enabled_.load()) {
      device_ = made;
      // Stored before PublishLocked raises ready_, so a reader without the lock that sees this
      // device ready also sees its interface.
      api_ = winner;
      reason_.clear();
      PublishLocked();
      LogMsg(std::string("[GPU decode] device made: ") + ApiName(winner));
    } else {
      // The switch went off while the device was opening: it is released, and the flags go back so
      // that the next switch-on starts afresh.
      av_buffer_unref(&made);
      init_started_ = false;
      state_ = 0;
    }
    return;
  }
  api_ = Api::None;
  reason_ = "no hardware video decoder opened (" + failed + ")";
  state_ = 3;
  LogMsg("[GPU decode] " + reason_ + ": the processor decodes movies");
}

void Engine::WaitStarted() {
  std::unique_lock<std::mutex> lock(mut_);
  // Returns after 30 seconds even if a thread is still running, without telling the caller.
  g_started_cv.wait_for(lock, std::chrono::seconds(30), [this] { return threads_running_ == 0; });
}

void Engine::RenderTick(bool converter_live, bool converter_unavailable, const std::string& converter_reason) {
  std::lock_guard<std::mutex> lock(mut_);
  // Called for each rendered frame, so an unchanged condition ends here without publishing again.
  if (converter_live == converter_ready_ && converter_unavailable == converter_unavailable_) return;
  converter_ready_ = converter_live;
  converter_unavailable_ = converter_unavailable;
  if (converter_unavailable) reason_ = "the GPU YUV converter is unavailable: " + converter_reason;
  PublishLocked();
}

int Engine::Admit(const StreamFacts& facts) {
  // The capability question takes the state lock itself: only the refusal
  // memory is read under it here.
  RefusalMemory refusals;
  {
    std::lock_guard<std::mutex> lock(mut_);
    refusals = refusals_;
  }
  // Read once, so the verdict and the limits question use the same interface even if it changes
  // meanwhile.
  const Api api = api_.load();
  return gpu_decode::Admit(
      api, facts, [this, api](const StreamKind& k) { return CapsFor(api, k); }, refusals, Now());
}

// Looks in the cache, asks the card without the lock, then looks again before storing.
Caps Engine::CapsFor(Api api, const StreamKind& kind) {
  AVBufferRef* device = nullptr;
  {
    std::lock_guard<std::mutex> lock(mut_);
    for (const auto& [k, c] : caps_)
      if (k == kind) return c;
    // The extra reference, taken under the lock, keeps the device valid if the route is switched
    // off during the query.
    if (api == Api::Nvdec && device_) device = av_buffer_ref(device_);
  }
  // The card is asked outside the lock.
  Caps answer;
  if (device) {
    void* cuda_ctx = nvdec::CudaContextOf(device);
    if (cuda_ctx) answer = nvdec::QueryCaps(nvdec::TheEntry(), cuda_ctx, kind);
    av_buffer_unref(&device);
  }
  std::lock_guard<std::mutex> lock(mut_);
  // Another thread may have stored this kind in the meantime; its answer wins, which keeps one
  // record per kind.
  for (const auto& [k, c] : caps_)
    if (k == kind) return c;
  // An unknown answer is stored too, so a kind the card could not answer for is not asked again.
  caps_.emplace_back(kind, answer);
  caps_queries_.fetch_add(1);
  return answer;
}

bool Engine::RefreshRoomFromCard(bool halve) {
  AVBufferRef* device = nullptr;
  {
    std::lock_guard<std::mutex> lock(mut_);
    const double now = Now();
    // Within two seconds the previous outcome is repeated and the room stays as it was; -1 means
    // never asked. The time is stamped before asking, so failures wait as well.
    if (last_card_query_ >= 0 && now - last_card_query_ < 2.0) return card_measured_;
    last_card_query_ = now;
    if (api_.load() == Api::Nvdec && device_) device = av_buffer_ref(device_);
  }
  std::uint64_t free_bytes = 0, total_bytes = 0;
  bool asked = false;
  if (device) {
    void* cuda_ctx = nvdec::CudaContextOf(device);
    asked = cuda_ctx && nvdec::QueryMemory(nvdec::TheEntry(), cuda_ctx, &free_bytes, &total_bytes);
    av_buffer_unref(&device);
  }
  std::lock_guard<std::mutex> lock(mut_);
  card_measured_ = asked;
  if (!asked) return false;
  card_free_bytes_ = free_bytes;
  card_total_bytes_ = total_bytes;
  // Free memory already lacks what the decoders hold, so their reservation is added back to get
  // what they could share in total.
  const std::uint64_t available = reserved_bytes_.load() + std::min(free_bytes, total_bytes);
  if (halve) {
    room_bytes_ = available / 2;
  } else {
    // Leaves a tenth of the card, but at least 512 MiB, to everything else. With 10 GiB in total,
    // 6 free and 1 reserved, 7 are available, 1 is kept and the room is 6 GiB. Below 5 GiB in
    // total the 512 MiB floor applies.
    const std::uint64_t keep = std::max<std::uint64_t>(std::uint64_t(512) << 20, total_bytes / 10);
    room_bytes_ = available > keep ? available - keep : 0;
  }
  room_source_ = 1;
  return true;
}

void Engine::RoomTick(const RoomFacts& f) {
  // False just for NVDEC while the drawing card shares system memory; the drawing card's budget is
  // then not used for the decoders.
  const bool by_budget = api_.load() != Api::Nvdec || !f.shares_ram;
  const std::uint64_t reserved = reserved_bytes_.load();
  // A room last set from the card's answer counts as changed, since the remembered inputs do not
  // describe it.
  const auto unchanged = [&] {
    return room_computed_ && f.budget == last_budget_ && f.usage == last_usage_ && f.ring == last_ring_ &&
           reserved == last_reserved_ && room_source_.load() != 1;
  };
  const auto remember = [&] {
    room_computed_ = true;
    last_budget_ = f.budget;
    last_usage_ = f.usage;
    last_ring_ = f.ring;
    last_reserved_ = reserved;
  };
  const auto from_budget = [&] {
    // A process budget that already counts the decoders' surfaces is taken
    // as it is; the others do not see them yet.
    const bool counts_decoders = f.budget_source == "DXGI process budget";
    const std::int64_t b = std::int64_t(f.budget + (counts_decoders ? 0 : reserved));
    const std::int64_t u = std::int64_t(f.usage + (counts_decoders ? 0 : reserved));
    // What neither the decoders nor the ring use. With budget 8 GiB, usage 3, ring 1 and reserved
    // 1 in a budget that does not see decoders, b is 9, u is 4, this is 2 and the room is 3.5 GiB.
    // Signed, because ring and reservation can exceed the reported usage; the room is then half
    // the budget. If others fill the budget, it is zero.
    const std::int64_t other = u - std::int64_t(reserved) - std::int64_t(f.ring);
    std::int64_t room = 0;
    if (other <= 0)
      room = b / 2;
    else if (other < b)
      room = (b - other) / 2;
    room_bytes_ = std::uint64_t(room);
    room_source_ = 0;
    remember();
  };
  if (f.budget > 0 && by_budget) {
    if (!unchanged()) from_budget();
    return;
  }
  // No usable budget, so the card's own memory decides when it can be asked.
  if (RefreshRoomFromCard(by_budget)) return;
  if (unchanged()) return;
  if (!by_budget || f.budget == 0) {
    // Neither source answered: the same 2 GiB the engine starts with.
    room_bytes_ = std::uint64_t(2) << 30;
    room_source_ = 2;
    remember();
    return;
  }
  from_budget();
}

void Engine::RecordRefusal(const StreamFacts& facts) {
  std::lock_guard<std::mutex> lock(mut_);
  refusals_.Add(facts, Now());
}

std::string ApiCapitals(Api api) {
  switch (api) {
    case Api::Nvdec: return "NVDEC";
    case Api::D3d11va: return "D3D11VA";
    case Api::Vaapi: return "VAAPI";
    default: return "CPU";
  }
}

void RouteNotes::Note(const std::string& key, const std::string& route, const std::string& reason,
                      bool from_playback) {
  std::lock_guard<std::mutex> lock(mut_);
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    Entry& e = it->second;
    // A playback decoder's note stands against other decoders, and their attempt does not refresh
    // its stamp either.
    if (e.from_playback && !from_playback) return;
    if (e.route != route || e.reason != reason) {
      e.route = route;
      e.reason = reason;
      e.from_playback = from_playback;
    }
    // Renewed even when the text is the same, so the note dropped from a full table is the one
    // longest without news, not the first added.
    e.stamp = ++counter_;
    return;
  }
  if (entries_.size() >= 64) {
    auto oldest = entries_.begin();
    for (auto i = entries_.begin(); i != entries_.end(); ++i)
      if (i->second.stamp < oldest->second.stamp) oldest = i;
    entries_.erase(oldest);
  }
  entries_[key] = Entry{route, reason, ++counter_, from_playback};
}

bool RouteNotes::Find(const std::string& key, Entry* out) const {
  std::lock_guard<std::mutex> lock(mut_);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  // Copied out under the lock, so the caller holds nothing that a later Note or Clear could erase.
  // A null out just tests for the key.
  if (out) *out = it->second;
  return true;
}

void RouteNotes::Clear() {
  std::lock_guard<std::mutex> lock(mut_);
  entries_.clear();
}

size_t RouteNotes::size() const {
  std::lock_guard<std::mutex> lock(mut_);
  return entries_.size();
}

}  // namespace gpu_decode

bool GpuDecodeEngineReady() { return gpu_decode::Engine::The().ready(); }

void ApplyGpuVideoDecode(bool on) { gpu_decode::Engine::The().Apply(on); }

void SetGpuVideoDecode(bool on) {
  // Recorded even when the route is already in the wanted position and Apply returns at once.
  g_gpu_decode_chosen.store(true);
  ApplyGpuVideoDecode(on);
}

std::string GpuDecodePrefsLine(const std::string& track_a_route, const std::string& why) {
  gpu_decode::Engine& e = gpu_decode::Engine::The();
  // Tested before the state, because states 3 and 4 remain after switching off.
  if (!e.enabled())
    return gpu_yuv::OffLine(g_gpu_decode_chosen.load(), "still being measured on more graphics cards",
                            "the processor decodes movies.");
  const int state = e.state();
  if (state == 3) return "Unavailable on this machine: " + e.reason();
  if (state == 4) return "Off until the next start: " + e.reason();
  if (state == 2) {
    const std::string n = gpu_decode::ApiCapitals(e.api());
    if (track_a_route.empty()) return "On (" + n + "): ready; no movie on screen.";
    if (track_a_route != "cpu") return "On (" + n + "): the graphics card decodes the movie on screen.";
    return "On (" + n + "), but the processor decodes the movie on screen: " + why + ".";
  }
  // States 0 and 1 end up here. The converter may have failed before a render tick has passed that
  // on to the engine, so its own state is asked.
  if (g_gpu_yuv.state.load() == 3) return "Unavailable: " + g_gpu_yuv.Reason();
  return "Starting...";
}

std::pair<std::string, std::string> GpuDecodeRouteOfTrack(bool track_b) {
  if (!gpu_decode::Engine::The().enabled()) return {"cpu", "the beta is off"};
  const std::string key = GpuYuvClipKey(track_b);
  gpu_decode::RouteNotes::Entry e;
  if (key.empty() || !g_gpu_decode_routes.Find(key, &e)) return {};
  return {e.route, e.reason};
}

void GpuDecodeNoteFrame(const std::string& key, bool on_card, bool playback) {
  gpu_decode::Engine& e = gpu_decode::Engine::The();
  if (!e.enabled() || key.empty()) return;
  if (on_card) {
    g_gpu_decode_routes.Note(key, gpu_decode::ApiName(e.api()), "", playback);
    return;
  }
  std::string why;
  switch (e.state()) {
    case 1: why = "the route is starting"; break;
    case 3: why = "unavailable on this machine: " + e.reason(); break;
    case 4: why = "off until the next start: " + e.reason(); break;
    // A ready route with a frame from the processor means this clip's decoder was opened there.
    default: why = e.ready() ? "the decoder opened on the processor" : "the route is not ready"; break;
  }
  g_gpu_decode_routes.Note(key, "cpu", why, playback);
}

void GpuDecodeRenderTick(const std::function<void()>& refresh_ring_budget,
                         const std::function<gpu_decode::RoomFacts()>& room_facts) {
  gpu_decode::Engine& e = gpu_decode::Engine::The();
  const int s = g_gpu_yuv.state.load();
  e.RenderTick(g_gpu_yuv.live.load(), s == 3 || s == 4, g_gpu_yuv.Reason());
  // Taking the flag clears it even without a callback. The ring's budget is refreshed before
  // room_facts is read, so RoomTick works from the new ring figures.
  if (e.TakeRoomChanged() && refresh_ring_budget) refresh_ring_budget();
  // Without a callback the zero budget sends RoomTick to the card's answer or the fixed figure.
  e.RoomTick(room_facts ? room_facts() : gpu_decode::RoomFacts{});
}

std::uint64_t GpuDecodeRingBudgetShare(bool measured) {
  gpu_decode::Engine& e = gpu_decode::Engine::The();
  if (measured) return 0;
  if (e.api() == gpu_decode::Api::Nvdec && g_gpu_shares_ram.load()) return 0;
  return e.reserved_bytes();
}

// On a card sharing system memory, a VAAPI reservation counts here and also in an unmeasured ring
// budget's share, while an NVDEC one counts in neither.
std::uint64_t GpuDecodeRamLedgerBytes() {
  gpu_decode::Engine& e = gpu_decode::Engine::The();
  if (!g_gpu_shares_ram.load() || e.api() == gpu_decode::Api::Nvdec) return 0;
  return e.reserved_bytes();
}
