/*
 * Runs the Steps view: a stack of playlists compared line by line, shown one step at a time
 * through the A/B compare or side by side in a grid. StepsViewFrame drives it once per frame: it
 * takes what the background threads delivered, starts or leaves the view, keeps the clock step
 * equal to the playlist, draws, and then tells track B and the compare switches what to show.
 * StepsGateHolds reads the grid's picture rings to hold the playhead until the panes have their
 * next frame. IPC requests change the same stack, and generation counters tell the caches when to
 * rebuild.
 */
#include "app/compare/steps_view.h"

#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>

#include "app/core/log.h"
#include "app/compare/steps_load.h"
#include "app/compare/steps_worker.h"
#include "app/core/native_dialog.h"
#include "ui/shell/notifications.h"
#include "app/routes/thumbnail_gl.h"
#include "app/compare/track_b_media.h"
#include "compare/versions/version_matrix_state.h"
#include "media/frame_numbers.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/sequence_store.h"
#include "render/grading_shader.h"
#include "compare/steps/steps_ipc.h"
#include "playlist/playlist_manager.h"
#include "playlist/shot_numbering.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/viewer_layout.h"

using nlohmann::json;

// Showing another step moves `generation` alone, while new rows or lengths move
// `content_generation` too; so switching steps rebuilds the bar but not the alignment.
StepsStack::Stack g_steps_stack;
bool g_steps_active = false;
int g_steps_display = 0;
StepsView::Look g_steps_look = 0;
// Names the stack that background work was started for. It grows when the stack is replaced or a
// build from files begins, and results carrying an older number are not put into the stack.
std::uint64_t g_steps_serial = 0;
std::string g_steps_last_refusal;
int g_steps_grid_frame = -10;
std::vector<StepsPaneDrawn> g_steps_panes_drawn;

namespace {

std::string g_steps_send_toast;
double g_steps_send_toast_since = 0.0;
StepsStack::SendUndo g_steps_send_undo;
double g_steps_send_since = 0.0;
// The outcome of the last send that reached the stack functions, kept for the status reply;
// refusals before that point are not stored here.
struct SendLast {
  bool ok = false;
  int step = -1;
  int replaced = 0;
  int filled = 0;
  std::string reason;
} g_steps_send_last;

StepsStack::Alignment g_alignment;
bool g_alignment_built = false;

// Probes asked and failed, by media path.
std::set<std::string> g_steps_probing;
std::map<std::string, double> g_steps_probe_failed;  // ms of the steady clock
// Lengths found, so the clock step's rows keep them across playlist refreshes.
std::unordered_map<std::string, std::pair<int, int>> g_steps_known_lengths;

// The pane pictures: a few decoded frames per step, kept for one clip.
struct PaneSlot {
  std::uint32_t texture = 0;
  int width = 0, height = 0;
};
// A frame found in `slots`, `asked` or `empty` is not requested again. TakePictures moves it out
// of `asked`, into `slots` with a picture or into `empty` without one, so a frame known to be
// empty is left alone until the ring changes clip.
struct PaneRing {
  std::string path;
  std::map<int, PaneSlot> slots;
  std::set<int> asked;
  std::set<int> empty;  // frames that came back without a picture
};
constexpr std::size_t kRingSlots = 12;
std::array<PaneRing, StepsStack::kMaxSteps> g_pane_rings;

// The playhead gate.
struct Gate {
  // One flag per pane that kept the playhead waiting too long; the gate no longer waits for it.
  std::vector<bool> given_up;
  bool waiting = false;
  bool logged = false;
  double since_ms = 0.0;
  int waits = 0;
  double longest_wait_ms = 0.0;
} g_steps_gate;
std::uint64_t g_steps_gate_generation = ~0ull;
int g_steps_gate_line = -2;

// The compare state the view borrows, kept to be given back at the leave.
struct Saved {
  bool valid = false;
  bool ab_mode = false;
  int ab_view = 1;
  bool difference = false;
  bool audio_a = true, audio_b = true;
  bool pinned = false;
  std::string b_path;
} g_steps_saved;

// The track-B request.
std::string g_steps_b_asked;
bool g_steps_b_ready = false;
int g_steps_b_reasks = 0;
// When the last ask was made, by clock and by frame. A frame of -1 means no ask is outstanding, so
// B counts as ready.
double g_steps_b_ask_ms = -1.0;
int g_steps_b_ask_frame = -1;
// The compare picture last put on screen, in the numbers of the want's `paint`; it stays up while
// B loads the next clip.
int g_steps_painted = 0;
StepsView::Want g_steps_want;
// The loop's sound switches, as the last frame gave them.
const bool* g_sound_a = nullptr;
// Read by the status block between frames, so the switches pointed to must outlive the frame. Null
// before the first frame, when the status reports A on and B off.
const bool* g_sound_b = nullptr;

std::vector<ShotSteps::Row> g_steps_rows;
std::uint64_t g_steps_rows_generation = 0;
std::uint64_t g_steps_rows_matrix_generation = 0;
bool g_steps_rows_built = false;
ShotSteps::Cache g_shot_steps_cache;

bool SameRows(const std::vector<ShotSteps::Row>& a, const std::vector<ShotSteps::Row>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].path != b[i].path || a[i].shot != b[i].shot || a[i].step != b[i].step || a[i].version != b[i].version)
      return false;
  return true;
}

// Byte for byte: the matrix files rows by their own paths.
bool ShotHoldsPath(const MatrixShot& shot, const std::string& path) {
  for (const auto& [key, dept] : shot.departments)
    for (const MatrixVersion& v : dept.versions)
      if (v.item.path == path) return true;
  return false;
}

// What the finder reads of a matrix shot; the caller holds g_matrix_mut.
ShotSteps::MatrixShot StepsShotOf(const MatrixShot& shot) {
  ShotSteps::MatrixShot out;
  for (const auto& [key, dept] : shot.departments) {
    ShotSteps::MatrixDepartment& d = out.departments[key];
    d.active = dept.active;
    for (const MatrixVersion& v : dept.versions) d.versions.push_back({v.name, v.item.path, v.available});
  }
  return out;
}

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
double NowSeconds() { return NowMs() / 1000.0; }

int UiFrame() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0; }
// At frame 100 a drawing from frame 98 counts and one from 97 does not.
bool DrawnRecently(int frame) { return UiFrame() - frame <= 2; }

// Deletes the textures before the map that holds their ids is emptied; the other way round the ids
// would be lost and the textures would stay allocated.
void ClearRing(PaneRing& r) {
  for (auto& [f, slot] : r.slots)
    if (slot.texture) DeleteThumbnailTexture(slot.texture);
  r = PaneRing{};
}

void DropPanePictures() {
  for (PaneRing& r : g_pane_rings) ClearRing(r);
}

// The ring of `step` for `path`, emptied when it held another clip.
PaneRing& RingFor(int step, const std::string& path) {
  PaneRing& r = g_pane_rings[static_cast<std::size_t>(step)];
  if (r.path != path) {
    ClearRing(r);
    r.path = path;
  }
  return r;
}

void AskFrame(int step, const std::string& path, int frame, int width) {
  // RingFor comes first: a new clip empties the ring, so frames noted for the old clip cannot
  // block the request.
  PaneRing& r = RingFor(step, path);
  if (r.slots.count(frame) || r.asked.count(frame) || r.empty.count(frame)) return;
  r.asked.insert(frame);
  StepsAskPicture(step, path, frame, width);
}

