// The hardware video decode route (a beta, off by default): one engine that
// makes the FFmpeg hardware device (NVDEC through CUDA, D3D11VA or VAAPI),
// says whether the route may be used and why not, keeps what the card
// refused, and gives the Preferences line and the status block.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/gpu_decode_admission.h"

struct AVBufferRef;
struct AVFrame;
class FFmpegDecoder;

namespace gpu_decode {

// What the render tick reads of the drawing card's memory (0 when unknown).
struct RoomFacts {
  std::uint64_t budget = 0;  // the process's video memory budget
  std::uint64_t usage = 0;   // its usage
  std::uint64_t ring = 0;    // bytes of the VRAM frame ring
  std::string budget_source;
  bool shares_ram = false;   // the card shares system memory
};

// States: 0 off, 1 starting, 2 on, 3 unavailable, 4 off until the next start.
class Engine {
 public:
  static Engine& The();
  static double Now();

  // Turns the route on or off; nothing when already so.
  void Apply(bool on);
  // Makes the device (on "vp-gpu-decode-init"); `env` is VP_GPU_DECODE_API.
  void MakeDevice(const char* env);
  // Copies the GPU YUV converter's condition (each rendered frame).
  void RenderTick(bool converter_live, bool converter_unavailable, const std::string& converter_reason);
  // The verdict for a stream on this engine's interface (0 admitted).
  int Admit(const StreamFacts& facts);
  // The card's limits for a kind, asked once per kind (NVDEC only; unknown
  // for the other interfaces and without the driver libraries).
  Caps CapsFor(Api api, const StreamKind& kind);
  // Asks the card's free memory (at most every 2 seconds) and sets the room
  // from it; false when the card cannot be asked.
  bool RefreshRoomFromCard(bool halve);
  // A slot was taken or given back since the last call.
  bool TakeRoomChanged() { return room_changed_.exchange(false); }
  // Recomputes the room the decoders may reserve from the drawing card's
  // budget, the card's own answer or the fixed 2 GiB.
  void RoomTick(const RoomFacts& facts);
  // A film the card gave back in processor memory.
  void RecordRefusal(const StreamFacts& facts);
  // A slot on the card for one decoder reserving `bytes`: none when 3 decoders
  // (4 for playback) hold one, or when the bytes do not fit (`no_room`).
  std::shared_ptr<void> TakeSlot(bool playback, std::uint64_t bytes, bool* no_room);
  // A new reference to the device while the route is ready, else null.
  AVBufferRef* DeviceRef();
  // A picture the card delivered: the run of failures ends.
  void RecordGpuPicture();
  // A decode failed on the card; the third in a row stops the route until
  // the next start. True when this one stopped it.
  bool RecordCardFailure();
  // Tests: a stand-in device, as MakeDevice would keep it, with the route on
  // and the converter ready; ResetForTest puts everything back to the start.
  void AdoptDeviceForTest(AVBufferRef* device, Api api);
  void ResetForTest();
  // Waits for a device-making thread (tests and shutdown).
  void WaitStarted();

  bool enabled() const { return enabled_.load(); }
  bool ready() const { return ready_.load(); }
  int state() const { return state_.load(); }
  Api api() const { return api_.load(); }
  std::string reason() const;
  std::uint64_t devices_made() const;
  int refusals_kept() const;
  // Video memory the decoders may reserve and where that figure came from
  // (0 the drawing budget, 1 the card's memory, 2 the fixed 2 GiB).
  std::uint64_t room_bytes() const { return room_bytes_.load(); }
  int room_source() const { return room_source_.load(); }
  int open_on_card() const { return open_on_card_.load(); }
  std::uint64_t reserved_bytes() const { return reserved_bytes_.load(); }
  std::uint64_t gpu_pictures() const { return gpu_pictures_.load(); }
  std::uint64_t card_failures() const { return card_failures_.load(); }
  std::uint64_t card_give_ups() const { return card_give_ups_.load(); }
  std::uint64_t caps_queries() const { return caps_queries_.load(); }

 private:
  void PublishLocked();
  void ReleaseDeviceLocked();

