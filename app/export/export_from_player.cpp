/*
 * Completes export jobs with what the playlist row and the player know. The single-clip and the
 * playlist entry points each find their rows, collect the player's facts about them and pass both
 * to the same filling step, which for most fields keeps what the caller has already set. The
 * playlist path also checks the output text beforehand and compares the first file of each job
 * afterwards, so that clips do not overwrite each other. Current playlist index, live grade, marks
 * and info bar settings come from globals read at the time of the call.
 */
#include "app/export/export_from_player.h"

#include <algorithm>
#include <map>
#include <memory>

#include "color/builtin_spaces.h"
#include "compare/naming_rules.h"
#include "export/burn_in.h"
#include "export/viewport_burn_in.h"
#include "media/movie_thread_a.h"
#include "playlist/playlist_manager.h"
#include "playlist/shot_numbering.h"
#include "playlist/thumbnail_pixels.h"
#include "app/playback_globals.h"
#include "render/grading_shader.h"
#include "review/paint_hold.h"

namespace exportdetail {
namespace {

// An index outside the list gives an empty name, which leaves the job's space unset.
std::string SpaceName(const std::vector<std::string>& names, int index) {
  return index >= 0 && static_cast<size_t>(index) < names.size() ? names[static_cast<size_t>(index)] : std::string();
}

// Every frame that shows a drawing, its own or one held over from before.
std::map<int, std::vector<AnnotationStroke>> StrokesByFrame(const FrameAnnotationMap& map) {
  std::map<int, std::vector<AnnotationStroke>> out;
  const std::vector<PaintHold::HeldFrame> held = PaintHold::IndexHeld(map);
  std::vector<int> frames;
  for (const auto& [frame, drawn] : map)
    if (!drawn.strokes.empty()) frames.push_back(frame);
  // The hold counts the drawn frame itself: a drawing on frame 10 with a hold of 3 adds frames 11
  // and 12.
  for (const PaintHold::HeldFrame& h : held)
    for (int k = 1; k < h.hold; ++k) frames.push_back(h.frame + k);
  for (int frame : frames) {
    // A frame can be listed twice, when a drawing of its own lies inside another one's hold; the
    // strokes shown on it are gathered once. Negative frames are dropped.
    if (frame < 0 || out.count(frame)) continue;
    std::vector<AnnotationStroke> strokes = PaintHold::StrokesShownOn(map, held, frame);
    if (!strokes.empty()) out.emplace(frame, std::move(strokes));
  }
  return out;
}

std::string NormalSlashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

void FillExportJobFromRow(ExportJob& job, const PlaylistItem& row, const PlayerRowFacts& facts) {
  // Source, version and range are taken from the row only where the job has none, so values given
  // by the caller win.
  if (job.source.empty()) job.source = row.path;
  if (job.version.empty()) job.version = row.version_tag;
  if (job.in < 0 && facts.in_point >= 0) job.in = facts.in_point;
  if (job.out < 0 && facts.out_point >= 0) job.out = facts.out_point;

  // Only these two colour modes take the grade and CDL from the player; in the others the job
  // keeps the ones it came with.
  const bool graded_as_shown = job.color == ExportColor::Viewer || job.color == ExportColor::Clip;
  if (graded_as_shown) {
    // The live grade belongs to the clip on screen. For another row, or in Clip mode, the grade
    // kept with the row is used.
    const bool live = facts.on_screen && job.color == ExportColor::Viewer;
    job.cc = live ? gdata.grade_a : row.grading;
    if (live) {
      job.cdl = gdata.cdl_a;
      job.cdl_on = gdata.cdl_a_on;
    } else {
      job.cdl = row.cdl.cdl;
      job.cdl_on = row.cdl.present && row.cdl.on;
    }
    // The viewer's colour transform for this row, made on the export thread.
    auto look = std::make_shared<PlaylistItem>(row);
    // The lambda shares ownership of this copy, so the transform can be made later without reading
    // the playlist, even if the row has changed or gone by then. The drawings are dropped from the
    // copy because the job carries its strokes separately.
    look->annotations.clear();
    look->grading = job.cc;
    job.color_twin_maker = [look] { return OcioTwinForRow(*look); };
  }
  if (job.color != ExportColor::Source) {
    // Has to come after the grade is chosen above, because the space indices are read from it.
    if (job.input_space.empty()) job.input_space = SpaceName(InputSpaceNames(), job.cc.input_space);
    if (job.display_space.empty()) job.display_space = SpaceName(DisplaySpaceNames(), job.cc.display_space);
  }

  // Starts from the facts the job already carries, so the viewer's timecode facts set by the
  // single-clip path go into the filling below.
  BurnInInfo info = job.burn_in_info;
  FillBurnInInfoFromItem(row, job.cc.input_space, job.cc.display_space, info);
  FillBurnInClock(info);
  job.burn_in_info = info;
  if (job.burn_in && !job.custom_burn_in) job.burn_in_spec = g_info_bar_spec;
  if (job.annotations) job.annotation_strokes = StrokesByFrame(row.annotations);
  // Relies on the in point having been settled above. With a first number of 1001, an in point of
  // 24 gives 1025, while an unset in point (-1) gives 1001.
  if (job.start_number_auto) job.start_number = facts.first_number + (job.in > 0 ? job.in : 0);
}

std::string PlaylistOutputProblem(const ExportJob& job) {
  if (job.output.empty()) return "no output: a file for a movie, a pattern (shot.####.exr) or a directory for a sequence";
  // A movie always needs the token. A sequence needs it only when the output is a pattern:
  // "out/shot.####.exr" is refused, "out/<clip>.####.exr" passes, and so does the plain folder
  // "out".
  const bool clip_token = job.output.find("<clip>") != std::string::npos;
  if (IsMovieFormat(job.format)) {
    if (!clip_token) return "a playlist export needs <clip> in the file name, so that each clip gets its own file";
  } else if (!clip_token && (job.output.find('#') != std::string::npos || job.output.find("%0") != std::string::npos)) {
    return "a playlist export needs <clip> in the pattern, or a folder, so that each clip gets its own files";
  }
  return {};
}

namespace {

// The first file a job writes, to tell two jobs that would write the same.
std::string FirstFileOf(const ExportJob& job) {
  const std::string stem = ClipStem(job.source);
  if (IsMovieFormat(job.format)) {
    std::string name = job.source;
    if (const size_t cut = name.find_last_of("/\\"); cut != std::string::npos) name = name.substr(cut + 1);
    // Without a version tag the version is read from the file name, so two versions of one clip
    // can still expand to different files.
    return ExpandClipToken(job.output, stem, job.version.empty() ? ExtractVersion(name) : job.version);
  }
  return FrameOutputPath(job.output, stem, job.format, job.start_number, job.padding);
}

}  // namespace
}  // namespace exportdetail

bool FillExportJobFromPlayer(ExportJob& job, std::string& error) {
  using namespace exportdetail;
  const int current = g_current_playlist_idx.load();
  int index = -1;
  PlaylistItem row;
  if (job.source.empty()) {
    if (current < 0 || !g_playlist.GetItemCopy(static_cast<size_t>(current), row) || row.path.empty()) {
      error = "no clip on screen: open one, or give the \"source\" to export";
      return false;
    }
    index = current;
  } else {
    // Held over the search and the copy, so the index found and the row copied belong to the same
    // state of the playlist. The first row with the path is taken.
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    const std::string wanted = NormalSlashes(job.source);
    for (size_t i = 0; i < g_playlist.size(); ++i) {
      if (NormalSlashes(g_playlist[i].path) != wanted) continue;
      index = static_cast<int>(i);
      g_playlist.GetItemCopy(i, row);
      break;
    }
  }
  if (index < 0) {
    // A file that is not in the playlist: only what the player always knows.
    if (job.burn_in && !job.custom_burn_in) job.burn_in_spec = g_info_bar_spec;
    FillBurnInClock(job.burn_in_info);
    return true;
  }
  PlayerRowFacts facts;
  // A clip named by its source also counts as on screen when its row is the current one, and then
  // gets the live grade and the player's marks.
  facts.on_screen = index == current;
  facts.first_number = ShotFirstNumber(ShotNumberingForRow(index));
  if (facts.on_screen) {
    facts.in_point = g_in_point.load();
    facts.out_point = g_out_point.load();
    // The viewer's timecode facts (drop frame, user); the runner fills the
    // rate, the frame numbers and the size it writes.
    BurnInInfo shown = BuildViewportBurnInInfo(std::max(0, facts.in_point), 0, 0);
    shown.width = 0;
    shown.height = 0;
    job.burn_in_info = shown;
  }
  FillExportJobFromRow(job, row, facts);
  return true;
}

bool BuildPlaylistExportJobsFor(const ExportJob& job, const std::vector<int>& rows, std::vector<ExportJob>& jobs,
                                std::string& error) {
  using namespace exportdetail;
  jobs.clear();
  const int count = static_cast<int>(g_playlist.size());
  if (count < 1) {
    error = "the playlist is empty";
    return false;
  }
  if (std::string why = PlaylistOutputProblem(job); !why.empty()) {
    error = why;
    return false;
  }
  // Duplicates are kept here: a row listed twice gives the same first file twice and is refused
  // further down.
  std::vector<int> list = rows;
  if (list.empty())
    for (int i = 0; i < count; ++i) list.push_back(i);
  const int current = g_current_playlist_idx.load();
  std::map<std::string, std::string> firsts;
  for (int index : list) {
    PlaylistItem row;
    // A row removed since the count was taken ends here too, just like an index that was out of
    // range from the start.
    if (index < 0 || !g_playlist.GetItemCopy(static_cast<size_t>(index), row)) {
      error = "row " + std::to_string(index) + " is not in the playlist";
      jobs.clear();
      return false;
    }
    ExportJob each = job;
    // Set before the filling step, which would otherwise keep a source left in the template job
    // for every row.
    each.source = row.path;
    each.sources.clear();
    // The in and out points stay at -1 even for the row on screen, so the player's marks do not
    // shorten its export; the range is the one given in `job`.
    PlayerRowFacts facts;
    facts.on_screen = index == current;
    facts.first_number = ShotFirstNumber(ShotNumberingForRow(index));
    FillExportJobFromRow(each, row, facts);
    // Two rows of one clip name would overwrite each other's files.
    const std::string first = FirstFileOf(each);
    // emplace leaves an existing entry alone, so `at` still names the earlier clip and the message
    // can show both. The jobs built so far are cleared, so the caller gets no partial list.
    if (auto [at, fresh] = firsts.emplace(first, each.source); !fresh) {
      error = "rows " + at->second + " and " + each.source + " would write the same files (" + first +
              "): give each clip its own output";
      jobs.clear();
      return false;
    }
    jobs.push_back(std::move(each));
  }
  return true;
}