int CurrentLine() { return g_current_playlist_idx.load(); }

}  // namespace

std::vector<StepsStack::Row> StepsPlaylistRows() {
  std::vector<StepsStack::Row> rows;
  // Held over the whole walk, so the copied rows belong to one state of the playlist and can be
  // used after the lock is released.
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  const auto& all = g_playlist.rows_unlocked();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const PlaylistItem& it = all[i];
    StepsStack::Row r;
    r.path = it.path;
    r.name = !it.display_name.empty() ? it.display_name : StepsStack::FileName(it.path);
    r.frames = it.duration_frames;
    r.start = ShotFirstNumber(ShotNumberingForRow(static_cast<std::int32_t>(i)));
    // The playlist's own length wins; a length found by probing fills in for a missing one.
    // Failing both it stays 0, which makes ProbeLine ask for it.
    if (r.frames <= 0) {
      const auto k = g_steps_known_lengths.find(it.path);
      if (k != g_steps_known_lengths.end()) r.frames = k->second.first;
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

StepsStack::Step StepsCurrentPlaylistStep() {
  StepsStack::Step s;
  s.source = "current";
  s.rows = StepsPlaylistRows();
  s.name = StepsStack::SharedStepWord(s.rows, g_shot_steps_params.synonyms);
  if (s.name.empty()) s.name = "Current";
  return s;
}

// Both counters go past those of either stack, so a cache built for the old stack cannot take the
// new one for its own: generation 7 replaced by a fresh stack at 2 gives 8. The new serial makes
// reads still under way for the old stack stale.
void StepsReplace(StepsStack::Stack stack) {
  ++g_steps_serial;
  const std::uint64_t g = std::max(g_steps_stack.generation, stack.generation) + 1;
  const std::uint64_t cg = std::max(g_steps_stack.content_generation, stack.content_generation) + 1;
  g_steps_stack = std::move(stack);
  g_steps_stack.generation = g;
  g_steps_stack.content_generation = cg;
}

void StepsShow(int step) {
  if (step < 0 || step >= static_cast<int>(g_steps_stack.steps.size()) || step == g_steps_stack.current) return;
  g_steps_stack.current = step;
  ++g_steps_stack.generation;
  LogMsg("[Steps] on screen: " + g_steps_stack.steps[static_cast<std::size_t>(step)].name);
}

void StepsShowNext(int delta) {
  const int n = static_cast<int>(g_steps_stack.steps.size());
  if (n == 0) return;
  const int cur = g_steps_stack.current;
  if (cur < 0 || cur >= n) {
    StepsShow(0);
    return;
  }
  // The second modulo brings a negative remainder back into range: from step 0 of 3, -1 gives (-1
  // + 3) % 3 = 2.
  StepsShow(((cur + delta) % n + n) % n);
}

const StepsStack::Alignment& StepsAlignmentNow() {
  if (!g_alignment_built || g_alignment.generation != g_steps_stack.content_generation) {
    g_alignment = StepsStack::Align(g_steps_stack);
    g_alignment_built = true;
  }
  return g_alignment;
}

// ---- Shot steps of a row --------------------------------------------------

const std::vector<ShotSteps::Row>& ShotStepsRowsNow() {
  // The rows are collected on each call, and the kept copy is replaced only when a compared field
  // or the matrix generation differs. The reference returned stays valid, but its contents change
  // with a later rebuild; StepsFindByName works on a copy.
  std::vector<ShotSteps::Row> rows;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    for (const PlaylistItem& it : g_playlist.rows_unlocked()) {
      const TrackingMetadata& t = it.x_tracking;
      rows.push_back(ShotSteps::Row{it.path, t.shot_name, t.task, t.version_id.empty() ? it.version_tag : t.version_id});
    }
  }
  const std::uint64_t matrix_generation = g_matrix_generation.load();
  if (g_steps_rows_built && matrix_generation == g_steps_rows_matrix_generation && SameRows(rows, g_steps_rows))
    return g_steps_rows;
  g_steps_rows = std::move(rows);
  g_steps_rows_matrix_generation = matrix_generation;
  g_steps_rows_built = true;
  // Moves for a matrix change too, so the finder's cache is rebuilt for new versions under
  // unchanged rows.
  ++g_steps_rows_generation;
  return g_steps_rows;
}

// Finds which shot the row belongs to and then its steps. A matrix shot holding the row's path in
// a named sequence comes first, then the row's own shot name, then a match under DefaultSeq. When
// the row's name decides, the matrix is left out and the finder works from the playlist rows
// alone. A line outside `rows` has no path, so nothing is looked up in the matrix.
ShotSteps::Result ShotStepsOfRow(const std::vector<ShotSteps::Row>& rows, int line, StepsShotRef& ref) {
  ref = StepsShotRef{};
  std::string path, row_shot;
  if (line >= 0 && line < static_cast<int>(rows.size())) {
    path = rows[static_cast<std::size_t>(line)].path;
    row_shot = rows[static_cast<std::size_t>(line)].shot;
  }
  // The finder reads the matrix, so no writer may change it meanwhile.
  std::lock_guard<std::mutex> lk(g_matrix_mut);
  const std::uint64_t matrix_generation = g_matrix_generation.load();
  const MatrixShot* named = nullptr;
  const MatrixShot* fallback = nullptr;
  std::string named_seq, named_shot, fallback_seq, fallback_shot;
  if (!path.empty()) {
    for (const auto& [seq_name, seq] : g_matrix) {
      const bool default_seq = seq_name == "DefaultSeq";
      // Each kind is settled by its first match, so later named sequences are passed over while
      // DefaultSeq can still be searched.
      if (default_seq ? fallback != nullptr : named != nullptr) continue;
      for (const auto& [shot_name, shot] : seq.shots) {
        if (ShotHoldsPath(shot, path)) {
          (default_seq ? fallback : named) = &shot;
          (default_seq ? fallback_seq : named_seq) = seq_name;
          (default_seq ? fallback_shot : named_shot) = shot_name;
          break;
        }
      }
    }
  }
  const MatrixShot* matrix_shot = nullptr;
  if (named) {
    ref.sequence = named_seq;
    ref.shot = named_shot;
    matrix_shot = named;
  } else if (!ShotSteps::Fold(row_shot).empty()) {
    ref.shot = row_shot;
  } else if (fallback) {
    ref.sequence = fallback_seq;
    ref.shot = fallback_shot;
    matrix_shot = fallback;
  }
  ref.in_matrix = matrix_shot != nullptr;
  ShotSteps::MatrixShot steps_shot;
  if (matrix_shot) steps_shot = StepsShotOf(*matrix_shot);
  const ShotSteps::MatrixShot* shot = matrix_shot ? &steps_shot : nullptr;
  // The zero byte keeps the parts apart: without it sequence ab with shot c and sequence a with
  // shot bc would share a key. The first letter separates answers drawn with the matrix from those
  // drawn from the rows alone.
  const std::string key = std::string(shot ? "t" : "r") + ref.sequence + std::string(1, '\0') + ref.shot;
  ShotSteps::Cache& c = g_shot_steps_cache;
  const std::uint64_t params_gen = g_shot_steps_params_generation.load();
  // Rows older than the matrix are served without caching, so a stale answer
  // never enters the cache.
  if (g_steps_rows_matrix_generation != matrix_generation)
    return ShotSteps::Select(ShotSteps::FindAll(shot, ref.shot, rows, g_shot_steps_params), line, path,
                             g_shot_steps_params);
  if (!c.valid || c.key != key || c.params_generation != params_gen || c.rows_generation != g_steps_rows_generation ||
      c.matrix_generation != g_steps_rows_matrix_generation) {
    c.found = ShotSteps::FindAll(shot, ref.shot, rows, g_shot_steps_params);
    c.key = key;
    c.params_generation = params_gen;
    c.matrix_generation = g_steps_rows_matrix_generation;
    c.rows_generation = g_steps_rows_generation;
    c.valid = true;
    ++c.builds;
  }
  // Chosen afresh on each call, because two rows of one shot share the found steps but not the
  // line and path they are asked for.
  return ShotSteps::Select(c.found, line, path, g_shot_steps_params);
}

// Asks the finder about each playlist row and turns the answers into a new stack. The old stack is
// replaced only after the filling succeeded; a refusal leaves it alone and puts the cause in
// `reason`.
bool StepsFindByName(std::string& reason) {
  const std::vector<ShotSteps::Row> rows = ShotStepsRowsNow();
  const std::vector<StepsStack::Row> playlist = StepsPlaylistRows();
  // The two lists are read under separate locks, so a row added between them would shift the lines
  // against each other.
  if (rows.size() != playlist.size()) {
    reason = "the playlist changed meanwhile";
    return false;
  }
  std::vector<std::string> row_steps;
  std::vector<std::vector<StepsStack::FoundStep>> found;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    StepsShotRef ref;
    // The cache serves one shot at a time.
    g_shot_steps_cache.valid = false;
    const ShotSteps::Result r = ShotStepsOfRow(rows, static_cast<int>(i), ref);
    row_steps.push_back(r.current_step >= 0 ? r.steps[static_cast<std::size_t>(r.current_step)].name : "");
    std::vector<StepsStack::FoundStep> line;
    for (const ShotSteps::ShotStep& s : r.steps) {
      if (s.default_version < 0 || s.default_version >= static_cast<int>(s.versions.size())) continue;
      const ShotSteps::StepVersion& v = s.versions[static_cast<std::size_t>(s.default_version)];
      if (v.path.empty() || !v.available) continue;
      line.push_back(StepsStack::FoundStep{s.name, v.path, StepsStack::FileName(v.path), 0, 1});
    }
    found.push_back(std::move(line));
  }
  StepsStack::FillResult fill = StepsStack::FillFromShotSteps(playlist, row_steps, found);
  if (!fill.ok) {
    reason = fill.error;
    return false;
  }
  const std::size_t count = fill.stack.steps.size();
  StepsReplace(std::move(fill.stack));
  LogMsg("[Steps] found by name: " + std::to_string(count) + " steps" +
         (fill.left_out > 0 ? ", " + std::to_string(fill.left_out) + " more left out" : ""));
  return true;
}

