/*
 * Turns playlist rows held in memory into the text of the folder's JSON record and the names of
 * the pictures it lists; nothing here touches the disk. RowFrames makes a row's picture jobs from
 * its drawings, and RecordText takes those jobs back as `frames`, matched by index with the rows
 * and their first frame numbers. Both number files by the row's position, so the two must see the
 * rows in the same order. The layout is streamed by hand, while the JSON library only renders the
 * attachments and the tracker extras.
 */
#include "export/review_folder_record.h"

#include <algorithm>
#include <limits>
#include <sstream>

#include "app/core/text.h"

using nlohmann::json;

namespace {

std::string Quoted(const std::string& text) { return "\"" + JsonEscape(text) + "\""; }

// An indent of -1 keeps the value on one line. The replace handler swaps invalid UTF-8 for the
// replacement character, where the default handler would throw and lose the whole record.
std::string Compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The match is exact, so a type not listed here gives an empty extension and the image name ends
// with its number.
std::string ImageExtension(const std::string& type) {
  if (type == "image/png") return ".png";
  if (type == "image/jpeg") return ".jpg";
  if (type == "image/webp") return ".webp";
  if (type == "image/x-exr") return ".exr";
  if (type == "image/tiff") return ".tif";
  return {};
}

// The tracker keys written by name, and the two never written here: none of
// them is repeated among the kept extras.
bool KnownTrackingKey(const std::string& key) {
  // Keep this in step with WriteTracking: a key written there but absent here would appear twice
  // in the object once the extras carry it too.
  static const char* const kKeys[] = {"shot_id",      "shot_name",    "version_id", "shotgrid_version_id",
                                      "ftrack_id",    "artist",       "task",       "tracker_kind",
                                      "tracker_site", "task_id",      "playlist_id", "media_ref",
                                      "published",    "studio_status", "studio_status_of"};
  for (const char* k : kKeys)
    if (key == k) return true;
  return false;
}

// Gathers the lines first, so that the comma can be left off the last one whichever optional keys
// are present. The seven keys from shot_id to task are written even when empty; the later ones
// only when they hold something.
void WriteTracking(std::ostringstream& o, const TrackingMetadata& t) {
  std::vector<std::string> lines;
  auto text = [&](const char* key, const std::string& v) { lines.push_back("\"" + std::string(key) + "\": " + Quoted(v)); };
  text("shot_id", t.shot_id);
  text("shot_name", t.shot_name);
  text("version_id", t.version_id);
  lines.push_back("\"shotgrid_version_id\": " + std::to_string(t.shotgrid_version_id));
  text("ftrack_id", t.ftrack_id);
  text("artist", t.artist);
  text("task", t.task);
  if (!t.tracker_kind.empty()) text("tracker_kind", t.tracker_kind);
  if (!t.tracker_site.empty()) text("tracker_site", t.tracker_site);
  if (!t.task_id.empty()) text("task_id", t.task_id);
  if (!t.playlist_id.empty()) text("playlist_id", t.playlist_id);
  if (!t.media_ref.empty()) text("media_ref", t.media_ref);
  if (!t.published.Empty())
    lines.push_back("\"published\": {\"note_id\": " + Quoted(t.published.note_id) + ", \"hash\": " +
                    Quoted(t.published.hash) + ", \"at\": " + Quoted(t.published.at) + "}");
  if (t.extra.is_object()) {
    // The library's default object iterates in key order, so the extras come out sorted.
    for (auto it = t.extra.begin(); it != t.extra.end(); ++it) {
      if (KnownTrackingKey(it.key())) continue;
      lines.push_back(Compact(json(it.key())) + ": " + Compact(it.value()));
    }
  }
  o << ",\n      \"x_tracking\": {\n";
  for (size_t i = 0; i < lines.size(); ++i) o << "        " << lines[i] << (i + 1 < lines.size() ? ",\n" : "\n");
  o << "      }";
}

}  // namespace

