/*
 * Collects facts about the build, machine, graphics driver and libraries, and renders them as
 * rows, text, version lines or JSON. Registered sources are copied under a mutex,
 * CollectSystemInfoFrom turns them into a SystemInfo of raw values plus scrub_terms, and the
 * output functions remove paths, names and addresses. A SystemInfo must therefore not be shown
 * directly. SystemInfoRows is the common step behind the text, the version lines and the JSON. A
 * separate parser at the end reads the primary monitor's scale, size and transform from a text
 * reply.
 */
#include "app/core/system_info.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/core/text.h"

namespace {

// OpenGL enum values handed to the gl_get_string and gl_get_integers callbacks, which make the
// actual calls.
constexpr uint32_t kGlVendor = 0x1F00;
constexpr uint32_t kGlRenderer = 0x1F01;
constexpr uint32_t kGlVersion = 0x1F02;
constexpr uint32_t kGlExtensions = 0x1F03;
constexpr uint32_t kGlNvxDedicatedVidmemKb = 0x9047;
constexpr uint32_t kGlAtiTextureFreeMemory = 0x87FC;
constexpr const char* kProduct = "Vestrel Review";

// A static inside a function is built on first use, so sources can be registered even during
// static initialisation. The same holds for RegisteredSources.
std::mutex& SourcesMutex() {
  static std::mutex m;
  return m;
}
SystemInfoSources& RegisteredSources() {
  static SystemInfoSources s;
  return s;
}

// The cast matters: bytes of UTF-8 text can be negative as char, and the ctype functions are
// undefined for such values.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool IsDelimiter(char c) {
  // strchr also finds the terminating NUL of its list, so a NUL character has to be ruled out
  // separately.
  return std::strchr("\"'()<>|;,\r\n\t", c) != nullptr && c != '\0';
}
bool StartsWord(const std::string& s, size_t i) {
  if (i == 0) return true;
  const char p = s[i - 1];
  return IsSpace(p) || std::strchr("(\"'=,;[<", p) != nullptr;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Case-insensitive and whole-word: the term "ann" changes "Ann-pc" to "<redacted>-pc" but leaves
// "annex" alone. The term must not be empty, since an empty match would not move i forward;
// SystemInfoScrub passes only terms of at least two bytes.
std::string ReplaceTerm(const std::string& text, const std::string& term) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    bool match = i + term.size() <= text.size();
    for (size_t k = 0; match && k < term.size(); ++k) match = Lower(text[i + k]) == Lower(term[k]);
    if (match) {
      const bool before_ok = i == 0 || !IsAlnum(text[i - 1]);
      const size_t end = i + term.size();
      const bool after_ok = end == text.size() || !IsAlnum(text[end]);
      if (before_ok && after_ok) {
        out += "<redacted>";
        i = end;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// Four groups of one to three digits, each at most 255, nothing numeric after.
size_t MatchIpv4(const std::string& s, size_t i) {
  size_t p = i;
  for (int group = 0; group < 4; ++group) {
    if (group > 0) {
      if (p >= s.size() || s[p] != '.') return 0;
      ++p;
    }
    size_t digits = 0;
    int value = 0;
    while (p < s.size() && IsDigit(s[p]) && digits < 3) {
      value = value * 10 + (s[p] - '0');
      ++p;
      ++digits;
    }
    if (digits == 0 || value > 255) return 0;
  }
  if (p < s.size() && (IsDigit(s[p]) || s[p] == '.')) return 0;
  return p - i;
}

std::string RowValue(const std::string& v, const std::vector<std::string>& terms) {
  // Scrubbing comes first, so a value that is blank afterwards reads "unknown" rather than leaving
  // an empty row.
  return SystemInfoOrUnknown(SystemInfoScrub(v, terms));
}

std::string ReadWhole(const char* path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  // Tells an unopened file from an empty one; both return an empty string.
  ok = static_cast<bool>(in);
  std::ostringstream s;
  if (ok) s << in.rdbuf();
  return s.str();
}

}  // namespace

namespace system_info_detail {

std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && IsSpace(text[b])) ++b;
  while (e > b && IsSpace(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// Replaces each path with its last component, so folder names, which often hold a user name,
// disappear: "cannot open /opt/my luts/a.cube, skipped" becomes "cannot open a.cube, skipped". A
// path ending in a separator becomes "<path>".
std::string ShortenPaths(const std::string& s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    // Paths are recognised only at the start of a word, which leaves the slash in "and/or" alone.
    if (IsSpace(c) || IsDelimiter(c) || !StartsWord(s, i)) {
      out += c;
      ++i;
      continue;
    }
    bool path = false;
    if (std::isalpha(static_cast<unsigned char>(c)) && i + 2 < s.size() && s[i + 1] == ':' &&
        (s[i + 2] == '/' || s[i + 2] == '\\')) {
      path = true;
    } else if (c == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
      path = true;
    } else if (c == '~' && i + 1 < s.size() && (s[i + 1] == '/' || s[i + 1] == '\\')) {
      path = true;
    } else if (c == '/' && i + 1 < s.size() && !IsSpace(s[i + 1])) {
      path = true;
    } else {
      // A backslash anywhere in the word also marks a path, so "server\share" is cut to "share".
      for (size_t k = i; k < s.size() && !IsSpace(s[k]) && !IsDelimiter(s[k]); ++k) {
        if (s[k] == '\\') {
          path = true;
          break;
        }
      }
    }
    if (!path) {
      out += c;
      ++i;
      continue;
    }
    // Runs across spaces, because folder names may contain them. Ordinary words after a path are
    // thus taken in as well and stay only as part of the last component.
    size_t end = i;
    while (end < s.size() && !IsDelimiter(s[end])) ++end;
    const std::string whole = s.substr(i, end - i);
    const size_t last = whole.find_last_of("/\\");
    const std::string name = Trim(last == std::string::npos ? whole : whole.substr(last + 1));
    out += name.empty() ? "<path>" : name;
    // Trim removed the blank before the delimiter. Putting one back keeps "/a/b (x)" as "b (x)".
    if (!whole.empty() && IsSpace(whole.back())) out += ' ';
    i = end;
  }
  return out;
}

// Turns the __DATE__ form into year-month-day: "Mar  7 2025" gives "2025-03-07". Text of another
// shape is returned unchanged.
std::string BuildDateFromCompilerText(const std::string& d) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (d.size() != 11 || d[3] != ' ' || d[6] != ' ') return d;
  int month = 0;
  for (int m = 0; m < 12; ++m) {
    if (d.compare(0, 3, kMonths[m]) == 0) month = m + 1;
  }
  // __DATE__ pads days below 10 with a space, which has to become a zero.
  const char day0 = d[4] == ' ' ? '0' : d[4];
  if (month == 0 || !IsDigit(day0) || !IsDigit(d[5])) return d;
  for (int k = 7; k < 11; ++k) {
    if (!IsDigit(d[k])) return d;
  }
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%s-%02d-%c%c", d.substr(7).c_str(), month, day0, d[5]);
  return buf;
}

// Clang is tested first because it defines __GNUC__ as well.
std::string CompilerText() {
#if defined(__clang__)
  return "Clang " + std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) + "." +
         std::to_string(__clang_patchlevel__);
#elif defined(__GNUC__)
  return "GCC " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
         std::to_string(__GNUC_PATCHLEVEL__);
#else
  return "unknown 0.0.0";
#endif
}

// Matches whole space-separated words, so a longer extension name that merely contains the word
// does not count.
bool HasExtensionWord(const std::string& exts, const std::string& word) {
  size_t pos = 0;
  while ((pos = exts.find(word, pos)) != std::string::npos) {
    const bool start_ok = pos == 0 || exts[pos - 1] == ' ';
    const size_t end = pos + word.size();
    const bool end_ok = end == exts.size() || exts[end] == ' ';
    if (start_ok && end_ok) return true;
    pos = end;
  }
  return false;
}

// The extension list decides which query is made, since asking for an enum the driver does not
// know is a GL error. If nothing usable comes back, info keeps its earlier values.
void ReadVram(const SystemInfoSources& gl, const std::string& extensions, SystemInfo& info) {
  if (!gl.gl_get_integers) return;
  if (HasExtensionWord(extensions, "GL_NVX_gpu_memory_info")) {
    int32_t kb[4] = {0, 0, 0, 0};
    if (gl.gl_get_integers(kGlNvxDedicatedVidmemKb, kb) && kb[0] > 0) {
      // The driver answers in kilobytes: 8388608 >> 10 gives 8192 MB.
      info.vram_mb = kb[0] >> 10;
      info.vram_source = "GL_NVX_gpu_memory_info";
    }
    return;  // the other vendor's query is not tried after this one
  }
  if (HasExtensionWord(extensions, "GL_ATI_meminfo")) {
    int32_t v[4] = {0, 0, 0, 0};
    if (gl.gl_get_integers(kGlAtiTextureFreeMemory, v) && v[0] > 0) {
      info.vram_mb = v[0] >> 10;
      info.vram_source = "GL_ATI_meminfo";
      // This query reports memory free at the moment, not the card's total, and the VRAM row says
      // so.
      info.vram_free = true;
    }
  }
}

// The first PRETTY_NAME line wins, and one matching pair of quotes is taken off: PRETTY_NAME="Some
// Linux 1" gives Some Linux 1.
std::string OsReleasePrettyName(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string v = line.substr(12);
    // The length test stops a lone quote from serving as both the opening and the closing one.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
      v = v.substr(1, v.size() - 2);
    }
    return Trim(v);
  }
  return {};
}

}  // namespace system_info_detail