std::string StepsTrackBMedia() {
  if (g_is_video_b.load()) {
    std::lock_guard<std::mutex> lk(g_video_path_mut);
    return g_video_path_b;
  }
  return g_sequence_store_b.Empty() ? std::string() : g_sequence_store_b.First();
}

// A movie must match the path exactly; a sequence is compared with DropSequenceKey applied to both
// sides. An empty path is never held.
bool StepsTrackBHolds(const std::string& path) {
  if (path.empty()) return false;
  if (g_is_video_b.load()) {
    std::lock_guard<std::mutex> lk(g_video_path_mut);
    return g_video_path_b == path;
  }
  return !g_sequence_store_b.Empty() && DropSequenceKey(g_sequence_store_b.First()) == DropSequenceKey(path);
}

// ---- Per frame ------------------------------------------------------------

namespace {

void SetAbMode(const StepsFrameInput& in, bool on) {
  if (in.ab_mode) *in.ab_mode = on;
}

// Asks track B for `path` and carries the want's compare picture out: the
// previous picture stays while B loads, at most a second.
void CarryOutWant(const StepsFrameInput& in, const StepsView::Want& want) {
  g_steps_want = want;
  g_sound_a = in.audio_a;
  g_sound_b = in.audio_b;
  const int frame = UiFrame();
  // With nothing to show, a compare still on is switched off, and the sound goes back to A alone.
  if (!want.valid) {
    if (g_steps_painted != 0 || (in.ab_mode && *in.ab_mode)) {
      SetAbMode(in, false);
      g_viewer_compare.ab_view = 0;
      g_viewer_compare.ab_difference = false;
      g_steps_painted = 0;
    }
    if (in.audio_a) *in.audio_a = true;
    if (in.audio_b) *in.audio_b = false;
    return;
  }
  if (!want.b_path.empty() && in.cache) {
    bool ask = false;
    // A new path is asked for at once. If B does not hold it on a following frame it is asked for
    // again, twice at most, so one path gets up to three asks and a file that cannot load does not
    // cause a request on every frame.
    if (want.b_path != g_steps_b_asked) {
      g_steps_b_reasks = 0;
      ask = true;
    } else if (!StepsTrackBHolds(want.b_path) && g_steps_b_reasks <= 1) {
      ++g_steps_b_reasks;
      ask = true;
    }
    if (ask) {
      PutPathOnTrackB(want.b_path, *in.cache, [&in](bool on) { SetAbMode(in, on); });
      g_steps_b_asked = want.b_path;
      g_steps_b_ask_ms = NowMs();
      g_steps_b_ask_frame = frame;
      g_steps_b_ready = false;
    }
  }
  // B is ready when it holds the asked clip with its frames known, on a later frame than the ask:
  // asked in frame 40, ready in 41 at the earliest. After a second it counts as ready in any case,
  // so a clip that never loads cannot keep the old picture up for good.
  if (!g_steps_b_ready) {
    const bool frames_known = g_is_video_b.load() ? g_video_total_frames_b.load() > 0 : !g_sequence_store_b.Empty();
    g_steps_b_ready = g_steps_b_ask_frame < 0 ||
                      (frame > g_steps_b_ask_frame && StepsTrackBHolds(g_steps_b_asked) && frames_known) ||
                      NowMs() - g_steps_b_ask_ms >= 1000.0;
  }
  // Paint 0 gives view 0, paint 1 gives view 2, and 2 and 3 both give view 1, with the difference
  // on for 3.
  auto paint = [](int p) {
    g_viewer_compare.ab_view = p == 1 ? 2 : p == 0 ? 0 : 1;
    g_viewer_compare.ab_difference = p == 3;
  };
  // Three cases: the wanted picture once B is ready, the previous picture while it is not, and no
  // compare picture at all. In the middle case `g_steps_painted` keeps its old value, so it still
  // names what is on screen.
  if (want.paint != 0 && g_steps_b_ready) {
    SetAbMode(in, true);
    g_steps_painted = want.paint;
    paint(want.paint);
  } else if (want.paint != 0) {
    paint(g_steps_painted);
    SetAbMode(in, want.has_b || g_steps_painted != 0);
  } else {
    SetAbMode(in, want.has_b);
    g_steps_painted = 0;
    paint(0);
  }
  if (in.audio_a) *in.audio_a = want.audio_a;
  if (in.audio_b) *in.audio_b = want.audio_b;
}

// Must run before the view touches the compare state, as RestoreCompare gives back just what is
// stored here. A missing sound switch is stored as on.
void SaveCompare(const StepsFrameInput& in) {
  g_steps_saved.valid = true;
  g_steps_saved.ab_mode = in.ab_mode && *in.ab_mode;
  g_steps_saved.ab_view = g_viewer_compare.ab_view;
  g_steps_saved.difference = g_viewer_compare.ab_difference;
  g_steps_saved.audio_a = !in.audio_a || *in.audio_a;
  g_steps_saved.audio_b = !in.audio_b || *in.audio_b;
  g_steps_saved.pinned = g_track_b_pinned.load();
  g_steps_saved.b_path = StepsTrackBMedia();
  // A row change must not take the step's clip off B.
  g_track_b_pinned.store(true);
  // B's present clip counts as already asked for and ready, so a first want for that same clip
  // starts no load.
  g_steps_b_asked = g_steps_saved.b_path;
  g_steps_b_reasks = 0;
  g_steps_b_ask_frame = -1;
  g_steps_b_ready = true;
}

void RestoreCompare(const StepsFrameInput& in) {
  if (!g_steps_saved.valid) return;
  // The clip goes back first, because loading it can switch the compare mode through the callback;
  // the saved mode is written after it and so has the last word. A clip B still holds is not
  // loaded again.
  if (in.cache && !StepsTrackBHolds(g_steps_saved.b_path)) {
    if (g_steps_saved.b_path.empty()) EmptyTrackB(*in.cache, [&in](bool on) { SetAbMode(in, on); });
    else PutPathOnTrackB(g_steps_saved.b_path, *in.cache, [&in](bool on) { SetAbMode(in, on); });
  }
  SetAbMode(in, g_steps_saved.ab_mode);
  g_viewer_compare.ab_view = g_steps_saved.ab_view;
  g_viewer_compare.ab_difference = g_steps_saved.difference;
  if (in.audio_a) *in.audio_a = g_steps_saved.audio_a;
  if (in.audio_b) *in.audio_b = g_steps_saved.audio_b;
  g_track_b_pinned.store(g_steps_saved.pinned);
  g_steps_painted = 0;
  g_steps_b_ready = true;
  g_steps_saved.valid = false;
}

void TakeLengths() {
  if (g_steps_lengths_count.load() == 0) return;
  std::vector<StepsRowLength> got;
  {
    std::lock_guard<std::mutex> lk(g_steps_lengths_mut);
    got.swap(g_steps_lengths);
    g_steps_lengths_count.store(0);
  }
  bool changed = false;
  for (const StepsRowLength& r : got) {
    // Remembered by path before the row is checked, so a length found for a stack since replaced
    // still serves the playlist rows.
    g_steps_probing.erase(r.path);
    if (r.frames <= 0) {
      g_steps_probe_failed[r.path] = NowMs();
    } else {
      g_steps_probe_failed.erase(r.path);
      g_steps_known_lengths[r.path] = {r.frames, r.start};
    }
    // A result for another stack, a removed row or changed media is dropped.
    if (r.serial != g_steps_serial || r.step < 0 || r.step >= static_cast<int>(g_steps_stack.steps.size())) continue;
    auto& rows = g_steps_stack.steps[static_cast<std::size_t>(r.step)].rows;
    if (r.row < 0 || r.row >= static_cast<int>(rows.size())) continue;
    StepsStack::Row& row = rows[static_cast<std::size_t>(r.row)];
    if (row.path != r.path || r.frames <= 0) continue;
    row.frames = r.frames;
    row.start = r.start;
    changed = true;
  }
  if (changed) {
    ++g_steps_stack.generation;
    ++g_steps_stack.content_generation;
  }
}

void TakeLoaded() {
  // An error wins, then a stale serial; after that a whole stack replaces the present one and a
  // single step is added to it. Replacing moves the serial, so a later record of the same batch
  // that was started before is reported as dropped.
  for (StepsLoaded& r : StepsTakeLoaded()) {
    std::string message = r.error;
    if (message.empty() && r.serial != g_steps_serial) {
      message = "a playlist read for an earlier stack was dropped";
    } else if (message.empty() && r.whole_stack) {
      StepsReplace(std::move(r.stack));
    } else if (message.empty()) {
      StepsStack::AddStep(g_steps_stack, std::move(r.step), message);
    }
    if (message.empty()) continue;
    g_steps_last_refusal = message;
    LogMsg("[Steps] " + message);
    AddLocalNotification("Steps: " + message, NotificationRoleColour("notify_info"));
  }
}

void TakePictures() {
  for (StepsPicture& p : StepsTakePictures()) {
    if (p.step < 0 || p.step >= StepsStack::kMaxSteps) continue;
    PaneRing& r = g_pane_rings[static_cast<std::size_t>(p.step)];
    if (r.path != p.path) continue;  // the pane moved to another clip meanwhile
    r.asked.erase(p.frame);
    // A negative width leaves the frame in none of the sets, so it can be asked for again; a
    // picture without pixels marks it empty, and then it is not.
    if (p.width < 0) continue;
    if (p.rgba.empty()) {
      r.empty.insert(p.frame);
      continue;
    }
    PaneSlot& slot = r.slots[p.frame];
    if (slot.texture && slot.width == p.width && slot.height == p.height) {
      RefillThumbnailTexture(slot.texture, p.width, p.height, p.rgba.data());
    } else {
      if (slot.texture) DeleteThumbnailTexture(slot.texture);
      slot.texture = MakeThumbnailTexture(p.width, p.height, p.rgba.data());
    }
    slot.width = p.width;
    slot.height = p.height;
    if (!slot.texture) r.slots.erase(p.frame);
    // The frame farthest from the new one makes room.
    while (r.slots.size() > kRingSlots) {
      // With frames 100 to 111 held, the arrival of 112 makes 13 and drops 100, at distance 12. On
      // equal distances the lower frame goes, as only a larger distance replaces the first one
      // found.
      auto far = r.slots.begin();
      int far_d = -1;
      for (auto it = r.slots.begin(); it != r.slots.end(); ++it) {
        const int d = std::abs(it->first - p.frame);
        if (d > far_d) far = it, far_d = d;
      }
      if (far->second.texture) DeleteThumbnailTexture(far->second.texture);
      r.slots.erase(far);
    }
  }
}

// Asks for the length of each step's media on this line. Media with a known length, a probe under
// way or a failure less than 3 s old is passed over, so calling it on every drawn frame does not
// flood the worker.
void ProbeLine(int line) {
  if (line < 0) return;
  const double now = NowMs();
  for (std::size_t s = 0; s < g_steps_stack.steps.size(); ++s) {
    const auto& rows = g_steps_stack.steps[s].rows;
    if (line >= static_cast<int>(rows.size())) continue;
    const StepsStack::Row& r = rows[static_cast<std::size_t>(line)];
    if (r.path.empty() || r.frames > 0 || g_steps_probing.count(r.path)) continue;
    const auto failed = g_steps_probe_failed.find(r.path);
    if (failed != g_steps_probe_failed.end() && now - failed->second < 3000.0) continue;
    g_steps_probing.insert(r.path);
    StepsAskLength(StepsRowLength{g_steps_serial, static_cast<int>(s), line, r.path, 0, 1});
  }
}

// The clock step follows the playlist on screen.
void KeepClockStep() {
  const int c = g_steps_stack.clock;
  if (c < 0 || c >= static_cast<int>(g_steps_stack.steps.size())) return;
  std::vector<StepsStack::Row> rows = StepsPlaylistRows();
  auto& have = g_steps_stack.steps[static_cast<std::size_t>(c)].rows;
  // An unknown length in the playlist is not a difference as long as path, name and start agree;
  // otherwise a row whose length is known only to the step could move the counters on every frame.
  bool same = rows.size() == have.size();
  for (std::size_t i = 0; same && i < rows.size(); ++i)
    same = rows[i].path == have[i].path && rows[i].name == have[i].name &&
           (rows[i].frames == have[i].frames || rows[i].frames <= 0) && rows[i].start == have[i].start;
  if (same || rows.empty()) return;
  // Row by row, a length already found is carried over when the same path still stands on the same
  // line. An empty playlist does not get here and leaves the old rows in place.
  for (std::size_t i = 0; i < rows.size() && i < have.size(); ++i)
    if (rows[i].frames <= 0 && rows[i].path == have[i].path) rows[i].frames = have[i].frames;
  have = std::move(rows);
  ++g_steps_stack.generation;
  ++g_steps_stack.content_generation;
}

// Saves the compare state first, then seeds an empty stack with the playlist on screen and shows
// the clock step. Steps from an earlier visit are still there, as Leave does not empty the stack.
void Start(const StepsFrameInput& in) {
  SaveCompare(in);
  g_steps_look = 0;
  if (g_steps_stack.steps.empty() && !g_playlist.empty()) {
    std::string why;
    if (!StepsStack::AddStep(g_steps_stack, StepsCurrentPlaylistStep(), why)) g_steps_last_refusal = why;
  }
  if (g_steps_stack.clock >= 0 && g_steps_stack.clock < static_cast<int>(g_steps_stack.steps.size()) &&
      g_steps_stack.current != g_steps_stack.clock) {
    g_steps_stack.current = g_steps_stack.clock;
    ++g_steps_stack.generation;
  }
  g_steps_active = true;
  LogMsg("[Steps] on: " + std::to_string(g_steps_stack.steps.size()) + " step(s)");
}

// Gives back the compare state and frees the pane textures; the cleared rings also make pictures
// still on their way fall out in TakePictures.
void Leave(const StepsFrameInput& in) {
  RestoreCompare(in);
  g_steps_active = false;
  DropPanePictures();
  g_steps_panes_drawn.clear();
  LogMsg("[Steps] off");
}

void DrawToast() {
  if (g_steps_send_toast.empty()) return;
  if (NowSeconds() - g_steps_send_toast_since >= 6.0) {
    g_steps_send_toast.clear();
    return;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float s = g_dpi_scale.load() > 0.0f ? g_dpi_scale.load() : 1.0f;
  const float p = std::round(10.0f * s);
  const ImVec2 t = ImGui::CalcTextSize(g_steps_send_toast.c_str());
  const float x = vp->Pos.x + (vp->Size.x - t.x) / 2.0f - p;
  const float y = vp->Pos.y + vp->Size.y - t.y - 6.0f * p;
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  dl->AddRectFilled(ImVec2(x, y), ImVec2(x + t.x + 2 * p, y + t.y + p), ImGui::GetColorU32(ImGuiCol_PopupBg),
                    std::round(6.0f * s));
  dl->AddText(ImVec2(x + p, y + p / 2), ImGui::GetColorU32(ImGuiCol_Text), g_steps_send_toast.c_str());
}

// Draws one pane per step: asks for the frame the pane should show, draws what the ring can offer
// meanwhile, and notes for the status which frame was wanted and which was drawn. The line after
// the current one is probed as well, so its lengths are under way before it is shown.
void DrawGrid(const StepsFrameInput& in) {
  const int line = CurrentLine();
  ProbeLine(line);
  ProbeLine(line + 1);
  // An area this small draws nothing and leaves `g_steps_grid_frame` old, so the gate soon stops
  // holding the playhead.
  if (in.w < 8.0f || in.h < 8.0f) return;
  const float s = g_dpi_scale.load() > 0.0f ? g_dpi_scale.load() : 1.0f;
  ImGui::SetCursorScreenPos(ImVec2(in.x, in.y));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ThemeVec4(ThemeRole::viewport_bg));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("##StepsGrid", ImVec2(in.w, in.h), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const StepsStack::Stack& st = g_steps_stack;
  const int n = std::min(static_cast<int>(st.steps.size()), StepsStack::kMaxSteps);
  const std::vector<StepsView::Cell> cells = StepsView::GridCells(n, in.w, in.h, s, origin.x, origin.y);
  // The first frame number of the clock's row, which turns the playhead into a frame number: frame
  // 24 of a row starting at 1001 is 1025. Without such a row the numbering starts at 1.
  int first = 1;
  if (st.clock >= 0 && st.clock < static_cast<int>(st.steps.size()) && line >= 0 &&
      line < static_cast<int>(st.steps[static_cast<std::size_t>(st.clock)].rows.size()))
    first = st.steps[static_cast<std::size_t>(st.clock)].rows[static_cast<std::size_t>(line)].start;
  const std::vector<StepsView::GridPane> panes =
      StepsView::PanesAt(st, line, in.frame, first, std::int64_t(in.frame) + first, 0);
  g_steps_panes_drawn.assign(panes.size(), StepsPaneDrawn{});
  ImDrawList* dl = ImGui::GetWindowDrawList();
  int clicked = -1;
  for (std::size_t i = 0; i < panes.size() && i < cells.size(); ++i) {
    const StepsView::GridPane& pane = panes[i];
    const StepsView::Cell& c = cells[i];
    StepsPaneDrawn& rec = g_steps_panes_drawn[i];
    rec.step = pane.step;
    rec.row = pane.row;
    rec.wanted = pane.has_frame ? pane.frame : -1;
    rec.box = {c.x, c.y, c.x + c.w, c.y + c.h};
    dl->AddRectFilled(ImVec2(c.x, c.y), ImVec2(c.x + c.w, c.y + c.h), ThemeU32(ThemeRole::sheet_thumb_bg));
    if (pane.has_frame) {
      const StepsStack::Row& row =
          st.steps[static_cast<std::size_t>(pane.step)].rows[static_cast<std::size_t>(pane.row)];
      const int width = std::max(64, static_cast<int>(c.w));
      AskFrame(pane.step, row.path, pane.frame, width);
      // While playing the next frame is asked ahead, for the gate.
      if (in.playing && pane.frame + 1 < row.frames) AskFrame(pane.step, row.path, pane.frame + 1, width);
      const PaneRing& ring = g_pane_rings[static_cast<std::size_t>(pane.step)];
      std::vector<int> held;
      for (const auto& [f, slot] : ring.slots) held.push_back(f);
      const int shown = StepsView::HeldFrame(held, pane.frame, row.frames);
      if (shown >= 0) {
        const PaneSlot& pic = ring.slots.at(shown);
        const float aspect = static_cast<float>(pic.width) / (pic.height > 1 ? static_cast<float>(pic.height) : 1.0f);
        const StepsView::Cell f = StepsView::FitInCell(c, aspect);
        dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(pic.texture)), ImVec2(f.x, f.y),
                     ImVec2(f.x + f.w, f.y + f.h), ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);
        rec.drawn = shown;
        rec.state = shown == pane.frame ? "exact" : "held";
      } else {
        rec.state = "loading";
      }
    }
    dl->AddText(ImVec2(c.x + std::round(8 * s), c.y + c.h - ImGui::GetFontSize() - std::round(6 * s)),
                ThemeU32(ThemeRole::text), pane.label.c_str());
    if (pane.shown)
      dl->AddRect(ImVec2(c.x, c.y), ImVec2(c.x + c.w, c.y + c.h), ThemeU32(ThemeRole::accent), 0.0f, 0,
                  std::max(1.0f, std::round(2 * s)));
    ImGui::PushID(static_cast<int>(i));
    ImGui::SetCursorScreenPos(ImVec2(c.x, c.y));
    if (ImGui::InvisibleButton("##pane", ImVec2(std::max(1.0f, c.w), std::max(1.0f, c.h)))) clicked = pane.step;
    ImGui::PopID();
  }
  g_steps_grid_frame = UiFrame();
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  // Acted on after the loop, so the panes of one frame are all drawn for the same step on screen.
  if (clicked >= 0) StepsShow(clicked);
}

}  // namespace

