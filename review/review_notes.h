// Review notes as playlist rows carry them: the note's frame range, the images
// attached to it, guest notes of a live session, text merging, tallies and the
// review change marker.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "review/annotation.h"

inline constexpr int32_t kNoteFrameMax = 10000000;

struct NoteRange {
  int32_t note_in = -1;
  int32_t note_out = -1;

  struct detail {
    // True and `out` set for an object holding `key` as a JSON integer from
    // 0 to 10,000,000; otherwise false and `out` left as it was.
    static bool ReadIndex(const nlohmann::json& value, const char* key, int32_t& out);
  };

  bool Usable() const { return note_in >= 0 && note_out >= note_in && note_out <= kNoteFrameMax; }

  // Where a range lies on a horizontal strip (screen pixels).
  struct Band {
    bool valid = false;
    float left = 0.0f;
    float right = 0.0f;
  };
  static Band BandFor(const NoteRange& range, int64_t frames, float x0, float width, float min_width);
  // "12-30", or the first number alone when it is not below the last.
  static std::string Label(int64_t first, int64_t last);
  // The text, with the range folded in when it is usable: what tells whether
  // a note changed.
  static std::string ContentKey(const std::string& text, const NoteRange& range);
  // Writes "note_in" and "note_out" only for a usable range.
  static void ToVplJson(nlohmann::json& row, const NoteRange& range);
  static NoteRange FromVplJson(const nlohmann::json& value);
  // A review record's shot: "frame_in"/"frame_out", each end replaced by its
  // "display_frame_in"/"display_frame_out" when that is an integer 0..20,000,000.
  static NoteRange ExportShotRange(const nlohmann::json& shot);
  bool operator==(const NoteRange&) const = default;

  // What note editing remembers of the note being edited.
  struct EditSession;
};

struct NoteRange::EditSession {
  int32_t row = -1;
  std::string text_at_start;
  NoteRange range_at_start;
  std::string text_written;
  NoteRange range_written;
};

struct NoteAttachment {
  std::string sha256;  // 64 lower-case hex digits of the image bytes
  std::string name;
  std::string content_type;
  int64_t bytes = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::string relay_id;  // set for a guest's image from the relay; never saved in a playlist
  bool operator==(const NoteAttachment&) const = default;
};

namespace NoteAttachments {
struct VplEntry {
  NoteAttachment image;
  std::string file;  // where the image lies beside the playlist, as stored
};
nlohmann::json ToVplJson(const std::vector<NoteAttachment>& images);
// At most 8 entries of an array of image objects, each with a well-formed
// digest, kind, size and name and a "file" that stays below the playlist's
// folder; the first element of a digest wins, broken elements are left out.
std::vector<VplEntry> FromVplJson(const nlohmann::json& value);
std::vector<NoteAttachment> AttachmentsOf(const std::vector<VplEntry>& entries);
// "<sha256><extension of its content type>".
std::string StoreFileName(const NoteAttachment& image);
bool IsSha256Text(const std::string& text);
// "<file name without last extension>_attachments"; "playlist" for an empty name.
std::string SidecarFolderName(const std::string& playlist_path);
// ".png", ".jpg", ... by content type; empty for an unknown type.
std::string ExtensionForContentType(const std::string& content_type);
// Sets the "file" of every image in the rows', guest notes' and kept notes'
// "attachments" arrays to its place beside the playlist.
void SetVplFiles(nlohmann::json& document, const std::string& playlist_path);

struct VplCandidate {
  std::string sha256;
  std::vector<std::string> files;  // most likely first; proven by their SHA-256 only when used
};
// One candidate per distinct digest the document names: its safe "file"
// joined to the playlist's folder, then the default copy beside the playlist.
std::vector<VplCandidate> VplCandidates(const nlohmann::json& document, const std::string& playlist_path);
}  // namespace NoteAttachments

// SHA-256 of a file's bytes as 64 lower-case hex digits; empty when unreadable.
std::string Sha256OfFile(const std::string& path);

// Places where a note image can be found, by digest; process-wide.
namespace NoteAttachments {
struct SidecarCopy {
  std::string sha256;
  std::string target;  // "<sidecar folder>/<sha256><extension>", relative to the playlist's folder
  int64_t bytes = 0;
  std::string content_type;
};
// One copy per distinct well-formed digest of the lists, in order.
std::vector<SidecarCopy> SidecarCopies(const std::vector<std::vector<NoteAttachment>>& lists,
                                       const std::string& playlist_path);
}  // namespace NoteAttachments

// SHA-256 of bytes in memory as 64 lower-case hex digits; empty when the digest fails.
std::string Sha256OfBytes(const void* data, size_t size);

// Refusal codes of an attach; the words and sentences are in NoteAttachRefusalWord/Text.
enum NoteAttachCode : int32_t {
  kAttachStored = 0,
  kAttachUnreadable = 1,
  kAttachEmpty = 2,
  kAttachTooLarge = 3,
  kAttachUnsupportedType = 4,
  kAttachBadDimensions = 5,
  kAttachTooMany = 6,
  kAttachAlreadyThere = 7,
  kAttachNoShot = 8,
  kAttachAnimated = 9,
};
std::string NoteAttachRefusalWord(int32_t code);
std::string NoteAttachRefusalText(int32_t code);