using system_info_detail::Trim;

// The steps run in a fixed order: repair the UTF-8, blank out control characters, shorten paths,
// redact terms, replace IPv4 addresses. Repair comes first so that terms and text are compared in
// the same form.
std::string SystemInfoScrub(const std::string& text, const std::vector<std::string>& terms) {
  std::string s = Utf8Sanitize(text);
  for (char& c : s) {
    // Also turns line breaks into spaces, so a value cannot spread over several lines of
    // SystemInfoText.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  s = system_info_detail::ShortenPaths(s);

  std::vector<std::string> prepared;
  for (const std::string& t : terms) {
    std::string p = Trim(Utf8Sanitize(t));
    // A one-letter term would redact every such letter standing alone.
    if (p.size() >= 2) prepared.push_back(p);
  }
  // Longest first: with the terms "ann" and "ann-pc", the shorter one would otherwise turn
  // "ann-pc" into "<redacted>-pc" and leave half of it showing.
  std::stable_sort(prepared.begin(), prepared.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& t : prepared) s = ReplaceTerm(s, t);

  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (IsDigit(s[i]) && (i == 0 || (!IsDigit(s[i - 1]) && s[i - 1] != '.'))) {
      const size_t len = MatchIpv4(s, i);
      if (len > 0) {
        out += "<ip>";
        i += len;
        continue;
      }
    }
    out += s[i++];
  }
  return Trim(out);
}