// Answers true while the playhead has to stay where it is. It acts only during playback with the
// grid on screen: it works out the next frame, lists the panes that want a picture they do not
// have and can still get, and waits for them for up to 3 s. Waits are counted and the longest is
// kept for the status.
bool StepsGateHolds(bool playing, std::int32_t playhead, std::int32_t in_point, std::int32_t out_point,
                    bool reverse) {
  Gate& g = g_steps_gate;
  auto drop = [&g] {
    g.waiting = false;
    g.logged = false;
    g.given_up.clear();
  };
  if (!playing || !g_steps_active || g_steps_display != 1 || !DrawnRecently(g_steps_grid_frame)) {
    if (g.waiting) drop();
    return false;
  }
  const StepsStack::Stack& st = g_steps_stack;
  const int line = CurrentLine();
  if (st.content_generation != g_steps_gate_generation || line != g_steps_gate_line) {
    drop();
    g_steps_gate_generation = st.content_generation;
    g_steps_gate_line = line;
  }
  const int c = st.clock;
  if (c < 0 || c >= static_cast<int>(st.steps.size()) || line < 0 ||
      line >= static_cast<int>(st.steps[static_cast<std::size_t>(c)].rows.size()))
    return false;
  const StepsStack::Row& clock_row = st.steps[static_cast<std::size_t>(c)].rows[static_cast<std::size_t>(line)];
  const int next = StepsView::NextGateFrame(playhead, in_point, out_point, clock_row.frames, reverse);
  const std::vector<StepsView::GridPane> panes = StepsView::PanesAt(st, line, playhead, clock_row.start, 0, 0);
  if (g.given_up.size() != panes.size()) g.given_up.assign(panes.size(), false);
  const double now = NowMs();
  std::vector<int> waited;
  for (std::size_t i = 0; i < panes.size(); ++i) {
    const StepsView::GridPane& pane = panes[i];
    if (pane.row < 0 || g.given_up[i]) continue;
    const StepsStack::Row& row = st.steps[static_cast<std::size_t>(pane.step)].rows[static_cast<std::size_t>(line)];
    // Steps are matched by frame number, not by index. Next index 10 on a clock row starting at
    // 1001 is number 1011; in a row starting at 1005 that is 10 + 1001 - 1005 = 6. A result below
    // 0 or past the last frame has no picture to wait for.
    const long long o = static_cast<long long>(next) + clock_row.start - row.start;
    const bool valid = row.frames >= 1 && o >= 0 && o < row.frames;
    const PaneRing& ring = g_pane_rings[static_cast<std::size_t>(pane.step)];
    const bool same_clip = ring.path == row.path;
    // A pane whose length probe failed or whose frame came back empty is not waited for; it would
    // use up the full time limit.
    const bool can_arrive = !g_steps_probe_failed.count(row.path) &&
                            !(same_clip && valid && ring.empty.count(static_cast<int>(o)));
    const bool ready = same_clip && valid && ring.slots.count(static_cast<int>(o));
    // A loading pane is waited for even though its row gives no valid frame yet.
    const bool wanted = valid || pane.loading;
    if (can_arrive && wanted && !ready) waited.push_back(static_cast<int>(i));
  }
  auto end_wait = [&g, now] {
    g.longest_wait_ms = std::max(g.longest_wait_ms, now - g.since_ms);
    g.waiting = false;
    g.logged = false;
  };
  if (waited.empty()) {
    if (g.waiting) end_wait();
    return false;
  }
  if (!g.waiting) {
    g.waiting = true;
    g.logged = false;
    g.since_ms = now;
    ++g.waits;
    return true;
  }
  // The late panes are passed over from here on; a change of line or rows clears their flags.
  if (now - g.since_ms >= 3000.0) {
    for (int i : waited) {
      g.given_up[static_cast<std::size_t>(i)] = true;
      LogMsg("[Steps] " + st.steps[static_cast<std::size_t>(panes[static_cast<std::size_t>(i)].step)].name +
             " kept the playhead waiting 3 s: it goes on without it");
    }
    end_wait();
    return false;
  }
  g.longest_wait_ms = std::max(g.longest_wait_ms, now - g.since_ms);
  if (now - g.since_ms >= 250.0 && !g.logged) {
    g.logged = true;
    LogMsg("[Steps] waiting for " + st.steps[static_cast<std::size_t>(panes[static_cast<std::size_t>(waited.front())].step)].name);
  }
  return true;
}

