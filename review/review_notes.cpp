#include "review/review_notes.h"

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

ReviewDirtyFlag g_review_dirty;

namespace {

int32_t IntMember(const nlohmann::json& o, const char* key, bool* ok) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number_integer()) {
    *ok = false;
    return 0;
  }
  const int64_t v = it->get<int64_t>();
  if (v < 0 || v > kNoteFrameMax) {
    *ok = false;
    return 0;
  }
  *ok = true;
  return static_cast<int32_t>(v);
}

std::string TextMember(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return (it != o.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

int64_t Int64Member(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return 0;
  if (it->is_number_integer()) return it->get<int64_t>();
  const double d = it->get<double>();
  if (!(d > -9.0e18 && d < 9.0e18)) return 0;
  return static_cast<int64_t>(d);
}

bool IsLink(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec));
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void NoteRange::ToVplJson(nlohmann::json& row, const NoteRange& range) {
  if (!range.Usable()) return;
  row["note_in"] = range.note_in;
  row["note_out"] = range.note_out;
}

NoteRange NoteRange::FromVplJson(const nlohmann::json& value) {
  NoteRange none;
  if (!value.is_object()) return none;
  bool ok = false;
  const int32_t in = IntMember(value, "note_in", &ok);
  if (!ok) return none;
  if (!value.contains("note_out")) return NoteRange{in, in};
  const int32_t out = IntMember(value, "note_out", &ok);
  if (!ok || out < in) return none;
  return NoteRange{in, out};
}

namespace NoteAttachments {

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

std::vector<VplEntry> FromVplJson(const nlohmann::json& value) {
  std::vector<VplEntry> out;
  if (!value.is_array()) return out;
  for (const auto& e : value) {
    if (!e.is_object()) continue;
    VplEntry v;
    v.image.sha256 = TextMember(e, "sha256");
    v.image.name = TextMember(e, "name");
    v.image.content_type = TextMember(e, "content_type");
    v.image.bytes = Int64Member(e, "bytes");
    const int64_t w = Int64Member(e, "width"), h = Int64Member(e, "height");
    v.image.width = (w >= 0 && w <= INT32_MAX) ? static_cast<int32_t>(w) : 0;
    v.image.height = (h >= 0 && h <= INT32_MAX) ? static_cast<int32_t>(h) : 0;
    v.file = TextMember(e, "file");
    out.push_back(std::move(v));
  }
  return out;
}

bool IsSha256Text(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string SidecarFolderName(const std::string& playlist_path) {
  const size_t slash = playlist_path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? playlist_path : playlist_path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  if (name.empty()) name = "playlist";
  return name + "_attachments";
}

std::string ExtensionForContentType(const std::string& t) {
  if (t == "image/png") return ".png";
  if (t == "image/jpeg") return ".jpg";
  if (t == "image/webp") return ".webp";
  if (t == "image/tiff") return ".tif";
  if (t == "image/x-exr") return ".exr";
  return std::string();
}

namespace {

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
      if (!IsSha256Text(sha)) continue;
      e["file"] = folder + "/" + sha + ExtensionForContentType(TextMember(e, "content_type"));
    }
  });
}

std::vector<VplCandidate> VplCandidates(const nlohmann::json& document_in, const std::string& playlist_path) {
  std::vector<VplCandidate> out;
  nlohmann::json document = document_in;
  const std::string base = FolderOf(playlist_path);
  const std::string sidecar = SidecarFolderName(playlist_path);
  const std::filesystem::path folder =
      std::filesystem::path(base.empty() ? std::string(".") : base) / sidecar;
  ForEachAttachmentArray(document, [&](nlohmann::json& arr) {
    for (const VplEntry& e : FromVplJson(arr)) {
      if (!IsSha256Text(e.image.sha256)) continue;
      std::string name = e.file;
      if (name.rfind(sidecar + "/", 0) == 0) name = name.substr(sidecar.size() + 1);
      // Only a bare file name inside the sidecar folder is ever looked at.
      if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
          name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        continue;
      const std::filesystem::path p = folder / name;
      std::error_code ec;
      if (IsLink(folder) || IsLink(p) || !std::filesystem::is_regular_file(p, ec)) continue;
      if (Sha256OfFile(p.string()) != e.image.sha256) continue;
      out.push_back(VplCandidate{e.image.sha256, {p.string()}});
    }
  });
  return out;
}

}  // namespace NoteAttachments

std::string Sha256OfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) return std::string();
  std::string result;
  if (EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1) {
    char buf[65536];
    bool ok = true;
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

void NoteAttachmentStore::Remember(const std::string& sha256, const std::vector<std::string>& files) {
  if (sha256.size() != 64) return;
  std::lock_guard<std::mutex> lk(mutex_);
  auto& v = places_[sha256];
  for (const auto& f : files) {
    bool have = false;
    for (const auto& e : v) have = have || e == f;
    if (!have) {
      v.push_back(f);
      write_generation_.fetch_add(1);
    }
  }
}

std::vector<std::string> NoteAttachmentStore::PlacesOf(const std::string& sha256) const {
  std::lock_guard<std::mutex> lk(mutex_);
  auto it = places_.find(sha256);
  return it == places_.end() ? std::vector<std::string>() : it->second;
}

NoteAttachmentStore& NoteAttachmentStoreOfProcess() {
  static NoteAttachmentStore* store = new NoteAttachmentStore();
  return *store;
}

namespace GuestNotes {

nlohmann::json GuestNotesToJson(const std::vector<GuestNote>& notes) {
  nlohmann::json arr = nlohmann::json::array();
  for (const GuestNote& n : notes) {
    nlohmann::json o = {{"author", n.author}, {"text", n.text}};
    if (!n.attachments.empty()) o["attachments"] = NoteAttachments::ToVplJson(n.attachments);
    arr.push_back(std::move(o));
  }
  return arr;
}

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
  if (dot == std::string::npos || dot < start || dot == start) return std::string();
  std::string ext = path.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

bool IsBlankText(const std::string& text) {
  for (char c : text)
    if (!(c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')) return false;
  return true;
}

std::string MergeMediaNoteTexts(const std::string& kept, const std::string& incoming) {
  if (IsBlankText(kept)) return incoming;
  if (IsBlankText(incoming) || kept.find(incoming) != std::string::npos) return kept;
  return kept + "\n\n" + incoming;
}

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
  if (t.drawings == 0) return n;
  if (t.notes == 0) return d;
  return n + " \xC2\xB7 " + d;
}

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

void ReviewDirtyFlag::MarkRow(int32_t row) {
  counter_a.fetch_add(1);
  counter_b.fetch_add(1);
  std::lock_guard<std::mutex> lk(rows_mutex);
  for (auto* pair : {&rows_a, &rows_b}) {
    bool& all = pair == &rows_a ? all_rows_a : all_rows_b;
    if (all) continue;
    if (pair->size() >= 4096) {
      all = true;
      pair->clear();
    } else {
      pair->push_back(row);
    }
  }
}

void ReviewDirtyFlag::MarkAll() {
  changed = true;
  counter_a.fetch_add(1);
  counter_b.fetch_add(1);
  std::lock_guard<std::mutex> lk(rows_mutex);
  all_rows_a = all_rows_b = true;
  rows_a.clear();
  rows_b.clear();
}

void ReviewDirtyFlag::MarkSaved() {
  changed = false;
  counter_a.fetch_add(1);
  counter_b.fetch_add(1);
}

ReviewDirtyFlag& ReviewDirtyFlag::operator=(bool value) {
  if (value) MarkAll();
  else changed = false;
  return *this;
}
