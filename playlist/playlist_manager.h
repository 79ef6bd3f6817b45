// The one playlist of the player: rows by value behind one recursive lock that
// every operation takes and that any code may take around multi-step work.
//
// Lock order, followed everywhere: the autosave file lock before the playlist
// lock; the version matrix lock (g_matrix_mut) before the playlist lock and
// never while it is held (rows are filed into the matrix after the playlist
// lock is released, see FlushMatrixIngests).
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "playlist/playlist_item.h"
#include "trackers/tracking_metadata.h"

// The review work kept for a clip that is no row.
struct ClipAnnotations {
  std::string path;
  FrameAnnotationMap annotations;
  std::map<std::string, nlohmann::json> unread_drawings;  // as on a row
  std::string notes;
  NoteRange note_range;
  std::vector<NoteAttachment> attachments;
  std::string shot;
};

struct MediaNotesMove {
  std::string key;
  std::string path;
  std::string shot_name;
  int32_t row = -1;
  int32_t total = 0;
  int32_t notes = 0;
  int32_t drawings = 0;
};

// The facts one probe finds.
struct MediaProbe {
  bool is_video = false;
  bool ok = false;
  int32_t frames = 0;
  double fps = 0.0;
  std::string first_file;
  int32_t rotation = 0;
};

class PlaylistObserver {
 public:
  virtual ~PlaylistObserver() = default;
  virtual void OnItemAdded(size_t, const PlaylistItem&) {}
  virtual void OnItemRemoved(size_t, const PlaylistItem&) {}
  virtual void OnItemModified(size_t, const PlaylistItem&) {}
  virtual void OnPlaylistCleared() {}
  virtual void OnPlaylistReordered() {}
};

inline constexpr uint32_t kDefaultFramingGuides = 0x3C00;

struct RelinkFind;

class PlaylistManager {
 public:
  PlaylistManager();
  ~PlaylistManager();
  PlaylistManager(const PlaylistManager&) = delete;
  PlaylistManager& operator=(const PlaylistManager&) = delete;

  mutable std::recursive_mutex lock;

  // Read accessors.
  size_t size() const;
  bool empty() const;
  PlaylistItem& back();
  const PlaylistItem& back() const;
  PlaylistItem& operator[](size_t index);
  const PlaylistItem& operator[](size_t index) const;
  PlaylistItem GetItem(size_t index) const;
  bool GetItemCopy(size_t index, PlaylistItem& out) const;
  std::vector<PlaylistItem> GetItemsCopy() const;
  // The rows as views draw them: everything but the kept float pictures of
  // thumbnails (their sizes stay), which can be hundreds of megabytes.
  std::vector<PlaylistItem> GetItemsCopyForViews() const;
  bool GetItemCopyForViews(size_t index, PlaylistItem& out) const;
  bool GetItemPath(size_t index, std::string& out) const;
  bool GetItemPathAndSwf(size_t index, std::string* path, std::string* swf) const;
  int32_t GetItemDuration(size_t index) const;
  bool HasSavedSettings(size_t index) const;
  bool ColorSpaceChosenByUser(size_t index) const;
  bool ContainsVideoPath(const std::string& path) const;
  PlaylistItem GradingSnapshot(size_t index) const;
  // The rows themselves; the caller holds `lock`.
  const std::vector<PlaylistItem>& rows_unlocked() const { return rows_; }

  // Single-row changes.
  void MarkColorSpaceChosenByUser(size_t index, bool clear_name);
  // The row's colour space goes back to its file (the "Auto" choice).
  void ClearColorSpaceChosenByUser(size_t index);
  void SetInputSpaceName(size_t index, const ColorSpaceNames::ColorSpaceNameTag& tag);
  bool SetWaveformData(size_t index, const std::vector<float>& samples);
  // The session proxy of the row at `index` when it still shows `path`, else
  // of the first row with that path: its upload began / it is online.
  bool MarkTranscodeUploading(size_t index, const std::string& path);
  bool UpdateTranscodeStatus(size_t index, const std::string& path, const std::string& link);

  // Structural changes.
  void push_back(const PlaylistItem& row);
  void insert(size_t index, const PlaylistItem& row);
  void erase(size_t index);
  MediaNotesMove RemoveRow(size_t index);
  void MoveRow(size_t from, size_t to);
  void clear();
  void RegisterObserver(std::shared_ptr<PlaylistObserver> observer);
  void UnregisterObserver(const std::shared_ptr<PlaylistObserver>& observer);
  void NotifyItemAdded(size_t index, const PlaylistItem& row);
  void NotifyItemRemoved(size_t index, const PlaylistItem& row);
  void NotifyItemModified(size_t index, const PlaylistItem& row);
  void NotifyPlaylistCleared();
  void NotifyPlaylistReordered();