void StepsViewFrame(const StepsFrameInput& in) {
  DrawToast();
  // Results are taken before the grid and the bar are drawn, so they show in this frame, and also
  // while the view is off, so the hand-over lists do not fill up. Pictures that arrive then match
  // no ring and are dropped.
  TakeLoaded();
  TakeLengths();
  TakePictures();
  if (!in.layout_on) {
    if (g_steps_active) Leave(in);
    return;
  }
  if (!g_steps_active) Start(in);
  KeepClockStep();
  const int line = CurrentLine();
  // The bar comes after the grid so that it floats over it.
  if (g_steps_display == 1) DrawGrid(in);
  StepsDrawBar(StepsAlignmentNow(), line, in.presentation, in.headline);
  // Comes last, since a click in the grid or the bar can change the step or the display in this
  // same frame.
  CarryOutWant(in, g_steps_display == 1 ? StepsView::GridWant(g_steps_stack, line)
                                        : StepsView::WantFor(g_steps_stack, line, g_steps_look));
}

// ---- Automation ----------------------------------------------------------

bool StepsHasRoom(std::string& reason) {
  // Reads under way count as steps already, so another file is refused while the last free places
  // are promised to reads not yet finished.
  if (static_cast<int>(g_steps_stack.steps.size()) + StepsLoadingNow() <= StepsStack::kMaxSteps - 1) return true;
  reason = "a stack holds " + std::to_string(StepsStack::kMaxSteps) + " steps at most";
  return false;
}

