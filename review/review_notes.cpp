/*
 * Converts note ranges, note images and guest notes to and from playlist JSON, and derives the
 * names, counts and merged texts shown for them. The readers check each member before using it: a
 * bad one leaves the range unset or drops its image element. ToVplJson writes an image without its
 * location; SetVplFiles then adds a path beside the playlist, and VplCandidates turns that path
 * and the default one into places to look. Two objects are shared by the process: the attachment
 * store, whose place table is read and written under its mutex, and g_review_dirty, which mixes
 * atomics with row lists guarded by rows_mutex.
 */
#include "review/review_notes.h"

#include <cctype>

#include "review/note_attachment.h"

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

ReviewDirtyFlag g_review_dirty;

namespace {

// A missing member and one of another type both read as an empty string, so callers cannot tell
// them apart.
std::string TextMember(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return (it != o.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

}  // namespace

// An unusable range neither writes nor removes anything, so a caller that reuses a row must drop
// old keys itself. The row has to be an object or null, since indexing another JSON type by key
// throws.
void NoteRange::ToVplJson(nlohmann::json& row, const NoteRange& range) {
  if (!range.Usable()) return;
  row["note_in"] = range.note_in;
  row["note_out"] = range.note_out;
}

bool NoteRange::detail::ReadIndex(const nlohmann::json& value, const char* key, int32_t& out) {
  if (!value.is_object()) return false;
  auto it = value.find(key);
  if (it == value.end() || !it->is_number_integer()) return false;
  // The JSON library keeps non-negative parsed integers as unsigned. Comparing them as uint64_t
  // before narrowing stops a huge value from wrapping into the valid range.
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(kNoteFrameMax)) return false;
    out = static_cast<int32_t>(v);
    return true;
  }
  const int64_t v = it->get<int64_t>();
  if (v < 0 || v > kNoteFrameMax) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// A missing "note_out" means a single frame, while one that is present but bad voids the whole
// range. So note_in 12 alone gives 12-12, 12 with 30 gives 12-30, and 12 with 5 or with "30" as a
// string gives the unset range -1, -1.
NoteRange NoteRange::FromVplJson(const nlohmann::json& value) {
  NoteRange none;
  int32_t in = -1, out = -1;
  if (!detail::ReadIndex(value, "note_in", in)) return none;
  if (!value.contains("note_out")) return NoteRange{in, in};
  if (!detail::ReadIndex(value, "note_out", out) || out < in) return none;
  return NoteRange{in, out};
}

namespace {

// An integer (signed or unsigned) from lo to hi at `key`; false otherwise.
bool IntegerAt(const nlohmann::json& value, const char* key, int64_t lo, int64_t hi, int32_t& out) {
  if (!value.is_object()) return false;
  auto it = value.find(key);
  if (it == value.end() || !it->is_number_integer()) return false;
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    // The test of hi has to come first: cast to uint64_t, a negative hi would become a huge limit
    // that lets nearly every value pass.
    if (hi < 0 || v > static_cast<uint64_t>(hi)) return false;
    out = static_cast<int32_t>(v);
    return true;
  }
  const int64_t v = it->get<int64_t>();
  if (v < lo || v > hi) return false;
  out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

// The order of the calls sets the priority. IntegerAt leaves its target alone on failure, so a
// display value overrides the plain one only when it is valid: frame_in 1001 with display_frame_in
// 0 gives 0, and with display_frame_in -5 it stays 1001. An end with neither value keeps -1, and
// the two ends are not checked against each other here.
NoteRange NoteRange::ExportShotRange(const nlohmann::json& shot) {
  NoteRange r;
  IntegerAt(shot, "frame_in", INT32_MIN, INT32_MAX, r.note_in);
  IntegerAt(shot, "frame_out", INT32_MIN, INT32_MAX, r.note_out);
  IntegerAt(shot, "display_frame_in", 0, 20000000, r.note_in);
  IntegerAt(shot, "display_frame_out", 0, 20000000, r.note_out);
  return r;
}

namespace NoteAttachments {

// The "file" member is not written here; SetVplFiles adds it once the playlist's path is known.
// Starting from an explicit array makes an empty list come out as [] and not as null.
nlohmann::json ToVplJson(const std::vector<NoteAttachment>& images) {
  nlohmann::json arr = nlohmann::json::array();
  for (const NoteAttachment& a : images) {
    arr.push_back({{"sha256", a.sha256},
                   {"name", a.name},
                   {"content_type", a.content_type},
                   {"bytes", a.bytes},
                   {"width", a.width},
                   {"height", a.height}});
  }
  return arr;
}

namespace {

// A JSON integer (signed or unsigned, never a fraction) from lo to hi.
bool IntegerIn(const nlohmann::json& o, const char* key, int64_t lo, int64_t hi, int64_t* out) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number_integer()) return false;
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(hi)) return false;
    *out = static_cast<int64_t>(v);
  } else {
    *out = it->get<int64_t>();
  }
  return *out >= lo && *out <= hi;
}