  mutable std::mutex mut_;
  std::atomic<bool> enabled_{false}, ready_{false};
  std::atomic<int> state_{0};
  std::atomic<Api> api_{Api::None};
  bool converter_ready_ = false, converter_unavailable_ = false;
  bool starting_ = false, disabled_ = false, init_started_ = false, interface_known_ = false;
  std::string reason_;
  AVBufferRef* device_ = nullptr;
  std::uint64_t devices_made_ = 0;
  RefusalMemory refusals_;
  std::vector<std::pair<StreamKind, Caps>> caps_;
  int threads_running_ = 0;
  std::atomic<std::uint64_t> room_bytes_{std::uint64_t(2) << 30};
  std::atomic<int> room_source_{2};
  std::atomic<int> open_on_card_{0};
  std::atomic<std::uint64_t> reserved_bytes_{0}, gpu_pictures_{0}, card_failures_{0}, card_give_ups_{0};
  std::mutex room_mut_;
  std::atomic<bool> room_changed_{false};
  std::atomic<int> failures_in_row_{0};
  std::atomic<std::uint64_t> caps_queries_{0};
  // The card's memory, last asked at `last_card_query_` (state lock).
  double last_card_query_ = -1;
  bool card_measured_ = false;
  std::uint64_t card_free_bytes_ = 0, card_total_bytes_ = 0;
  // The inputs of the last room computation (render tick only).
  bool room_computed_ = false;
  std::uint64_t last_budget_ = 0, last_usage_ = 0, last_ring_ = 0, last_reserved_ = 0;
  friend void RecordGiveUp(const StreamFacts&, bool);
};

// "nvdec" and the others in capitals, "CPU" for none.
std::string ApiCapitals(Api api);

// The route each clip's decoder took (at most 64 clips, the oldest note
// dropped); a note from a playback decoder is not replaced by another's.
class RouteNotes {
 public:
  struct Entry {
    std::string route, reason;
    std::uint64_t stamp = 0;
    bool from_playback = false;
  };
  void Note(const std::string& key, const std::string& route, const std::string& reason, bool from_playback);
  bool Find(const std::string& key, Entry* out) const;
  void Clear();
  size_t size() const;

 private:
  mutable std::mutex mut_;
  std::map<std::string, Entry> entries_;
  std::uint64_t counter_ = 0;
};

}  // namespace gpu_decode

extern gpu_decode::RouteNotes g_gpu_decode_routes;

namespace gpu_decode {

}  // namespace gpu_decode

namespace gpu_decode {

struct DecoderGpu;

// At a decoder's open: the device to decode on when the card takes this film
// (admitted, not failed on before, a slot free), else null and the decoder
// decodes on the processor. `*api` is the device's interface.
// `full_range`: the stream declares one of the full-range "J" formats.
AVBufferRef* DeviceForOpen(DecoderGpu& state, const StreamFacts* facts, const std::string& path, bool playback,
                           Api* api, bool full_range = false);
// The card gave a picture back in processor memory: kept in the refusal
// memory so such films stay off the card for a while (when the facts are
// known; the give-up is counted either way).
void RecordGiveUp(const StreamFacts& facts, bool facts_valid = true);
// Replaces a frame in the card's memory by its copy in processor memory,
// with the frame's properties; false leaves the frame as it was. `error`
// gets the library's code of a failure.
bool DownloadInPlace(AVFrame* frame, int* error = nullptr);
// Before each read: a decoder on the card whose card failed, gave up, gave a
// picture of the wrong size or is no longer wanted opens the movie again on
// the processor at the frame due; an intra-only film the card now takes
// moves onto it. False when the reopening fails.
bool BeforeRead(FFmpegDecoder& decoder);
bool ReopenFor(FFmpegDecoder& decoder, int frame);
// The texts of a stop after three failures in a row.
std::string ThreeFailuresReason();

}  // namespace gpu_decode

extern std::atomic<bool> g_gpu_decode_chosen;

// The user's switch: SetGpuVideoDecode also records that the user chose.
void ApplyGpuVideoDecode(bool on);
void SetGpuVideoDecode(bool on);
// The Preferences line of the route (`track_a_route` the route noted for the
// movie on screen: "" none yet, "cpu" or an interface name; `why` its reason).
std::string GpuDecodePrefsLine(const std::string& track_a_route, const std::string& why);
// Each rendered frame, from the GPU YUV route's tick: `refresh_ring_budget`
// recomputes the VRAM ring's budget when a slot changed, `room_facts` reads
// the drawing card's figures after it.
void GpuDecodeRenderTick(const std::function<void()>& refresh_ring_budget,
                         const std::function<gpu_decode::RoomFacts()>& room_facts);
// Bytes the decoders hold on the card that the VRAM ring's budget leaves
// free (0 when the budget was `measured`, which already sees them, or for
// NVDEC on a card sharing system memory).
std::uint64_t GpuDecodeRingBudgetShare(bool measured);
// Bytes the memory ledger counts as system memory for the decoders: their
// reservation on a card sharing system memory, except through NVDEC.
std::uint64_t GpuDecodeRamLedgerBytes();
// The route of a track's movie: ("cpu", "the beta is off") with the route
// off, two empty texts when nothing is noted.
std::pair<std::string, std::string> GpuDecodeRouteOfTrack(bool track_b);
// Decode threads, for each movie frame while the route is on: notes the
// route its decoder took and why the processor decodes it.
void GpuDecodeNoteFrame(const std::string& key, bool on_card, bool playback);