void StepsOpenPlaylistAsStep() {
  std::string why;
  if (!StepsHasRoom(why)) {
    g_steps_last_refusal = why;
    return;
  }
  NativeDialogRequest request;
  request.name = "Open a playlist as a step";
  request.kind = NativeDialogKind::Open;
  request.filters = {{"Playlists", "*.vpl *.json *.otio *.csv *.edl"}, {"All Files", "*"}};
  // Taken when the chooser opens: if the stack is replaced before a file is picked, the step read
  // from it is dropped. An empty list of paths starts nothing.
  const std::uint64_t serial = g_steps_serial;
  if (!StartNativeDialog(request, [serial](std::vector<std::string> paths) {
        if (!paths.empty()) StepsLoadPlaylistFile(paths.front(), "", serial);
      }))
    LogMsg("[Steps] the chooser of a playlist did not open (another dialog is open, or none exists)");
}

namespace {

json Box(const std::array<float, 4>& b) {
  return json::array({static_cast<double>(b[0]), static_cast<double>(b[1]), static_cast<double>(b[2]),
                      static_cast<double>(b[3])});
}

json BarJson() {
  // Null when the bar was not drawn in the last frames, as the boxes kept would then be out of
  // date.
  if (!DrawnRecently(g_steps_bar_frame)) return nullptr;
  json buttons = json::array();
  for (int i = 0; i < g_steps_bar_out.drawn && i < 6; ++i) buttons.push_back(Box(g_steps_bar_out.step_boxes[static_cast<std::size_t>(i)]));
  return {{"buttons", buttons},
          {"plus", Box(g_steps_bar_out.plus_box)},
          {"grid", Box(g_steps_bar_out.grid_box)},
          {"menu_open", g_steps_bar_out.menu_open},
          {"popup", g_steps_bar_out.menu_open ? Box(g_steps_bar_out.popup_box) : json(nullptr)}};
}

bool UndoArmed() {
  const double now = NowSeconds();
  return g_steps_send_undo.valid && now >= g_steps_send_since && now - g_steps_send_since < 6.0 &&
         StepsStack::SendUndoApplies(g_steps_stack, g_steps_send_undo);
}

// Handles the playlist on screen and listed paths; Apply sends a spec naming a file through the
// background reader instead. `number` counts from 1 and serves the default name.
StepsStack::Step StepFromSpecNow(const StepsIpc::StepSpec& spec, std::uint64_t number) {
  if (spec.current) {
    StepsStack::Step s = StepsCurrentPlaylistStep();
    if (!spec.name.empty()) s.name = spec.name;
    return s;
  }
  StepsStack::Step s;
  s.source = "api";
  for (const std::string& p : spec.rows) {
    StepsStack::Row r;
    r.path = p;
    r.name = StepsStack::FileName(p);
    const auto k = g_steps_known_lengths.find(p);
    if (k != g_steps_known_lengths.end()) {
      r.frames = k->second.first;
      r.start = k->second.second;
    }
    s.rows.push_back(std::move(r));
  }
  s.name = spec.name.empty() ? StepsStack::DefaultStepName(s.rows, "", g_shot_steps_params.synonyms,
                                                           static_cast<int>(number))
                             : spec.name;
  return s;
}

bool StepsUndoLastSend() {
  const bool fresh = NowSeconds() - g_steps_send_since < 6.0;
  if (!g_steps_send_undo.valid || !fresh || !StepsStack::UndoSend(g_steps_stack, g_steps_send_undo)) return false;
  // The undo record is emptied on success, so a second request finds nothing valid.
  g_steps_send_undo = StepsStack::SendUndo{};
  g_steps_send_toast = "Send undone";
  g_steps_send_toast_since = NowSeconds();
  LogMsg("[Steps] send undone");
  return true;
}

bool SendRows(const StepsIpc::Request& req, std::string& reason) {
  if (!g_steps_active && g_steps_stack.steps.empty()) {
    reason = "open View > Steps first: the playlist on screen becomes the first step";
    return false;
  }
  const std::vector<StepsStack::Row> playlist = StepsPlaylistRows();
  std::vector<StepsStack::SentRow> sent;
  for (const std::int32_t line : req.lines) {
    if (line >= static_cast<std::int32_t>(playlist.size())) {
      reason = "line " + std::to_string(line + 1) + " is not a row of the playlist on screen";
      return false;
    }
    const StepsStack::Row& r = playlist[static_cast<std::size_t>(line)];
    sent.push_back(StepsStack::SentRow{line, r.path, r.name, r.frames, r.start});
  }
  StepsStack::SendUndo undo;
  const StepsStack::SendResult res =
      req.new_step ? StepsStack::SendRowsToNewStep(g_steps_stack, sent, req.name.empty() ? "Sent" : req.name, &undo)
                   : StepsStack::SendRowsToStep(g_steps_stack, req.step, sent, &undo);
  g_steps_send_last = SendLast{res.ok, res.step, res.replaced, res.filled, res.error};
  if (!res.ok) {
    reason = res.error;
    return false;
  }
  // Stored on success only, so a refused send leaves the previous undo as it was.
  g_steps_send_undo = undo;
  g_steps_send_since = NowSeconds();
  const std::string& name = g_steps_stack.steps[static_cast<std::size_t>(res.step)].name;
  g_steps_send_toast = "Sent " + std::to_string(res.replaced + res.filled) + " row(s) to " + name;
  g_steps_send_toast_since = NowSeconds();
  return true;
}

bool Apply(const StepsIpc::Request& req, std::string& reason) {
  using StepsIpc::Action;
  switch (req.action) {
    case Action::kStatus: return true;
    case Action::kBuild: {
      bool files = false;
      for (const auto& spec : req.steps) files = files || !spec.playlist.empty();
      // With files in the request the work goes to a thread, and true means only that it has
      // started. The serial moves first, so reads begun earlier become stale while this one
      // carries the new number.
      if (files) {
        bool current = false;
        for (const auto& spec : req.steps) current = current || spec.current;
        ++g_steps_serial;
        StepsBuildFromFiles(req.steps, current ? StepsCurrentPlaylistStep() : StepsStack::Step{}, req.current,
                            g_steps_serial);
        return true;
      }
      // Built apart, so a refused step leaves the present stack as it was.
      StepsStack::Stack fresh;
      for (const auto& spec : req.steps)
        if (!StepsStack::AddStep(fresh, StepFromSpecNow(spec, fresh.steps.size() + 1), reason)) return false;
      if (req.current >= 0 && req.current < static_cast<int>(fresh.steps.size())) fresh.current = req.current;
      else if (fresh.clock >= 0) fresh.current = fresh.clock;
      else fresh.current = 0;
      StepsReplace(std::move(fresh));
      return true;
    }
    case Action::kAdd: {
      if (!StepsHasRoom(reason)) return false;
      // front() needs at least one step in the request. A file is read in the background, so
      // trouble with it shows later in `refusal` and not in this reply.
      if (!req.steps.front().playlist.empty()) {
        StepsLoadPlaylistFile(req.steps.front().playlist, req.steps.front().name, g_steps_serial);
        return true;
      }
      return StepsStack::AddStep(g_steps_stack, StepFromSpecNow(req.steps.front(), g_steps_stack.steps.size() + 1),
                                 reason);
    }
    case Action::kFindByName: return StepsFindByName(reason);
    case Action::kSetCurrent:
      if (req.step >= static_cast<int>(g_steps_stack.steps.size())) {
        reason = "no step " + std::to_string(req.step);
        return false;
      }
      StepsShow(req.step);
      return true;
    case Action::kLook: g_steps_look = req.look; return true;
    case Action::kRename: return StepsStack::RenameStep(g_steps_stack, req.step, req.name, reason);
    case Action::kRemove:
      if (!StepsStack::RemoveStep(g_steps_stack, req.step)) {
        reason = "no step " + std::to_string(req.step);
        return false;
      }
      return true;
    case Action::kMove:
      if (!StepsStack::MoveStep(g_steps_stack, req.step, req.by)) {
        reason = "step " + std::to_string(req.step) + " cannot move there";
        return false;
      }
      return true;
    case Action::kClear: StepsReplace(StepsStack::Stack{}); return true;
    case Action::kDisplay: g_steps_display = req.display; return true;
    case Action::kSend: return SendRows(req, reason);
    case Action::kUndo: StepsUndoLastSend(); return true;
  }
  return true;
}

}  // namespace