std::string SystemInfoOrUnknown(const std::string& text) {
  const std::string t = Trim(text);
  return t.empty() ? "unknown" : t;
}

std::string SystemInfoComponentLabel(const SystemInfoComponent& c) {
  if (!c.present) return "absent";
  const std::string v = Trim(c.version);
  return v.empty() ? "present, version unknown" : v;
}

// Unpacks one number holding major, minor and micro: (61 << 16) | (19 << 8) | 100 becomes
// "61.19.100".
std::string FormatAvVersion(uint32_t v) {
  return std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." +
         std::to_string(v & 0xFF);
}

void SetSystemInfoSources(SystemInfoSources sources) {
  std::lock_guard<std::mutex> lock(SourcesMutex());
  // Replaces the whole set; fields left unset in the new one are not carried over from the old.
  RegisteredSources() = std::move(sources);
}

SystemInfo CollectSystemInfo() {
  SystemInfoSources copy;
  {
    std::lock_guard<std::mutex> lock(SourcesMutex());
    // Copied so that the callbacks run without the lock. A slow callback then blocks nobody, and
    // one that calls SetSystemInfoSources does not deadlock.
    copy = RegisteredSources();
  }
  return CollectSystemInfoFrom(copy);
}

// Each callback is optional, and a missing one leaves its fields as they were. Names go into
// scrub_terms as they are found, but no value is scrubbed at this stage.
SystemInfo CollectSystemInfoFrom(const SystemInfoSources& src) {
  SystemInfo info;
  info.product = kProduct;
  info.version = src.version;
  info.commit = src.commit;
  info.tree_modified = src.tree_modified;
  // The day this source file was compiled, which can be older than the rest of the program after a
  // partial rebuild.
  info.build_date = system_info_detail::BuildDateFromCompilerText(__DATE__);
  info.compiler = system_info_detail::CompilerText();

  for (const char* var : {"USER", "LOGNAME", "HOSTNAME"}) {
    const std::string v = Env(var);
    if (!v.empty()) info.scrub_terms.push_back(v);
  }
  const std::string home = Env("HOME");
  if (!home.empty()) {
    // The last part of HOME is often the account name: "/home/ann/" adds "ann". A HOME of "/"
    // leaves nothing to add.
    std::string h = home;
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    const size_t slash = h.rfind('/');
    const std::string last = slash == std::string::npos ? h : h.substr(slash + 1);
    if (!last.empty()) info.scrub_terms.push_back(last);
  }
  if (src.account_names) {
    for (const std::string& n : src.account_names()) {
      if (!n.empty()) info.scrub_terms.push_back(n);
    }
  }

  struct utsname u {};
  if (::uname(&u) == 0) {
    info.os = u.sysname;
    info.os_version = u.release;
  }
  bool have_release = false;
  const std::string release = ReadWhole("/etc/os-release", have_release);
  if (have_release) {
    const std::string pretty = system_info_detail::OsReleasePrettyName(release);
    // The distribution's name replaces the kernel's, while os_version stays the kernel release.
    if (!pretty.empty()) info.os = pretty;
  }
  char host[256] = {};
  // One byte less than the array, so the text stays terminated even if a long name is cut short.
  if (::gethostname(host, 255) == 0 && host[0] != '\0') info.scrub_terms.push_back(host);

  std::string extensions;
  if (src.gl_get_string) {
    info.gpu_vendor = src.gl_get_string(kGlVendor);
    info.gpu_renderer = src.gl_get_string(kGlRenderer);
    info.gl_version = src.gl_get_string(kGlVersion);
    extensions = src.gl_get_string(kGlExtensions);
  }
  if (src.gl_get_error) {
    // Clears errors left by the string queries, such as the one a core profile raises for the
    // extension string, before memory is queried. The limit of 16 ends the loop even if the
    // callback keeps reporting an error.
    for (int k = 0; k < 16 && src.gl_get_error() != 0; ++k) {
    }
  }
  system_info_detail::ReadVram(src, extensions, info);

  info.cpu_cores = static_cast<int32_t>(std::thread::hardware_concurrency());
  // totalram counts blocks of mem_unit bytes. The cast makes the multiplication 64 bits wide.
  struct sysinfo si {};
  info.ram_bytes = ::sysinfo(&si) == 0 ? static_cast<uint64_t>(si.totalram) * si.mem_unit
                                       : 17179869184ULL;

  info.ffmpeg = src.ffmpeg;
  // Zero stands for an unknown version, so these fields are not filled with "0.0.0".
  if (src.libavcodec_version) info.libavcodec = FormatAvVersion(src.libavcodec_version);
  if (src.libavformat_version) info.libavformat = FormatAvVersion(src.libavformat_version);
  if (src.libavutil_version) info.libavutil = FormatAvVersion(src.libavutil_version);
  info.ffmpeg_license = src.ffmpeg_license;
  info.ocio.version = src.ocio_version;
  info.ocio.present = !src.ocio_version.empty();
  if (src.ocio_config_label) info.ocio_config = src.ocio_config_label();
  info.kevo = true;
  info.kevo_format = "1.0";
  if (src.openexr_present) {
    info.openexr.present = true;
    info.openexr.version = std::to_string(src.openexr_major) + "." +
                           std::to_string(src.openexr_minor) + "." + std::to_string(src.openexr_patch);
  }
  // When the callback exists it alone decides, and a result of 0 or less means the library is
  // absent. The fixed flag and version count only without it.
  const int image_library = src.openimageio_version_now ? src.openimageio_version_now() : 0;
  if (src.openimageio_version_now ? image_library > 0 : src.openimageio_present) {
    const int v = src.openimageio_version_now ? image_library : src.openimageio_version;
    info.openimageio.present = true;
    // Two decimal digits each for minor and patch: 20512 becomes "2.5.12".
    info.openimageio.version = std::to_string(v / 10000) + "." + std::to_string((v / 100) % 100) +
                               "." + std::to_string(v % 100);
  }
  return info;
}