namespace NoteAttachments {

// `row` counts from 0 and `k` is used as given; RecordText passes it from 1. Shot "sh 010", row 0,
// k 2 and type image/png give "sh_010_1_image_2.png".
std::string ExportImageName(const std::string& shot, std::uint64_t row, std::uint64_t k, const NoteAttachment& image) {
  return ReviewRecord::SafeShotName(shot) + "_" + std::to_string(row + 1) + "_image_" + std::to_string(k) +
         ImageExtension(image.content_type);
}

}  // namespace NoteAttachments

namespace ReviewRecord {

std::string SafeShotName(const std::string& name) {
  std::string out = name;
  // Works on bytes, not characters: a two-byte UTF-8 letter becomes two underscores, and the
  // length never changes.
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    if (!ok) c = '_';
  }
  return out;
}

std::string FramePictureName(const std::string& shot, std::uint64_t row, std::int32_t display_frame) {
  return SafeShotName(shot) + "_" + std::to_string(row + 1) + "_frame_" + std::to_string(display_frame) + ".jpg";
}

// Media frame 10 of a row whose first number is 1001 shows as 1011.
std::int32_t DisplayFrame(std::int64_t frame, std::int64_t first) {
  const std::int64_t v = frame + first;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Zero is a valid start frame; only a negative one falls back to the given number.
std::int32_t RowFirstNumber(const PlaylistItem& row, std::int32_t numbered_first) {
  return row.start_frame >= 0 ? row.start_frame : numbered_first;
}

const char* StatusWord(std::int32_t status) {
  return status == 1 ? "Approved" : status == 2 ? "Not Approved" : "Pending";
}

// The decision must still match the row's status: if a guest set 1 and the row now holds 2, the
// line is empty, so the guest is not credited with someone else's choice.
std::string GuestDecisionLine(const PlaylistItem& row) {
  if (row.decided_status != row.status || row.decided_status < 0 || row.decided_status > 2 ||
      row.decided_by_name.empty())
    return {};
  return std::string(StatusWord(row.status)) + " by " + row.decided_by_name + " (online review)";
}

// The row's own images are taken unchecked, while a guest's image needs a well-formed hash, as
// that is what tells duplicates apart. The order matters, because RecordText numbers the image
// files by position in this list.
std::vector<NoteAttachment> NoteImagesOf(const PlaylistItem& row) {
  std::vector<NoteAttachment> out = row.attachments;
  for (const GuestNote& g : row.guest_notes)
    for (const NoteAttachment& a : g.attachments) {
      if (!NoteAttachments::IsSha256Text(a.sha256)) continue;
      bool have = false;
      // Compares with everything gathered so far, so one image sent by two guests is listed once.
      for (const NoteAttachment& k : out) have = have || k.sha256 == a.sha256;
      if (!have) out.push_back(a);
    }
  return out;
}

// `first` should be the number RecordText gets for this row, or the pictures and the note range
// would count frames differently.
std::vector<ReviewExportFrame> RowFrames(const PlaylistItem& row, std::uint64_t position, std::int32_t first) {
  std::vector<ReviewExportFrame> out;
  for (std::int32_t f : ReviewExportAnnotatedFrames(row.annotations, !row.path.empty())) {
    const std::int32_t shown = DisplayFrame(f, first);
    out.push_back({position, row.display_name, f, shown, FramePictureName(row.display_name, position, shown)});
  }
  return out;
}

// A row beyond the end of `firsts` counts from 0, and one beyond the end of `frames` gets an empty
// list. Each optional line can end in a comma because "frames" always follows it.
std::string RecordText(const std::vector<PlaylistItem>& rows, const std::vector<std::int32_t>& firsts,
                       const std::vector<std::vector<ReviewExportFrame>>& frames) {
  std::ostringstream o;
  o << "{\n  \"shots\": [\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const PlaylistItem& row = rows[i];
    const std::int32_t first = i < firsts.size() ? firsts[i] : 0;
    if (i > 0) o << ",\n";
    o << "    {\n";
    o << "      \"name\": " << Quoted(row.display_name) << ",\n";
    o << "      \"status\": " << Quoted(StatusWord(row.status)) << ",\n";
    o << "      \"note\": " << Quoted(RowCurrentNoteText(row)) << ",\n";
    const NoteRange& r = row.note_range;
    if (r.Usable()) {
      o << "      \"frame_in\": " << r.note_in << ", \"frame_out\": " << r.note_out
        << ", \"display_frame_in\": " << DisplayFrame(r.note_in, first)
        << ", \"display_frame_out\": " << DisplayFrame(r.note_out, first) << ",\n";
    }
    const std::string decided = GuestDecisionLine(row);
    if (!decided.empty()) o << "      \"decided_by\": " << Quoted(decided) << ",\n";
    bool any_guest = false;
    // A note with images but no text also counts here, so the list below can be written empty.
    for (const GuestNote& g : row.guest_notes) any_guest = any_guest || !g.text.empty() || !g.attachments.empty();
    if (any_guest) {
      o << "      \"guest_notes\": [";
      // Tracks whether an entry has been written, since the loop index cannot tell once notes
      // without text are skipped.
      bool sep = false;
      for (const GuestNote& g : row.guest_notes) {
        if (g.text.empty()) continue;
        o << (sep ? ", " : "") << "{\"author\": " << Quoted(g.author) << ", \"text\": " << Quoted(g.text) << "}";
        sep = true;
      }
      o << "],\n";
    }
    const std::vector<NoteAttachment> images = NoteImagesOf(row);
    if (!images.empty()) {
      json arr = json::array();
      for (size_t k = 0; k < images.size(); ++k) {
        const NoteAttachment& a = images[k];
        // The library sorts these keys when it writes them. The image name must come from the same
        // row index and one-based position as the file itself.
        arr.push_back({{"bytes", a.bytes},
                       {"content_type", a.content_type},
                       {"height", a.height},
                       {"image", NoteAttachments::ExportImageName(row.display_name, i, k + 1, a)},
                       {"name", a.name},
                       {"sha256", a.sha256},
                       {"width", a.width}});
      }
      o << "      \"attachments\": " << Compact(arr) << ",\n";
    }
    o << "      \"frames\": [\n";
    const std::vector<ReviewExportFrame> none;
    const std::vector<ReviewExportFrame>& fr = i < frames.size() ? frames[i] : none;
    for (size_t k = 0; k < fr.size(); ++k) {
      const ReviewExportFrame& f = fr[k];
      std::string extra;
      // Looked up by media frame, not display frame, as that is the key of the drawings. The extra
      // text lands directly after the image name, so it has to bring its own comma.
      auto it = row.annotations.find(f.frame);
      if (it != row.annotations.end()) extra = PaintAuthor::ExportFrameKeys(it->second.strokes);
      o << "        { \"frame\": " << f.frame << ", \"display_frame\": " << f.display_frame
        << ", \"image\": " << Quoted(f.image) << extra << " }" << (k + 1 < fr.size() ? ",\n" : "");
    }
    o << "\n      ]";
    // Must stay the last key: WriteTracking opens with a comma and leaves none behind.
    if (row.x_tracking.IsSet()) WriteTracking(o, row.x_tracking);
    o << "\n    }";
  }
  o << "\n  ]\n}\n";
  return o.str();
}

}  // namespace ReviewRecord

std::vector<std::int32_t> ReviewExportAnnotatedFrames(const FrameAnnotationMap& drawings, bool has_media) {
  std::vector<std::int32_t> out;
  if (!has_media) return out;
  // An entry whose strokes are gone yields no picture. Sorting afterwards keeps the result
  // independent of the map's own order.
  for (const auto& [frame, a] : drawings)
    if (!a.strokes.empty()) out.push_back(frame);
  std::sort(out.begin(), out.end());
  return out;
}

// A value of another type, such as a number, counts as absent, so the conversion never throws.
std::string NotesExportText(const json& value, const char* key) {
  if (!value.is_object()) return {};
  auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}