json StepsStatusBlock() {
  const StepsStack::Stack& st = g_steps_stack;
  const int n = static_cast<int>(st.steps.size());
  const bool clock_valid = st.clock >= 0 && st.clock < n;
  json steps = json::array();
  for (int k = 0; k < n; ++k) {
    const StepsStack::Step& s = st.steps[static_cast<std::size_t>(k)];
    steps.push_back({{"name", s.name},
                     {"source", s.source},
                     {"rows", static_cast<std::uint64_t>(s.rows.size())},
                     {"clock", k == st.clock},
                     {"on_screen", k == st.current},
                     {"track", !clock_valid ? -1 : (k == st.clock ? 0 : 1)}});
  }
  const int line = CurrentLine();
  const StepsStack::Alignment& a = StepsAlignmentNow();
  json listed = json::array();
  // Lists the first 50 marked lines; the counts beside the list come from the alignment itself and
  // are not cut here.
  for (std::size_t i = 0; i < a.marks.size() && i < 50; ++i)
    listed.push_back({{"line", a.marks[i].line},
                      {"token_differs", a.marks[i].token_differs},
                      {"missing", a.marks[i].missing},
                      {"tokens", a.marks[i].tokens}});
  StepsView::Want want;
  // Works out which clip to report for B. With the grid on, this is step 0's clip on the current
  // line, unless step 0 is itself the clock or has no media there.
  if (g_steps_display != 1) {
    want = StepsView::WantFor(st, line, g_steps_look);
  } else if (clock_valid && st.clock != 0 && line >= 0 && n > 0 &&
             line < static_cast<int>(st.steps[0].rows.size()) && !st.steps[0].rows[static_cast<std::size_t>(line)].path.empty()) {
    want.b_step = 0;
    want.b_path = st.steps[0].rows[static_cast<std::size_t>(line)].path;
  }
  json panes = json::array();
  if (DrawnRecently(g_steps_grid_frame))
    for (const StepsPaneDrawn& p : g_steps_panes_drawn)
      panes.push_back({{"step", p.step},
                       {"row", p.row},
                       {"wanted", p.wanted},
                       {"drawn", p.drawn},
                       {"state", p.state},
                       {"box", Box(p.box)}});
  return {{"active", g_steps_active},
          {"max_steps", StepsStack::kMaxSteps},
          {"display", g_steps_display == 1 ? "layout" : "stack"},
          {"look", g_steps_look == 1 ? "wipe" : g_steps_look == 2 ? "difference" : "stack"},
          {"current", n == 0 ? -1 : st.current},
          {"clock", st.clock},
          {"generation", st.generation},
          {"steps", steps},
          {"line", line},
          {"line_mark", line >= 0 ? StepsStack::LineMarkText(st, a, line) : std::string()},
          {"marks", {{"lines", a.lines}, {"differing", a.differing}, {"missing", a.missing}, {"listed", listed}}},
          {"b",
           {{"step", want.b_step},
            {"path", want.b_path},
            {"asked", g_steps_b_asked},
            {"ready", g_steps_b_ready},
            {"missing", want.missing},
            {"reasks", g_steps_b_reasks}}},
          {"loading", StepsLoadingNow()},
          {"sound", {{"a", g_sound_a ? *g_sound_a : true}, {"b", g_sound_b ? *g_sound_b : false}}},
          {"send",
           {{"toast", g_steps_send_toast},
            {"undo_armed", UndoArmed()},
            {"last",
             {{"ok", g_steps_send_last.ok},
              {"step", g_steps_send_last.step},
              {"replaced", g_steps_send_last.replaced},
              {"filled", g_steps_send_last.filled},
              {"reason", g_steps_send_last.reason}}}}},
          {"refusal", g_steps_last_refusal},
          {"bar", BarJson()},
          {"gate",
           {{"waiting", g_steps_gate.waiting},
            {"waits", g_steps_gate.waits},
            {"longest_wait_ms", g_steps_gate.longest_wait_ms}}},
          {"panes", panes}};
}