// The push order is the display order. JoinRows and SystemInfoJson use the key strings, so
// renaming one changes the JSON and silently drops the entry from the version lines.
std::vector<SystemInfoRow> SystemInfoRows(const SystemInfo& info) {
  const auto& t = info.scrub_terms;
  std::vector<SystemInfoRow> rows;
  auto add = [&rows, &t](const char* key, const char* label, const std::string& value) {
    rows.push_back({key, label, RowValue(value, t)});
  };
  const std::string commit = Trim(info.commit);
  // The suffix is added only to a known commit, so "unknown (modified)" cannot appear.
  add("commit", "Commit",
      commit.empty() ? "unknown" : commit + (info.tree_modified ? " (modified)" : ""));
  add("build_date", "Build date", info.build_date);
  add("compiler", "Compiler", info.compiler);
  add("os", "OS", info.os);
  add("os_version", "OS version", info.os_version);
  add("gpu_vendor", "GPU vendor", info.gpu_vendor);
  add("gpu_renderer", "GPU renderer", info.gpu_renderer);
  add("gl_version", "OpenGL version", info.gl_version);
  std::string vram = "unknown";
  // A negative size means unknown. Otherwise 6144 with the free flag set reads "6144 MB free
  // (GL_ATI_meminfo)".
  if (info.vram_mb >= 0) {
    vram = std::to_string(info.vram_mb) + " MB" + (info.vram_free ? " free" : "");
    if (!info.vram_source.empty()) vram += " (" + info.vram_source + ")";
  }
  add("vram", "VRAM", vram);
  // Added without scrubbing, so a user name made of digits cannot redact the count.
  // hardware_concurrency returns 0 when it cannot tell, hence the test against 1.
  rows.push_back({"cpu_cores", "CPU cores (logical)",
                  info.cpu_cores < 1 ? "unknown" : std::to_string(info.cpu_cores)});
  std::string ram = "unknown";
  if (info.ram_bytes != 0) {
    char buf[64];
    // Divides by 2^30, so 34359738368 bytes print as "32.0 GB".
    std::snprintf(buf, sizeof(buf), "%.1f GB", static_cast<double>(info.ram_bytes) / 1073741824.0);
    ram = buf;
  }
  rows.push_back({"ram", "RAM (physical)", ram});
  add("ffmpeg", "FFmpeg", info.ffmpeg);
  add("libavcodec", "libavcodec", info.libavcodec);
  add("libavformat", "libavformat", info.libavformat);
  add("libavutil", "libavutil", info.libavutil);
  add("ffmpeg_license", "FFmpeg license", info.ffmpeg_license);
  add("ocio", "OCIO", SystemInfoComponentLabel(info.ocio));
  add("ocio_config", "OCIO config", info.ocio_config);
  const std::string kevo_format = Trim(info.kevo_format);
  add("kevo", "KEVO",
      info.kevo ? (kevo_format.empty() ? "compiled in" : "compiled in, format " + kevo_format)
                : "not compiled in");
  add("openexr", "OpenEXR", SystemInfoComponentLabel(info.openexr));
  add("openimageio", "OpenImageIO", SystemInfoComponentLabel(info.openimageio));
  add("r3d_sdk", "R3D SDK", SystemInfoComponentLabel(info.r3d_sdk));
  add("braw_sdk", "BRAW SDK", SystemInfoComponentLabel(info.braw_sdk));
  add("arri_sdk", "ARRI SDK", SystemInfoComponentLabel(info.arri_sdk));
  return rows;
}