bool StringMember(const nlohmann::json& o, const char* key, std::string* out) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return false;
  *out = it->get<std::string>();
  return true;
}

}  // namespace

std::vector<VplEntry> FromVplJson(const nlohmann::json& value) {
  std::vector<VplEntry> out;
  if (!value.is_array()) return out;
  for (const auto& e : value) {
    // The limit counts accepted images, not elements read, so broken or repeated elements do not
    // use up places.
    if (out.size() >= 8) break;
    if (!e.is_object()) continue;
    VplEntry v;
    std::string sha, type, name;
    if (!StringMember(e, "sha256", &sha) || !IsSha256Text(sha)) continue;
    if (!StringMember(e, "content_type", &type)) continue;
    const Kind kind = KindOfContentType(type);
    if (kind == kNone) continue;
    int64_t bytes = 0, w = 0, h = 0;
    if (!IntegerIn(e, "bytes", 1, kMaxImageBytes, &bytes)) continue;
    if (!IntegerIn(e, "width", 1, kMaxImageSide, &w) || !IntegerIn(e, "height", 1, kMaxImageSide, &h)) continue;
    if (!StringMember(e, "name", &name) || name.size() > 128) continue;
    // A missing "file" is fine and leaves the path empty, but one that is present and not a safe
    // relative string drops the whole element.
    if (e.contains("file") && (!StringMember(e, "file", &v.file) || !SafeRelativeFile(v.file))) continue;
    // Duplicates are looked for only after all other checks, so a broken element never blocks a
    // later good one with the same digest.
    bool have = false;
    for (const VplEntry& k : out) have = have || k.image.sha256 == sha;
    if (have) continue;
    v.image.sha256 = sha;
    v.image.name = DisplayName(name, kind);
    v.image.content_type = type;
    v.image.bytes = bytes;
    v.image.width = static_cast<int32_t>(w);
    v.image.height = static_cast<int32_t>(h);
    out.push_back(std::move(v));
  }
  return out;
}

std::vector<NoteAttachment> AttachmentsOf(const std::vector<VplEntry>& entries) {
  std::vector<NoteAttachment> out;
  out.reserve(entries.size());
  for (const VplEntry& e : entries) out.push_back(e.image);
  return out;
}

// VplCandidates looks for this name in the sidecar folder, and SetVplFiles builds the same name
// from the JSON members. A change to one has to be made in the other, or saved images are no
// longer found at their default place.
std::string StoreFileName(const NoteAttachment& image) {
  return image.sha256 + ExtensionOfKind(KindOfContentType(image.content_type));
}

