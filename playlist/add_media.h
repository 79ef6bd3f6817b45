// Turning a media path into a probed playlist row, and the content sniff that
// opens files whose extension lies as what they really are.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "media/file_sniff.h"
#include "media/media_kind.h"
#include "media/swf_sources.h"
#include "playlist/playlist_manager.h"

PlaylistItem MakeItemForPath(const std::string& path);
MediaProbe ProbeMediaForPlaylist(const std::string& path, bool is_video);
// Opens a movie's facts as an add does, ahead of that add (the launch movie,
// probed while the window is made): the add's probe of the same path takes
// the result, waiting for it while it runs, instead of opening the file
// again, when the file is unchanged since. Used once.
void ProbeMovieAhead(const std::string& path);
// Replaces the file probe (content sniff, movie open, sequence listing) for
// harnesses that feed hostile playlists without touching the disk.
using MediaProbeOverride = std::function<MediaProbe(const std::string& path, bool is_video)>;
void SetMediaProbeOverride(MediaProbeOverride probe);
// Steps 1 to 7 of the probed add: the finished row, not yet in the playlist.
// The notice (if any) goes to g_content_notice_sink.
PlaylistItem BuildProbedRow(const std::string& path, std::string* notice_out);

// The everyday add of menus, dialogs, drops and automation. A vector SWF
// without a finished render is rendered in the background first; the main
// loop adds it again once its frames are there.
void AddToPlaylist(const std::string& path);
int32_t EnsurePlaylistIndexForPath(const std::string& path);
void EnsureUnprobedItemIsProbed(int32_t index);
void ApplyLandedClipProbes();
// Adds a path and, when a row was added, shows it through the row loader.
bool AddPathAndShow(const std::string& path);
// Whether the UI thread may wait a moment for the switch's probe: no input
// queued and playback not running. Unset: never wait.
void SetSwitchProbeWaitAllowed(std::function<bool()> allowed);

// Unprobed rows: path -> whether the probe has started. UI thread.
extern std::unordered_map<std::string, bool> g_unprobed_item_paths;
extern std::unordered_map<std::string, std::vector<std::string>> g_probed_listings;


// Index of the frame-rate preset within 0.01 of a rate; the custom index when none.
int32_t FpsPresetIndexFor(double fps);


struct ContentFound {
  FileSniff::Verdict verdict;
  bool took_over = false;
  MediaProbe probe;
};
void ArmContentSniff(const std::string& path);
bool SniffArmed(const std::string& path, MediaProbe& probe);
bool TakeContentFound(const std::string& path, ContentFound& out);
std::string NoticeForAdd(const ContentFound* found, bool is_video, bool ok, const std::string& path);
// The notice of a row whose file is not there (rather than NoticeForAdd's
// "cannot read", which is for files that are there).
std::string MissingMediaNotice(const std::string& path);
// The probe found nothing and nothing is at the path.
bool MediaFileMissing(const MediaProbe& probe, const std::string& path);
// While one lives, the probed adds of this thread gather their missing files
// in `paths` instead of telling each in a notice of its own: a playlist of
// fifty moved shots gives one notice.
class MissingMediaTally {
 public:
  MissingMediaTally();
  ~MissingMediaTally();
  MissingMediaTally(const MissingMediaTally&) = delete;
  MissingMediaTally& operator=(const MissingMediaTally&) = delete;
  // One notice for what was gathered (empty when nothing); `source` names
  // where the paths came from ("cut.otio").
  std::string Notice(const std::string& source) const;
  std::vector<std::string> paths;

 private:
  std::vector<std::string>* outer_;
};

namespace SequenceLogic {
// The frame rate stills and sequences take when added (a setting).
std::atomic<float>& SequenceDefaultFps();
}