  // Media identity.
  static std::string MediaKeyOf(const std::string& path);

  // Adding media.
  void AddToPlaylist(const std::string& path, const std::string& session_id, bool thumbnail);
  int32_t AddUnprobed(const std::string& path);
  void CompleteUnprobed(int32_t index, const std::string& path, const MediaProbe& probe,
                        const std::string& session_id, bool thumbnail);
  // Rows waiting to be filed into the version matrix; files them. Call with
  // the playlist lock released.
  void FlushMatrixIngests();

  // Playlist file.
  nlohmann::json VplJson() const;
  bool SaveToJson(const std::string& path);
  bool SaveAs(const std::string& path);
  bool LoadFromJson(const std::string& path, bool append);
  // The load of a file's text already read; `path` names it (base folder, logs).
  bool LoadFromJsonText(const std::string& path, const std::string& text, bool append);
  void LoadPlaylistAnyFormat(const std::string& path, bool append, const std::string& session_id);
  nlohmann::json ClipAnnotationsJson() const;
  // Note images beside a playlist file: copied under "<name>_attachments/".
  // Returns the count not written when the copy ran at once, else 0 (the
  // count then reaches `done` from the note-image worker).
  int32_t WriteAttachmentsBeside(const std::string& playlist_path, std::function<void(int32_t)> done = nullptr);
  // Writes the playlist to `path` with its images beside it, leaving the
  // current playlist file, the thumbnail cache and the review marker alone.
  // -1 when the file could not be written.
  int32_t ExportWithImages(const std::string& path, std::function<void(int32_t)> done = nullptr);
  // Every note-image list the playlist refers to: rows, guest notes, kept notes.
  std::vector<std::vector<NoteAttachment>> NoteImageLists() const;
  // Returns how many frames of drawings could not be read (kept as they were).
  int ReadClipAnnotationsJson(const nlohmann::json& block);

  // Autosave.
  void AutoSave();
  void FlushPendingAutoSave(bool force);
  std::string AutoSaveTextByRows(bool* interrupted);
  bool HasAutoSave() const;
  void DiscardAutoSave();
  bool RestoreAutoSave();
  void SetAutoSaveDeferred(bool deferred) { autosave_deferred_.store(deferred); }
  bool AutoSaveDeferred() const { return autosave_deferred_.load(); }
  std::string AutoSavePath() const;
  void SetAutoSavePath(const std::string& path);
  // The write the autosave uses; replaceable so a test can fail it.
  std::function<bool(const std::string& path, const std::string& text)> autosave_writer;
  // The clock of the retry pause after failed writes (seconds); tests set their own.
  std::function<double()> autosave_clock;
  // Failed writes in a row, and how long the writer waits before the next try.
  int AutoSaveFailuresInARow() const;
  double AutoSaveRetryPauseSeconds() const;

  // Kept notes.
  MediaNotesMove KeepRowNotes(size_t index);
  std::vector<MediaNotesMove> RestoreKeptNotes();
  MediaNotesMove DeleteMediaNotes(const std::string& key);
  bool RelinkKeptNotes(const std::string& old_path, const std::string& new_path);
  FrameAnnotationMap& ClipAnnotationsFor(const std::string& key, const std::string& path);
  bool MoveClipAnnotationsInto(const std::string& key, FrameAnnotationMap& row_drawings);
  std::optional<ClipAnnotations> KeptNotesSnapshot(const std::string& key) const;
  // How many clips off the rows hold at least one frame with drawings.
  int KeptClipsWithDrawings() const;
  bool UndoKeptNotesOfRemoval(const std::string& key, const std::optional<ClipAnnotations>& snapshot);
  bool ForgetKeptNotes(const std::string& key);
  bool HasKeptNotes(const std::string& key) const;
  MediaNotesTally KeptNoteTally(const std::string& key) const;
  int32_t KeptNoteCount(const std::string& key) const;
  int32_t KeptNotesEpoch() const;
  std::map<std::string, ClipAnnotations> KeptNotesCopy() const;
  // A replacing load: the kept notes of the playlist going away are set aside
  // with it (by its file), and those set aside with the incoming file, if it
  // was open before, come back. Kept notes never pass from one playlist file
  // to another.
  void SwapKeptNotesForPlaylist(const std::string& incoming_file);
  // The file whose kept notes are current (empty for a playlist never loaded).
  std::string KeptNotesOwner() const;
  std::map<std::string, ClipAnnotations> KeptNotesAsideCopy(const std::string& file) const;