// Upper-case digits are refused, so a digest has one spelling and plain string comparison is
// enough to find duplicates and map keys.
bool IsSha256Text(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Both slash kinds end the folder part, whatever the platform. "cuts/reel.v2.json" gives
// "reel.v2_attachments", since only the last extension goes; ".json" keeps its leading dot and
// gives ".json_attachments"; a path ending in a slash gives "playlist_attachments".
std::string SidecarFolderName(const std::string& playlist_path) {
  const size_t slash = playlist_path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? playlist_path : playlist_path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  if (name.empty()) name = "playlist";
  return name + "_attachments";
}

std::string ExtensionForContentType(const std::string& t) { return ExtensionOfKind(KindOfContentType(t)); }

namespace {

// Calls f on the "attachments" array of each row in both blocks and of each guest note inside
// those rows. f gets the array in place, so changes made through it land in the document. Blocks,
// rows and members of an unexpected type are skipped.
template <typename F>
void ForEachAttachmentArray(nlohmann::json& document, F&& f) {
  auto visit_holder = [&](nlohmann::json& holder) {
    if (!holder.is_object()) return;
    auto it = holder.find("attachments");
    if (it != holder.end() && it->is_array()) f(*it);
  };
  for (const char* block : {"playlist", "clip_annotations"}) {
    auto it = document.find(block);
    if (it == document.end() || !it->is_array()) continue;
    for (auto& row : *it) {
      visit_holder(row);
      if (!row.is_object()) continue;
      auto g = row.find("guest_notes");
      if (g != row.end() && g->is_array())
        for (auto& note : *g) visit_holder(note);
    }
  }
}

}  // namespace

void SetVplFiles(nlohmann::json& document, const std::string& playlist_path) {
  const std::string folder = SidecarFolderName(playlist_path);
  ForEachAttachmentArray(document, [&](nlohmann::json& arr) {
    for (auto& e : arr) {
      if (!e.is_object()) continue;
      const std::string sha = TextMember(e, "sha256");
      // An element without a well-formed digest keeps whatever "file" it had; for the others an
      // earlier path is overwritten.
      if (!IsSha256Text(sha)) continue;
      e["file"] = folder + "/" + sha + ExtensionForContentType(TextMember(e, "content_type"));
    }
  });
}

std::vector<VplCandidate> VplCandidates(const nlohmann::json& document_in, const std::string& playlist_path) {
  std::vector<VplCandidate> out;
  // The walk needs a mutable document, so it runs on a copy and the caller's JSON stays as it was.
  nlohmann::json document = document_in;
  const size_t cut = playlist_path.find_last_of("/\\");
  const std::string base = cut == std::string::npos ? std::string() : playlist_path.substr(0, cut);
  const std::string sidecar = JoinPath(base, SidecarFolderName(playlist_path));
  ForEachAttachmentArray(document, [&](nlohmann::json& arr) {
    // FromVplJson is applied to each array separately, so its limit of 8 holds per array and not
    // for the whole document. When a digest appears in several arrays, the first one supplies the
    // stored path.
    for (const VplEntry& e : FromVplJson(arr)) {
      bool have = false;
      for (const VplCandidate& c : out) have = have || c.sha256 == e.image.sha256;
      if (have) continue;
      VplCandidate c{e.image.sha256, {}};
      // Without a playlist path there is no folder to resolve against, so the digest is still
      // listed but with no files.
      if (!playlist_path.empty()) {
        if (!e.file.empty() && SafeRelativeFile(e.file)) c.files.push_back(JoinPath(base, e.file));
        const std::string beside = JoinPath(sidecar, StoreFileName(e.image));
        // After SetVplFiles the stored path is normally the default one, and this keeps it from
        // being listed twice.
        if (c.files.empty() || c.files.front() != beside) c.files.push_back(beside);
      }
      out.push_back(std::move(c));
    }
  });
  return out;
}

}  // namespace NoteAttachments

// The result stays empty until the final digest step succeeds, so a partial hash is never
// returned. An empty file that opens still gives a full digest, that of zero bytes.
std::string Sha256OfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) return std::string();
  std::string result;
  if (EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1) {
    char buf[65536];
    bool ok = true;
    // The last read usually comes up short and sets the stream's fail state, yet its bytes still
    // count, so gcount is used before the loop tests the stream again. A file of 100000 bytes is
    // hashed as 65536 and then 34464.
    while (in) {
      in.read(buf, sizeof buf);
      const std::streamsize n = in.gcount();
      if (n > 0 && EVP_DigestUpdate(ctx, buf, static_cast<size_t>(n)) != 1) {
        ok = false;
        break;
      }
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // Reaching the end of the file also sets the fail bit, so only bad() tells a real read error
    // from a normal end.
    if (ok && !in.bad() && EVP_DigestFinal_ex(ctx, md, &len) == 1) {
      static const char* hex = "0123456789abcdef";
      for (unsigned int i = 0; i < len; ++i) {
        result.push_back(hex[md[i] >> 4]);
        result.push_back(hex[md[i] & 15]);
      }
    }
  }
  EVP_MD_CTX_free(ctx);
  return result;
}

