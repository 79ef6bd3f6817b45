/*
 * Turns the raw argument vector into a LaunchArgs record and derives comparison keys, stems and
 * extensions from paths by text alone, without touching the disk. ProgramArguments copies the
 * arguments, ParseLaunchArgs sorts them into files, links and options, and the path helpers then
 * drop repeats and make the files absolute. The functions share no state. Bad input is absorbed
 * rather than reported: it ends as a default, a skipped entry or an empty result.
 */
#include "app/core/launch_args.h"

#include <cctype>
#include <filesystem>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace {

constexpr int32_t kDefaultIpcPort = 5556;
constexpr std::string_view kLinkScheme = "vestrelreview:";

// Base-10 integer after optional leading blanks and a sign, up to the first
// non-digit. Values beyond 64 bits saturate instead of wrapping.
bool ReadDecimal(const std::string& text, int64_t& out) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The largest magnitude for both signs, so the negation below cannot overflow; the lowest result
  // is one above the 64-bit minimum.
  constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t value = 0;
  bool any_digit = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any_digit = true;
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tested before multiplying, so nothing wraps. With value 922337203685477580 a digit 7 still
    // lands exactly on the limit, while an 8 saturates; once there, further digits leave it at the
    // limit.
    value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
  }
  // Text such as "-" or "abc" leaves `out` untouched, whereas "12abc" reads as 12.
  if (!any_digit) return false;
  out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return true;
}

// A frame number that does not fit 32 bits is held at the nearest end, so an
// absurd request still means "far into the clip" rather than some other frame.
int32_t ToInt32Saturated(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

bool IsLinkArgument(const std::string& a) {
  if (a.size() < kLinkScheme.size()) return false;
  for (size_t i = 0; i < kLinkScheme.size(); ++i) {
    // Only the argument is lowered, so the scheme constant must stay lower case. The cast keeps
    // bytes above 127 from reaching tolower as negative values.
    if (std::tolower(static_cast<unsigned char>(a[i])) != kLinkScheme[i]) return false;
  }
  return true;
}

std::string LexicalGeneric(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().generic_string();
}

size_t LastSeparator(const std::string& path, bool windows_rules) {
  return path.find_last_of(windows_rules ? "/\\" : "/");
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
  std::vector<std::string> out;
  if (argv == nullptr || argc < 2) return out;
  out.reserve(static_cast<size_t>(argc - 1));
  for (int i = 1; i < argc; ++i) out.emplace_back(argv[i] ? argv[i] : "");
  return out;
}

LaunchArgs ParseLaunchArgs(const std::vector<std::string>& args) {
  LaunchArgs out;
  size_t i = 0;
  // An option with a value advances by two, so its value is never examined as an option itself.
  // When repeated, "--frame", "--ipc-port" and "--review-dir" let the last usable value win.
  while (i < args.size()) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--video" && has_value) {
      out.files.push_back(args[i + 1]);
      i += 2;
    } else if (a == "--frame" && has_value) {
      int64_t v = 0;
      if (ReadDecimal(args[i + 1], v)) out.frame = ToInt32Saturated(v);
      i += 2;
    } else if (a == "--ipc-port" && has_value) {
      int64_t v = 0;
      // An unreadable port becomes 0, which fails the range test below: both "abc" and "70000" end
      // as 5556 with ipc_port_given true.
      if (!ReadDecimal(args[i + 1], v)) v = 0;
      out.ipc_port_given = true;
      out.ipc_port = (v >= 1 && v <= 65535) ? static_cast<int32_t>(v) : kDefaultIpcPort;
      i += 2;
    } else if (a == "--review-dir" && has_value) {
      out.review_dir = args[i + 1];
      i += 2;
    } else if (a == "--export") {
      out.export_mode = true;
      ++i;
    } else if (a == "--self-crash") {
      out.self_crash = true;
      ++i;
    } else if (a == "--fullscreen-test") {
      out.fullscreen_test = true;
      ++i;
    } else if (a == "--singleshot-child") {
      out.singleshot_child = true;
      ++i;
    } else if (IsLinkArgument(a)) {
      out.links.push_back(a);
      ++i;
    } else if (a.rfind("--", 0) == 0) {
      ++i;  // unknown, or a value option missing its value
    } else {
      out.files.push_back(a);
      ++i;
    }
  }
  // Done after the loop, so a link wins wherever it stands among the arguments. Frame, port and
  // the flags are kept.
  if (!out.links.empty()) {
    out.files.clear();
    out.review_dir.clear();
  }
  return out;
}

std::vector<std::string> UniqueLaunchFiles(const std::vector<std::string>& paths, bool windows_rules) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const std::string& p : paths) {
    // The key only decides equality; the caller's spelling is what is kept. Of "a/./b.mov" and
    // "a/b.mov" the first stays, unchanged.
    if (seen.insert(LaunchPathKey(p, windows_rules)).second) out.push_back(p);
  }
  return out;
}

std::vector<std::string> AbsoluteLaunchFiles(const std::vector<std::string>& paths, const std::string& base) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const std::string& p : paths) {
    std::filesystem::path fp(p);
    // With base "/home/u", "clip.mov" becomes "/home/u/clip.mov". An empty base leaves a relative
    // path relative.
    if (!fp.has_root_directory()) fp = std::filesystem::path(base) / fp;
    out.push_back(fp.lexically_normal().string());
  }
  return out;
}

std::string LaunchPathKey(const std::string& path, bool windows_rules) {
  std::string p = path;
  if (windows_rules) {
    // Must precede the normalization, which on POSIX takes a backslash for an ordinary character.
    // "C:\Clips\..\A.MOV" becomes "C:/Clips/../A.MOV", then "C:/A.MOV", and finally "c:/a.mov".
    for (char& c : p) {
      if (c == '\\') c = '/';
    }
  }
  std::string key = LexicalGeneric(p);
  if (windows_rules) {
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return key;
}

std::string LaunchPathStem(const std::string& path, bool windows_rules) {
  const size_t sep = LastSeparator(path, windows_rules);
  std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  const size_t dot = name.rfind('.');
  // Only the last dot cuts: "shot.v2.mov" gives "shot.v2", and ".hidden" stays whole.
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  return name;
}

std::string LaunchFileExtension(const std::string& path) {
  const size_t sep = path.rfind('/');
  // The folder goes first, so a dot in it cannot pass for an extension: "/v1.2/clip" has none.
  const std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

std::vector<std::string> RefusedFileNames(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      const std::string line = text.substr(start, end - start);
      const size_t sep = line.find_last_of("/\\");
      out.push_back(sep == std::string::npos ? line : line.substr(sep + 1));
    }
    // Steps past the newline. After the last line this is size + 1, which ends the loop even when
    // the text has no final newline.
    start = end + 1;
  }
  return out;
}