namespace {

std::string ProductLine(const SystemInfo& info) {
  std::string product = SystemInfoScrub(info.product, info.scrub_terms);
  if (product.empty()) product = kProduct;
  return product + " " + SystemInfoOrUnknown(SystemInfoScrub(info.version, info.scrub_terms));
}

// Follows the order of keys, not of rows, and skips a key that has no row. Values arrive scrubbed
// from SystemInfoRows.
std::string JoinRows(const std::vector<SystemInfoRow>& rows, std::initializer_list<const char*> keys) {
  std::string out;
  for (const char* k : keys) {
    for (const SystemInfoRow& r : rows) {
      if (r.key != k) continue;
      if (!out.empty()) out += ", ";
      out += r.label + " " + r.value;
    }
  }
  return out;
}

}  // namespace

std::string SystemInfoText(const SystemInfo& info) {
  std::string out = ProductLine(info) + "\n";
  for (const SystemInfoRow& r : SystemInfoRows(info)) out += r.label + ": " + r.value + "\n";
  return out;
}

std::vector<std::string> SystemInfoVersionLines(const SystemInfo& info) {
  const std::vector<SystemInfoRow> rows = SystemInfoRows(info);
  std::string kevo;
  for (const SystemInfoRow& r : rows) {
    if (r.key == "kevo") kevo = r.label + ": " + r.value;
  }
  // Four lines in fixed positions: FFmpeg libraries, image libraries, KEVO, camera SDKs.
  return {"FFmpeg: " + JoinRows(rows, {"libavcodec", "libavformat", "libavutil"}),
          JoinRows(rows, {"openexr", "openimageio"}), kevo,
          JoinRows(rows, {"r3d_sdk", "braw_sdk", "arri_sdk"})};
}