// The limit on digests stops new ones only; a known digest can still gain paths until it has 8.
// The generation moves once per call and only when a path was really added, so repeating a call
// does not look like a change.
void NoteAttachmentStore::Remember(const std::string& sha256, const std::vector<std::string>& files) {
  if (!NoteAttachments::IsSha256Text(sha256)) return;
  std::lock_guard<std::mutex> lk(mutex_);
  auto it = places_.find(sha256);
  if (it == places_.end()) {
    if (places_.size() >= 4096) return;  // a hostile playlist cannot grow this without bound
    it = places_.emplace(sha256, std::vector<std::string>()).first;
  }
  auto& v = it->second;
  bool added = false;
  for (const auto& f : files) {
    bool have = false;
    for (const auto& e : v) have = have || e == f;
    if (!have && v.size() < 8) {
      v.push_back(f);
      added = true;
    }
  }
  if (added) write_generation_.fetch_add(1);
}

// Returns a copy made under the lock, so the caller can walk the paths while other threads call
// Remember.
std::vector<std::string> NoteAttachmentStore::PlacesOf(const std::string& sha256) const {
  std::lock_guard<std::mutex> lk(mutex_);
  auto it = places_.find(sha256);
  return it == places_.end() ? std::vector<std::string>() : it->second;
}

// The store is never deleted, so the reference stays valid even while static objects are destroyed
// at exit. The first call creates it, and C++ makes that initialization thread-safe.
NoteAttachmentStore& NoteAttachmentStoreOfProcess() {
  static NoteAttachmentStore* store = new NoteAttachmentStore();
  return *store;
}

namespace GuestNotes {

nlohmann::json GuestNotesToJson(const std::vector<GuestNote>& notes) {
  nlohmann::json arr = nlohmann::json::array();
  for (const GuestNote& n : notes) {
    nlohmann::json o = {{"author", n.author}, {"text", n.text}};
    // The key is left out for a note without images; GuestNotesFromJson reads a missing key as an
    // empty list, so both directions agree.
    if (!n.attachments.empty()) o["attachments"] = NoteAttachments::ToVplJson(n.attachments);
    arr.push_back(std::move(o));
  }
  return arr;
}

// Missing or mistyped author and text become empty strings and the note is kept; only elements
// that are not objects are dropped. Images pass the same checks as those of rows, and their stored
// "file" is not carried over.
std::vector<GuestNote> GuestNotesFromJson(const nlohmann::json& value) {
  std::vector<GuestNote> out;
  if (!value.is_array()) return out;
  for (const auto& e : value) {
    if (!e.is_object()) continue;
    GuestNote n;
    n.author = TextMember(e, "author");
    n.text = TextMember(e, "text");
    auto it = e.find("attachments");
    if (it != e.end())
      for (auto& v : NoteAttachments::FromVplJson(*it)) n.attachments.push_back(std::move(v.image));
    out.push_back(std::move(n));
  }
  return out;
}

}  // namespace GuestNotes

std::string MediaNotesExtension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  // A dot before the last separator belongs to a folder, and one that starts the name marks no
  // extension. "a.b/clip" and ".clip" give an empty result, "clip.MOV" gives "mov".
  if (dot == std::string::npos || dot < start || dot == start) return std::string();
  std::string ext = path.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// Empty text counts as blank. Only the six ASCII whitespace characters are tested, independent of