// The profile's folder of note images: "<profile>/note_attachments"; not created here.
std::string NoteAttachmentStoreDirOfProfile();
// The test setting of the delay before each copy beside a playlist: read as
// strtol reads base 10, clamped to 0..5000; null or empty gives 0.
int32_t NoteCopyDelayMsFromText(const char* text);

class NoteAttachmentStore {
 public:
  using Task = std::function<void()>;
  using Runner = std::function<void(Task)>;
  using NotWrittenReporter = std::function<void(int32_t count, const std::string& playlist_path)>;
  using FolderProvider = std::function<std::string()>;

  struct Added {
    int32_t code = kAttachUnreadable;
    NoteAttachment image;
  };
  // Checks image bytes (emptiness, 16 MiB, kind and size from the header, not
  // the name) and stores them once under their SHA-256.
  Added AddBytes(const std::string& bytes, const std::string& given_name);
  // True when the store holds a file of this image with the bytes' size;
  // writes it through a ".part" temporary renamed over the final name.
  bool Keep(const NoteAttachment& image, const std::string& bytes);
  // Where the store keeps (or would keep) this image; empty without a folder.
  std::string StoreFileOf(const NoteAttachment& image);
  void SetFolderProvider(FolderProvider provider);
  // Bumped whenever an image file lands in the store or a copy is remembered.
  uint64_t WriteGeneration() const { return write_generation_.load(); }
  void SetCopyDelayMs(int32_t ms);
  int32_t CopyDelayMs() const;

  // Other places of a picture: at most 4,096 pictures and 8 paths each.
  void Remember(const std::string& sha256, const std::vector<std::string>& files);
  std::vector<std::string> PlacesOf(const std::string& sha256) const;
  // A file holding the image's bytes: the store's file when its size is
  // right, else a remembered place whose SHA-256 proves it (kept into the
  // store on the way). With `prove_store_file` the store's own file must
  // match its SHA-256 too (bytes that leave the machine); a mismatch is logged.
  std::string Locate(const NoteAttachment& image, bool prove_store_file = false);
  // A regular file of exactly this size; every error gives false.
  static bool SizeIs(const std::string& path, int64_t bytes);
  // Copies each image beside the playlist; returns how many were not written
  // (not found, failed, or of the wrong size). Targets already there with the
  // image's size are left alone.
  int32_t WriteBeside(const std::string& playlist_path, const std::vector<NoteAttachments::SidecarCopy>& copies);

  // Where copy tasks run (the player installs its "vp-note-images" worker);
  // without one they run at once on the caller's thread.
  void SetRunner(Runner runner);
  bool RunOrQueue(Task task);  // true when queued
  void SetNotWrittenReporter(NotWrittenReporter reporter);
  void ReportNotWritten(int32_t count, const std::string& playlist_path) const;

 private:
  std::string Folder();

  mutable std::mutex mutex_;
  std::string folder_;
  FolderProvider folder_provider_;
  int32_t copy_delay_ms_ = 0;
  std::unordered_map<std::string, std::vector<std::string>> places_;
  Runner runner_;
  NotWrittenReporter reporter_;
  std::atomic<uint64_t> write_generation_{0};
};

// The notice of images a save could not write beside the playlist.
std::string NoteImagesNotWrittenText(int32_t count);
NoteAttachmentStore& NoteAttachmentStoreOfProcess();

struct GuestNote {
  std::string author;
  std::string text;
  std::vector<NoteAttachment> attachments;
  bool operator==(const GuestNote&) const = default;
};
namespace GuestNotes {
nlohmann::json GuestNotesToJson(const std::vector<GuestNote>& notes);
std::vector<GuestNote> GuestNotesFromJson(const nlohmann::json& value);
}  // namespace GuestNotes

// The extension without the dot, lowered; empty when the name has none.
std::string MediaNotesExtension(const std::string& path);
bool IsBlankText(const std::string& text);
std::string MergeMediaNoteTexts(const std::string& kept, const std::string& incoming);

struct MediaNotesTally {
  int32_t notes = 0;
  int32_t drawings = 0;
};
MediaNotesTally MediaNoteTally(const std::string& text, const FrameAnnotationMap& drawings);
std::string MediaNotesCountText(const MediaNotesTally& tally);
std::string NoteCardShotName(const std::string& name, const std::string& shot_name);
// The name shown for kept notes of a clip no longer on the rows: the kept
// shot name, else the file name; a tracker preview downloaded under its
// 64-hex-digit name reads "Downloaded preview (<its folder>)".
std::string NotesOffShotName(const std::string& shot_name, const std::string& path);

// The review change marker: whether the review holds unsaved changes, two
// counters (every change; drawings alone also move the second) and, for the
// two broadcasters of review changes, the rows changed since each last took
// them, each list giving way to its all-rows flag past 4096 entries.
struct ReviewDirtyFlag {
  std::atomic<bool> dirty{false};
  std::atomic<uint64_t> changeCount{0};
  std::atomic<uint64_t> drawCount{0};
  std::mutex rows_mutex;
  bool reviewAllRows = false;
  std::vector<uint64_t> reviewRows;
  bool roomAllRows = false;
  std::vector<uint64_t> roomRows;

  // Both counts move; the row is listed for each broadcaster. `dirty` stays.
  void MarkRow(uint64_t row);
  // Same as assigning true: every row counts as changed.
  void MarkAll();
  // Same as assigning false, after a save or a replacing load.
  void MarkSaved();
  ReviewDirtyFlag& operator=(bool value);
};
extern ReviewDirtyFlag g_review_dirty;
