/*
 * Decides whether a speech model on disk can be used, and builds its download address when it
 * cannot. DictationModelReady calls CheckModel, which compares size and SHA-256 with the catalogue
 * row and remembers proven files by path, size and modification time, so a later call costs one
 * stat instead of a full hash. MirrorBase and IsRevision must both pass before an address is made.
 * Files to fetch go on the caller's list; DictationDownloadQuestion turns such a list into the
 * question for the user.
 */
#include "review/dictation/model_ready.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>

#include <openssl/evp.h>

std::mutex g_dictation_needed_mut;
std::vector<DictationNeeded> g_dictation_needed;
std::uint64_t g_dictation_load_generation = 0;

namespace DictationReady {

namespace {

struct Seen {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
};

// Held for the lookup and the insert but not while hashing, so a long hash of one model does not
// block the check of another.
std::mutex mut;
std::map<std::string, Seen> checked;  // under mut
std::atomic<std::uint64_t> hashes{0};

std::string Trimmed(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// A trailing or doubled dot leaves an empty label and fails. Since '/', '@' and brackets are not
// label characters, a mirror with a path, a user part or a bracketed IPv6 address is refused here
// as well.
bool HostLabelsOk(const std::string& host) {
  if (host.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const auto dot = host.find('.', start);
    const std::string label = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
      if (!ok) return false;
    }
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::string MirrorBase(const std::string& mirror_setting) {
  const std::string mirror = Trimmed(mirror_setting);
  if (mirror.empty()) return ModelStore::kPublicModelSite;
  std::string scheme;
  if (mirror.rfind("https://", 0) == 0) scheme = "https://";
  else if (mirror.rfind("http://", 0) == 0) scheme = "http://";
  else return {};
  std::string rest = mirror.substr(scheme.size());
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.empty()) return {};
  std::string host = rest, port;
  const auto colon = rest.rfind(':');
  // A ']' skips the port split and leaves the brackets in `host`, where HostLabelsOk refuses them.
  if (colon != std::string::npos && rest.find(']') == std::string::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    // At most five digits reach std::stol, so it cannot overflow: the largest value is 99999,
    // which the range test rejects.
    if (port.empty() || port.size() > 5) return {};
    for (char c : port)
      if (c < '0' || c > '9') return {};
    const long value = std::stol(port);
    if (value < 1 || value > 65535) return {};
  }
  if (!HostLabelsOk(host)) return {};
  return scheme + host + (port.empty() ? "" : ":" + port);
}

// A branch name such as "main" fails, so the address names one fixed commit whose content cannot
// move away from the catalogue's digest.
bool IsRevision(const std::string& text) {
  if (text.size() != 40) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string FileSha256(const std::string& path, const std::atomic<bool>* stop) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
  std::vector<unsigned char> buf(1 << 20);
  while (ok) {
    // Asked before each read, so a stop waits for at most one block; the caller then sees the same
    // empty result as for a read error.
    if (stop && stop->load()) {
      ok = false;
      break;
    }
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    ok = EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(n)) == 1;
  }
  ::close(fd);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!ok || EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return {};
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

std::uint64_t HashesDone() { return hashes.load(); }

Outcome CheckModel(const ModelStore::ModelEntry& row, const std::string& folder, std::string& error,
                   const std::atomic<bool>& stop, const std::string& mirror, std::vector<DictationNeeded>* needed) {
  Outcome o;
  o.path = folder.empty() ? std::string() : folder + "/" + row.file;
  struct stat st {};
  bool stat_ok = false;
  Seen now;
  if (!o.path.empty() && ::stat(o.path.c_str(), &st) == 0) {
    stat_ok = true;
    now.size = static_cast<std::uint64_t>(st.st_size);
    now.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  {
    std::lock_guard<std::mutex> lock(mut);
    const auto it = checked.find(o.path);
    // The file must look as it did when it was proven, and its size must still be the row's. A hit
    // leaves `error` and the outcome's URL untouched.
    if (stat_ok && it != checked.end() && it->second.size == now.size && it->second.mtime_ns == now.mtime_ns &&
        now.size == row.size) {
      o.state = kReady;
      o.present = true;
      return o;
    }
  }
  std::string digest;
  bool size_right = false;
  if (stat_ok && S_ISREG(st.st_mode)) {
    o.present = true;
    struct stat again {};
    // A wrong size settles the matter without reading what may be hundreds of megabytes.
    if (::stat(o.path.c_str(), &again) == 0 && static_cast<std::uint64_t>(again.st_size) == row.size) {
      size_right = true;
      ++hashes;
      digest = FileSha256(o.path, &stop);
    }
  }
  // An empty digest means a failed or stopped read, which says nothing about the content, so
  // kUnreadable gets no address and no place on the needed list.
  if (o.path.empty()) o.state = kNoFolder;
  else if (!o.present) o.state = kMissing;
  else if (!size_right) o.state = kWrongFile;
  else if (digest.empty()) o.state = kUnreadable;
  else if (ModelStore::SameSha256(digest, row.sha256)) o.state = kReady;
  else o.state = kWrongFile;

  // Replacing the state with kBadMirror or kNoRevision also keeps the row off the needed list, so
  // what is listed has a URL.
  if (o.state == kMissing || o.state == kWrongFile) {
    const std::string base = MirrorBase(mirror);
    if (base.empty()) {
      o.state = kBadMirror;
    } else if (!IsRevision(row.revision)) {
      o.state = kNoRevision;
    } else {
      o.url = base + "/" + row.repository + "/resolve/" + row.revision + "/" + row.file;
    }
  }
  if (o.state == kReady) {
    std::lock_guard<std::mutex> lock(mut);
    // `now` was taken before hashing: a write during the hash gives the file a newer time, so the
    // next check hashes again instead of relying on this digest.
    checked[o.path] = now;
    return o;
  }
  if (needed && (o.state == kMissing || o.state == kWrongFile)) {
    needed->push_back({row.id, o.url, o.path});
    error = "Dictation needs its speech models: download them (the notes panel asks).";
  } else if (!o.path.empty()) {
    if (o.state == kBadMirror)
      error = "The studio mirror of the speech models is not an http(s)://host[:port] address: nothing is downloaded.";
    else if (o.state == kNoRevision)
      error = "The speech model " + row.label + " has no fixed revision: it is not downloaded.";
    else if (o.present && o.state != kUnreadable)
      error = "The speech model " + row.label + " in " + folder + " is not the expected file (its size or its SHA-256 differ).";
    else
      error = "The speech model " + row.label + " (" + ModelStore::SizeText(row.size) + ") is not in " + folder + " yet.";
  } else {
    error = "Dictated notes have no folder for their speech models on this computer.";
  }
  return o;
}

}  // namespace DictationReady

std::string DictationModelReady(const ModelStore::ModelEntry& row, const std::string& folder, std::string& error,
                                const std::atomic<bool>& stop, const std::string& mirror,
                                std::vector<DictationNeeded>* needed) {
  const DictationReady::Outcome o = DictationReady::CheckModel(row, folder, error, stop, mirror, needed);
  return o.state == DictationReady::kReady ? o.path : std::string();
}

std::vector<DictationNeeded> DictationNeededNow() {
  std::lock_guard<std::mutex> lock(g_dictation_needed_mut);
  return g_dictation_needed;
}

std::string DictationDownloadQuestion(const std::vector<DictationNeeded>& needed) {
  if (needed.empty()) return {};
  std::vector<const ModelStore::ModelEntry*> rows;
  // These pointers stay valid because the catalogue's rows are never destroyed.
  for (const auto& n : needed) rows.push_back(&ModelStore::Entry(n.id));
  return ModelStore::DownloadPromptFor(rows, needed.front().url);
}