// the locale, so a UTF-8 no-break space counts as text.
bool IsBlankText(const std::string& text) {
  for (char c : text)
    if (!(c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')) return false;
  return true;
}

std::string MergeMediaNoteTexts(const std::string& kept, const std::string& incoming) {
  // A blank arrival never replaces what was kept, even a kept blank.
  if (IsBlankText(incoming)) return kept;
  if (IsBlankText(kept)) return incoming;
  // Makes a repeated merge harmless: "A" merged with "B" gives both with an empty line between,
  // and merging "B" again changes nothing. The test is for a substring, so "sky" is also not added
  // to "fix sky".
  if (kept.find(incoming) != std::string::npos) return kept;
  return kept + "\n\n" + incoming;
}

// The text counts as at most one note. Drawings are counted by frame and not by stroke: a frame
// with five strokes adds 1, a frame whose strokes are all gone adds 0.
MediaNotesTally MediaNoteTally(const std::string& text, const FrameAnnotationMap& drawings) {
  MediaNotesTally t;
  t.notes = IsBlankText(text) ? 0 : 1;
  for (const auto& [frame, fa] : drawings)
    if (!fa.strokes.empty()) ++t.drawings;
  return t;
}

std::string MediaNotesCountText(const MediaNotesTally& t) {
  const std::string n = std::to_string(t.notes) + (t.notes == 1 ? " note" : " notes");
  const std::string d = std::to_string(t.drawings) + (t.drawings == 1 ? " drawing" : " drawings");
  // Testing drawings first makes an empty tally read "0 notes". One note and three drawings read
  // "1 note", a UTF-8 middle dot, "3 drawings".
  if (t.drawings == 0) return n;
  if (t.notes == 0) return d;
  return n + " \xC2\xB7 " + d;
}

std::string NotesOffShotName(const std::string& shot_name, const std::string& path) {
  if (!shot_name.empty()) return shot_name;
  const size_t sep = path.find_last_of("/\\");
  const std::string file = sep == std::string::npos ? path : path.substr(sep + 1);
  const size_t dot = file.find('.');
  // The first dot must stand right after 64 characters, which also guarantees that the loop below
  // stays inside the name. A name of 64 hex digits without a dot is therefore shown as it is.
  bool preview = dot == 64;
  for (size_t i = 0; preview && i < 64; ++i) preview = std::isxdigit(static_cast<unsigned char>(file[i])) != 0;
  if (!preview) return file;
  // With a separator at position 0 there is no parent folder, and sep - 1 below would wrap around.
  if (sep == std::string::npos || sep == 0) return "Downloaded preview";
  const size_t before = path.find_last_of("/\\", sep - 1);
  const std::string folder = before == std::string::npos ? path.substr(0, sep) : path.substr(before + 1, sep - before - 1);
  return folder.empty() ? std::string("Downloaded preview") : "Downloaded preview (" + folder + ")";
}

// Cuts the name at its last version mark, a "v" with a digit after it that starts the name or
// follows "-", "." or "_". "SH010_comp_v003.mov" becomes "SH010_comp" and "A_v1_B_v2" becomes
// "A_v1_B", while "rev2" stays whole. If nothing is left before the mark, as in "v2.mov", the full
// name is returned.
std::string NoteCardShotName(const std::string& name, const std::string& shot_name) {
  if (!shot_name.empty()) return shot_name;
  if (name.size() < 2) return name;
  size_t cut = std::string::npos;
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    if ((name[i] == 'v' || name[i] == 'V') && name[i + 1] >= '0' && name[i + 1] <= '9' &&
        (i == 0 || name[i - 1] == '-' || name[i - 1] == '.' || name[i - 1] == '_'))
      cut = i;
  }
  if (cut == std::string::npos) return name;
  std::string head = name.substr(0, cut);
  while (!head.empty() && (head.back() == ' ' || head.back() == '-' || head.back() == '.' || head.back() == '_'))
    head.pop_back();
  return head.empty() ? name : head;
}

void ReviewDirtyFlag::MarkRow(uint64_t row) {
  changeCount.fetch_add(1);
  drawCount.fetch_add(1);
  std::lock_guard<std::mutex> lk(rows_mutex);
  // Each broadcaster has its own list and flag, so one falling back to all rows does not affect
  // the other. While a flag is set its list stays empty. A row marked twice is listed twice.
  for (auto [all, rows] : {std::pair{&reviewAllRows, &reviewRows}, std::pair{&roomAllRows, &roomRows}}) {
    if (*all) continue;
    // The list holds up to 4096 entries; the next mark replaces them with the all-rows flag, which
    // covers that row too.
    if (rows->size() > 4095) {
      *all = true;
      rows->clear();
    } else {
      rows->push_back(row);
    }
  }
}

void ReviewDirtyFlag::MarkAll() { *this = true; }

void ReviewDirtyFlag::MarkSaved() { *this = false; }

// Both counters move for false as well, so a save also shows as a change to whoever compares them.
// Assigning false leaves the row lists alone: changes a broadcaster has not taken yet outlive a
// save.
ReviewDirtyFlag& ReviewDirtyFlag::operator=(bool value) {
  dirty = value;
  changeCount.fetch_add(1);
  drawCount.fetch_add(1);
  if (value) {
    std::lock_guard<std::mutex> lk(rows_mutex);
    reviewAllRows = roomAllRows = true;
    reviewRows.clear();
    roomRows.clear();
  }
  return *this;
}