std::vector<std::string> AboutColorLines(const SystemInfo& info, const AboutColorState& color) {
  const auto& t = info.scrub_terms;
  // Built from info directly rather than from the rows, so the OCIO values must be scrubbed here.
  return {"OCIO: " + SystemInfoOrUnknown(SystemInfoScrub(SystemInfoComponentLabel(info.ocio), t)) +
              ", config: " + SystemInfoOrUnknown(SystemInfoScrub(info.ocio_config, t)),
          "Track A: input " + SystemInfoOrUnknown(color.input_space) + ", display " +
              SystemInfoOrUnknown(color.display_space),
          std::string("Display Transform (View LUT): ") + (color.view_lut_on ? "on" : "off") +
              (color.lut_loaded ? "" : ", no LUT loaded")};
}

nlohmann::json SystemInfoJson(const SystemInfo& info) {
  // Holds the scrubbed rows under their keys, plus raw numbers and a flag for programs that should
  // not have to parse display text.
  nlohmann::json j = nlohmann::json::object();
  j["cmd"] = "system-info";
  j["status"] = "ok";
  std::string product = SystemInfoScrub(info.product, info.scrub_terms);
  j["product"] = product.empty() ? kProduct : product;
  j["version"] = SystemInfoOrUnknown(SystemInfoScrub(info.version, info.scrub_terms));
  for (const SystemInfoRow& r : SystemInfoRows(info)) j[r.key] = r.value;
  // Without a commit there is nothing the tree could differ from, so the flag is reported as
  // false.
  j["tree_modified"] = Trim(info.commit).empty() ? false : info.tree_modified;
  // Null keeps an unknown size distinct from a real number.
  if (info.vram_mb < 0) j["vram_mb"] = nullptr;
  else j["vram_mb"] = info.vram_mb;
  j["ram_bytes"] = info.ram_bytes;
  j["text"] = SystemInfoText(info);
  return j;
}