json StepsIpcReply(const json& request) {
  json reply = {{"cmd", "steps"}};
  auto fail = [&reply](const std::string& reason) {
    reply["status"] = "error";
    reply["reason"] = reason;
    return reply;
  };
  if (!request.is_object()) return fail("the request must be an object");
  StepsIpc::Request req;
  std::string error;
  if (!StepsIpc::Parse(StepsIpc::FieldsOf(request), req, error)) return fail(error);
  // The same text goes into the reply and into `refusal`, where a later status request can still
  // find it.
  if (!Apply(req, error)) {
    g_steps_last_refusal = error;
    return fail(error);
  }
  // Read after the request was applied, so the reply shows the new state.
  const json block = StepsStatusBlock();
  for (auto it = block.begin(); it != block.end(); ++it) reply[it.key()] = it.value();
  reply["status"] = "ok";
  return reply;
}

json StepsOfIpcReply(const json& request) {
  json reply = {{"cmd", "steps-of"}};
  auto fail = [&reply](const std::string& reason) {
    reply["status"] = "error";
    reply["reason"] = reason;
    return reply;
  };
  const std::int64_t n = static_cast<std::int64_t>(ShotStepsRowsNow().size());
  if (!request.is_object()) return fail("the request must be an object");
  std::int64_t row = CurrentLine();
  if (!request.contains("row")) {
    if (row < 0 || row >= n) return fail("no row on screen; give \"row\"");
  } else {
    const json& r = request["row"];
    if (r.is_number_unsigned()) {
      const std::uint64_t u = r.get<std::uint64_t>();
      // Unsigned values above INT64_MAX would turn negative in the cast: 2^64 - 1 would be
      // reported as row -1. Clamped, they fail the range check with a large number.
      row = u > std::uint64_t(INT64_MAX) ? INT64_MAX : std::int64_t(u);
    } else if (r.is_number_integer()) {
      row = r.get<std::int64_t>();
    } else {
      return fail("row must be an integer");
    }
    if (row < 0 || row >= n)
      return fail("row " + std::to_string(row) + " is not in the playlist (" + std::to_string(n) + " rows)");
  }
  StepsShotRef ref;
  const ShotSteps::Result result = ShotStepsOfRow(ShotStepsRowsNow(), static_cast<int>(row), ref);
  const json found = ShotSteps::ToJson(result);
  for (auto it = found.begin(); it != found.end(); ++it) reply[it.key()] = it.value();
  reply["row"] = row;
  reply["sequence"] = ref.sequence;
  reply["shot"] = ref.shot;
  reply["builds"] = g_shot_steps_cache.builds;
  reply["status"] = "ok";
  return reply;
}