  // Relinking media that moved (playlist/relink.h).
  std::vector<std::pair<uint64_t, std::string>> MissingRows() const;
  bool RelinkRow(size_t index, const std::string& new_path, const MediaProbe& probe);
  std::vector<int32_t> ApplyRelink(const std::vector<RelinkFind>& finds);
  // A row's file found absent after the load (an add, a switch to it): it is
  // listed for relinking and the relink window offers itself. True when the
  // path was not listed yet. Forgetting it takes it off the list (the file
  // came back).
  bool MarkMediaMissing(const std::string& path);
  bool ForgetMediaMissing(const std::string& path);
  bool IsMediaMissing(const std::string& path) const;

  // Playlist-wide state.
  std::atomic<uint64_t> rows_revision{0};
  // Rises when rows are cleared, removed or moved (not when added): work
  // that walks the rows by index starts again.
  std::atomic<uint64_t> structure_epoch{0};
  bool kept_notes_match_pending = true;
  bool paths_relative = false;
  uint32_t framing_guides = kDefaultFramingGuides;
  std::set<std::string> missing_paths;
  int32_t missing_media_epoch = 0;
  std::function<std::vector<PathRule>()> path_rules;
  // When set, a loaded playlist file (of any format) lists its rows at once,
  // unprobed, and hands the indexes of those rows here to be probed later,
  // off the loading thread. Unset, each row is probed as it is added.
  std::function<void(const std::vector<int32_t>& rows)> probe_rows_later;

 private:
  friend struct PlaylistLoadDetail;
  void FinishAddingItem(size_t index, const std::string& caller_path, const std::string& normalized_path,
                        const std::string& session_id, bool thumbnail);
  void ReleaseRowTexturesOnErase(const PlaylistItem& removed);
  std::string AutoSaveTextWhole() const;
  bool WriteAutoSaveText(const std::string& text);

  std::vector<PlaylistItem> rows_;
  std::map<std::string, ClipAnnotations> kept_notes_;
  std::string kept_notes_owner_;
  std::map<std::string, std::map<std::string, ClipAnnotations>> kept_notes_aside_;
  bool shutting_down_ = false;
  int32_t kept_notes_epoch_ = 0;
  std::vector<std::shared_ptr<PlaylistObserver>> observers_;
  int autosave_suppressed_ = 0;

  // Autosave state; the three plain fields are guarded by autosave_file_lock_.
  mutable std::mutex autosave_path_mut_;
  std::string autosave_path_;
  std::atomic<bool> autosave_deferred_{false};
  std::atomic<uint64_t> change_generation_{0};
  std::mutex autosave_file_lock_;
  uint64_t last_written_generation_ = 0;
  uint64_t last_seen_generation_ = 0;
  double first_pending_at_ = 0.0;
  double last_failure_log_ = -1.0e9;
  std::atomic<int> failures_in_a_row_{0};
  double next_attempt_at_ = -1.0e9;

  std::mutex ingest_mut_;
  std::vector<std::string> pending_ingests_;
};

extern PlaylistManager g_playlist;
// Files one added row's media into the version matrix (installed by the
// player; FlushMatrixIngests calls it with the playlist lock released).
std::function<void(const std::string& path)>& MatrixIngestHook();
// Points the version matrix at a relinked row's new media (called with the
// playlist lock released).
std::function<void(const std::string& old_path, const PlaylistItem& row)>& MatrixRelinkHook();

// The row on screen (-1 none); read by the autosave writer, hence atomic.
extern std::atomic<int32_t> g_current_playlist_idx;
extern std::atomic<int32_t> g_req_load_playlist_idx;
// The file the playlist was last loaded from or saved as. UI thread.
extern std::string g_current_playlist_path;

// Notices of the add (a sniff verdict); set by the main loop.
extern std::function<void(const std::string&)> g_content_notice_sink;

// Texture release through the strip-texture guard (playlist/strip_textures.h),
// whose GL delete the render layer installs.
void FreeStripTexture(uint32_t name, const std::string& reason);
std::vector<uint32_t> StripTextureNamesToFreeOnClear(const std::vector<const StripTextureMap*>& maps);

// Resolves a row's input colour space for thumbnails once: by the installed
// detector (media metadata; -2 a data pass), else by the colour layer's rule
// from the path.
using InputSpaceResolver = std::function<int32_t(const std::string& path)>;
void SetInputSpaceResolver(InputSpaceResolver resolver);
void ResolveThumbnailColorSpaceForItem(PlaylistItem& row);

// Thumbnail requests of rows; the thumbnail worker installs the queue.
using ThumbnailRequestHook = std::function<void(int32_t row, const std::string& path)>;
void SetThumbnailRequestHook(ThumbnailRequestHook hook);
void RequestPlaylistThumbnail(int32_t row, const std::string& path);

// Shot label of a row: NoteCardShotName of its name and tracker shot name.
std::string RowShotLabel(const PlaylistItem& row);

// Body of the thread "vp-autosave": polls about every 200 ms until the
// application stops.
void PlaylistAutoSaveWriterThread();