namespace linux_display {

namespace {
// The integer, or the number, starting at `pos` after blanks.
bool NumberAt(const std::string& s, size_t pos, double& out) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
  // strtod stops at the first character that cannot belong to a number, so callers need not find
  // the end. An untouched end pointer means there was none, as when pos is at the end of the text.
  const char* begin = s.c_str() + pos;
  char* end = nullptr;
  out = std::strtod(begin, &end);
  return end != begin;
}
}  // namespace

// Searches the printed reply as text instead of parsing it fully. In "(0, 0, 1.5, uint32 0, true,
// [('DP-1'" the marker follows the transform, which gives connector DP-1, transform 0 and scale
// 1.5. The connector then leads to the monitor's entry, where the current mode supplies width and
// height. Any missing piece returns the default value.
MutterPrimary ParseMutterPrimary(const std::string& r) {
  const MutterPrimary none;
  const std::string marker = ", true, [('";
  const size_t m = r.find(marker);
  if (m == std::string::npos) return none;
  const size_t name_start = m + marker.size();
  const size_t name_end = r.find('\'', name_start);
  if (name_end == std::string::npos) return none;
  const std::string connector = r.substr(name_start, name_end - name_start);

  // Works backwards from the marker: the transform follows "uint32 ", and the scale lies between
  // the two commas before it.
  const size_t u = r.rfind("uint32 ", m);
  if (u == std::string::npos || u < 3) return none;
  double transform = 0;
  if (!NumberAt(r, u + 7, transform)) return none;
  const size_t c1 = r.rfind(',', u);
  if (c1 == std::string::npos || c1 == 0) return none;
  const size_t c2 = r.rfind(',', c1 - 1);
  if (c2 == std::string::npos) return none;
  double scale = 0;
  if (!NumberAt(r, c2 + 1, scale)) return none;

  const size_t entry = r.find("(('" + connector + "',");
  if (entry == std::string::npos) return none;
  const size_t current = r.find("'is-current': <true>", entry);
  // The search could run on into the next monitor. A current mode found beyond the next entry
  // belongs to that one, so this monitor has none.
  const size_t next_entry = r.find("(('", entry + 3);
  if (current == std::string::npos || (next_entry != std::string::npos && current > next_entry)) {
    return none;
  }
  // Back to the start of the tuple holding the flag: in "('3840x2160@60', 3840, 2160," the width
  // follows the quoted id and the height follows the next comma.
  const size_t mode = r.rfind("('", current);
  if (mode == std::string::npos || mode < entry) return none;
  const size_t id_end = r.find("',", mode + 2);
  if (id_end == std::string::npos) return none;
  double w = 0, h = 0;
  if (!NumberAt(r, id_end + 2, w)) return none;
  const size_t comma = r.find(',', id_end + 2);
  if (comma == std::string::npos || !NumberAt(r, comma + 1, h)) return none;
  // Rejects zero and negative values, so a returned scale can be used as a divisor.
  if (scale <= 0 || w <= 0 || h <= 0) return none;
  return MutterPrimary{scale, static_cast<int32_t>(w), static_cast<int32_t>(h),
                       static_cast<int32_t>(transform)};
}

}  // namespace linux_display
