/*
 * Reads SWF headers, finds the exporter program, runs it as a child process and keeps its PNG
 * frames in a cache folder per source path. RasterizeSwf leads: it returns a cached render if one
 * still matches the file, otherwise empties the folder, runs the exporter, renames the frames into
 * a sequence and writes "render.json" last. SwfCachedRender trusts only a folder holding that
 * record, so the record must follow the frames. The running children and the stopping flag are the
 * shared state, through which StopSwfExporters reaches a render on another thread.
 */
#include "export/swf_render.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>
#include <atomic>
#include <csignal>
#include <mutex>
#include <set>

#include "app/core/atomic_file.h"

extern char** environ;

const char* const kRuffleProjectUrl = "https://ruffle.rs";

namespace {

namespace fs = std::filesystem;

const char* const kExporterNames[] = {"exporter", "ruffle-exporter", "ruffle_exporter"};
// On PATH the bare name "exporter" could be any program: only the two
// names that say what they are count there.
const char* const kPathExporterNames[] = {"ruffle-exporter", "ruffle_exporter"};

// Exporter children now running, so the close can end them.
std::mutex g_swf_children_mut;
// A pid is here from its spawn until it has been waited for; StopSwfExporters signals exactly
// these.
std::set<pid_t> g_swf_children;
// Once set, SwfRunProcess answers -1 without starting anything, which also stops the OpenGL retry
// of a render whose first child was just ended.
std::atomic<bool> g_swf_children_stopping{false};

std::string Slashes(std::string p) {
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// Backslashes count as separators here too: "C:\a\clip.swf" gives "clip". The frame names and the
// folder name are both built from this stem, so writer and reader must use the same function.
std::string StemOf(const std::string& swf_path) { return fs::path(Slashes(swf_path)).stem().string(); }

bool IsRegularFile(const std::string& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Whole seconds of the file system clock, the same on the writing and the
// reading side of "render.json".
std::int64_t MtimeSeconds(const std::string& p, bool* ok) {
  std::error_code ec;
  const auto t = fs::last_write_time(p, ec);
  if (ec) {
    *ok = false;
    return -1;
  }
  *ok = true;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count() / 1000000000;
}

// Reads `n` bits, most significant first; bits past the end read as 0.
struct BitReader {
  const unsigned char* data;
  size_t size;
  size_t bit = 0;
  std::uint32_t Read(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit) {
      const size_t byte = bit / 8;
      const int b = byte < size ? (data[byte] >> (7 - bit % 8)) & 1 : 0;
      v = (v << 1) | static_cast<std::uint32_t>(b);
    }
    return v;
  }
  // Two's complement of `n` bits: with n = 5 the bits 11110 read as 30, the top bit is set, and 30
  // - 32 gives -2. The width comes from a 5-bit field, so n is at most 31 and the shifts stay in
  // range.
  std::int32_t ReadSigned(int n) {
    if (n == 0) return 0;
    const std::uint32_t v = Read(n);
    if (v & (1u << (n - 1))) return static_cast<std::int32_t>(static_cast<std::int64_t>(v) - (std::int64_t(1) << n));
    return static_cast<std::int32_t>(v);
  }
};

// Removes an old "render.json" along with the frames, so a render cut short is not taken for the
// earlier finished one. Errors are not reported; a folder that cannot be used shows up later as a
// render without frames.
void EmptyFolder(const std::string& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
}

// A path that begins with "-" would read as an option to the exporter.
std::string AsArgument(const std::string& path) { return !path.empty() && path[0] == '-' ? "./" + path : path; }

// Digits without leading zeros, so numbers of any length compare by length
// and then as text.
std::string NumberKey(const std::string& digits) {
  const size_t nz = digits.find_first_not_of('0');
  return nz == std::string::npos ? std::string("0") : digits.substr(nz);
}

}  // namespace

// Reads at most 512 bytes and needs only the first few of the body: the rectangle, then two bytes
// of frame rate and two of frame count. On failure `ok` stays false and `error` says why; fields
// read before that, such as the version, may already be set.
SwfHeader ReadSwfHeader(const std::string& path) {
  SwfHeader h;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    h.error = "cannot open " + path;
    return h;
  }
  unsigned char buf[512];
  in.read(reinterpret_cast<char*>(buf), sizeof buf);
  const size_t got = static_cast<size_t>(in.gcount());
  if (got < 8) {
    h.error = "file too short for a SWF header";
    return h;
  }
  const bool fws = buf[0] == 'F' && buf[1] == 'W' && buf[2] == 'S';
  const bool cws = buf[0] == 'C' && buf[1] == 'W' && buf[2] == 'S';
  const bool zws = buf[0] == 'Z' && buf[1] == 'W' && buf[2] == 'S';
  if (!fws && !cws && !zws) {
    h.error = "not a SWF file (no FWS/CWS/ZWS signature)";
    return h;
  }
  h.version = buf[3];
  if (zws) {
    // The LZMA body is not unpacked: stage and frame count stay unknown.
    h.ok = true;
    h.compressed = true;
    h.lzma = true;
    return h;
  }
  unsigned char body[64];
  size_t body_len = 0;
  if (cws) {
    h.compressed = true;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
      h.error = "cannot inflate the compressed SWF header";
      return h;
    }
    // The first 8 bytes, signature, version and length, are stored plain even in a compressed
    // file; the zlib stream starts after them.
    zs.next_in = buf + 8;
    zs.avail_in = static_cast<uInt>(got - 8);
    zs.next_out = body;
    zs.avail_out = sizeof body;
    const int ret = inflate(&zs, Z_SYNC_FLUSH);
    body_len = sizeof body - zs.avail_out;
    inflateEnd(&zs);
    // Z_BUF_ERROR and Z_OK are expected here, since both the input and the 64-byte output are cut
    // off long before the stream ends. What counts is that enough bytes came out.
    if (!(ret == Z_OK || ret == Z_STREAM_END || ret == Z_BUF_ERROR) || body_len <= 4) {
      h.error = "cannot inflate the compressed SWF header";
      return h;
    }
  } else {
    body_len = std::min<size_t>(got - 8, sizeof body);
    if (body_len == 0) {
      h.error = "SWF header truncated";
      return h;
    }
    std::copy(buf + 8, buf + 8 + body_len, body);
  }
  BitReader bits{body, body_len};
  const int n = static_cast<int>(bits.Read(5));
  const std::int32_t xmin = bits.ReadSigned(n);
  const std::int32_t xmax = bits.ReadSigned(n);
  const std::int32_t ymin = bits.ReadSigned(n);
  const std::int32_t ymax = bits.ReadSigned(n);
  // The fields after the rectangle start on a whole byte. With 15-bit coordinates it takes 5 + 4 *
  // 15 = 65 bits, so they start at byte (65 + 7) / 8 = 9.
  const size_t at = (bits.bit + 7) / 8;
  if (at + 4 > body_len) {
    h.error = "SWF header truncated";
    return h;
  }
  // The rate is 8.8 fixed point with the fraction byte first: bytes 128, 24 give 24 + 128 / 256 =
  // 24.5.
  const double rate = body[at + 1] + body[at] / 256.0;
  h.frame_count = body[at + 2] | (body[at + 3] << 8);
  // Coordinates are in twips, 20 to a pixel: 0 to 11000 is 550 pixels. The subtraction is done in
  // 64 bits because two 31-bit values of opposite sign could overflow 32.
  h.width = static_cast<int>((static_cast<std::int64_t>(xmax) - xmin) / 20);
  h.height = static_cast<int>((static_cast<std::int64_t>(ymax) - ymin) / 20);
  // A stored rate of 0 would be useless for playback, so it falls back to 24.
  h.fps = rate == 0.0 ? 24.0 : rate;
  h.ok = true;
  return h;
}

std::vector<std::string> SwfExporterCandidates(const std::string& configured, const std::string& program_dir,
                                               const std::optional<std::string>& path_text) {
  std::vector<std::string> out;
  if (!configured.empty()) out.push_back(configured);
  // The environment variable ranks below the configured path but above the tools folder and PATH;
  // an empty value counts as unset.
  if (const char* env = std::getenv("VESTREL_RUFFLE_EXPORTER"); env && *env) out.emplace_back(env);
  if (!program_dir.empty())
    for (const char* name : kExporterNames) out.push_back(program_dir + "/tools/ruffle/" + name);
  if (path_text && !path_text->empty()) {
    size_t start = 0;
    // Splits at each colon. Empty entries, as in "/a::/b", are skipped rather than read as the
    // current folder, which is what a shell would do.
    while (start <= path_text->size()) {
      size_t end = path_text->find(':', start);
      if (end == std::string::npos) end = path_text->size();
      const std::string entry = path_text->substr(start, end - start);
      if (!entry.empty())
        for (const char* name : kPathExporterNames) out.push_back(entry + "/" + name);
      start = end + 1;
    }
  }
  return out;
}

// Tests only that the file exists as a regular file, not that it may be executed; one that may not
// is still picked and shows up as status 126 when it runs.
std::string FindRuffleExporter(const std::string& configured, const std::string& program_dir) {
  const char* path = std::getenv("PATH");
  const std::optional<std::string> path_text = path ? std::optional<std::string>(path) : std::nullopt;
  for (const std::string& c : SwfExporterCandidates(configured, program_dir, path_text))
    if (IsRegularFile(c)) return c;
  return std::string();
}

// The same path text has to give the same folder on every call, since the cache is found again
// only by computing it. The hash keeps two files named "clip.swf" in different folders apart, and
// slashes are unified first so both spellings of a path share one folder.
std::string SwfRenderDir(const std::string& base, const std::string& swf_path) {
  const std::string p = Slashes(swf_path);
  std::uint64_t h = 0x14650fb0739d0383ull;
  for (unsigned char c : p) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  // Folds the 64-bit hash into 32 bits by combining both halves, which gives the eight hex digits.
  const std::uint32_t folded = static_cast<std::uint32_t>(h >> 32) ^ static_cast<std::uint32_t>(h);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", folded);
  return base + "/swf_cache/" + StemOf(p) + "_" + hex;
}

// Each doubt, such as a damaged record, a missing first frame or a changed size or time, counts as
// no cache and leads to a fresh render. `out` is written only once all checks have passed.
bool SwfCachedRender(const std::string& swf_path, const std::string& base, SwfRenderResult& out) {
  if (!IsRegularFile(swf_path)) return false;
  const std::string folder = SwfRenderDir(base, swf_path);
  std::string text;
  if (!ReadWholeFile(folder + "/render.json", &text, nullptr)) return false;
  // Parsing without exceptions: broken text gives a discarded value, which the next line turns
  // into a miss.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  const std::string first = SwfRenderedFirstFrame(folder, StemOf(swf_path));
  if (first.empty()) return false;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(swf_path, ec);
  if (ec) return false;
  bool have_mtime = false;
  const std::int64_t mtime = MtimeSeconds(swf_path, &have_mtime);
  const auto size_it = doc.find("size");
  // A render whose source size could not be read was recorded with -1, and the negative test keeps
  // it from ever matching.
  if (size_it == doc.end() || !size_it->is_number_integer() || size_it->get<std::int64_t>() < 0 ||
      static_cast<std::uintmax_t>(size_it->get<std::int64_t>()) != size)
    return false;
  const auto mtime_it = doc.find("mtime");
  const std::int64_t kept_mtime =
      mtime_it != doc.end() && mtime_it->is_number_integer() ? mtime_it->get<std::int64_t>() : -1;
  if (!have_mtime || kept_mtime != mtime) return false;
  const auto frames_it = doc.find("frames");
  const std::int64_t frames =
      frames_it != doc.end() && frames_it->is_number_integer() ? frames_it->get<std::int64_t>() : 0;
  // The upper bound keeps the cast to int below from changing the value.
  if (frames <= 0 || frames > 0x7fffffff) return false;
  const auto fps_it = doc.find("fps");
  out = SwfRenderResult();
  out.ok = true;
  out.from_cache = true;
  out.first_frame = first;
  out.frames = static_cast<int>(frames);
  out.fps = fps_it != doc.end() && fps_it->is_number() ? fps_it->get<double>() : 24.0;
  return true;
}

// Blocks until the child ends, so it belongs on a worker thread. The program is not looked up on
// PATH: args[0] must be a path, as SwfExporterCandidates builds them.
int SwfRunProcess(const std::vector<std::string>& args) {
  if (args.empty()) return -1;
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // These pointers borrow the strings in `args`, which stays alive through the spawn; the cast is
  // needed only for the C signature.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  // The exporter reads nothing from the player.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  int err = 0;
  {
    // Registered under the lock it was started under, so the close either
    // sees the child or stops it from starting.
    std::lock_guard<std::mutex> lock(g_swf_children_mut);
    if (g_swf_children_stopping.load()) {
      posix_spawn_file_actions_destroy(&actions);
      return -1;
    }
    err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    if (err == 0) g_swf_children.insert(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    // As a shell would answer for a program it cannot find or run.
    if (err == ENOENT || err == ENOTDIR) return 127;
    if (err == EACCES || err == ENOEXEC || err == EPERM) return 126;
    return -1;
  }
  int status = 0;
  int waited = 0;
  // Waits without the children lock, otherwise StopSwfExporters could not get in to signal this
  // very child. A wait broken off by a signal to the player is simply repeated.
  while ((waited = waitpid(pid, &status, 0)) < 0) {
    if (errno != EINTR) break;
  }
  {
    std::lock_guard<std::mutex> lock(g_swf_children_mut);
    g_swf_children.erase(pid);
  }
  if (waited < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGTERM (15) reports 128 + 15 = 143, as a shell would.
  if (WIFSIGNALED(status)) return std::min(255, 128 + WTERMSIG(status));
  return -1;
}

int NormalizeRuffleOutput(const std::string& folder, const std::string& stem) {
  struct Frame {
    std::string key;
    fs::path path;
  };
  std::vector<Frame> frames;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return 0;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code sec;
    if (!it->is_regular_file(sec)) continue;
    const fs::path& p = it->path();
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string name = p.stem().string();
    if (ext != ".png" || name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    frames.push_back({NumberKey(name), p});
  }
  // Shorter keys come first, so 2 sorts before 10 where plain text order would not. The path
  // settles ties such as "1.png" and "01.png", which keeps the order the same on each run.
  std::sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) {
    if (a.key.size() != b.key.size()) return a.key.size() < b.key.size();
    if (a.key != b.key) return a.key < b.key;
    return a.path < b.path;
  });
  // At least 4 digits, more when the count needs them: 12 frames give 0001 to 0012, 12345 frames
  // give 00001 to 12345. Numbers start at 1 whatever the exporter began with, and gaps close up.
  const int width = std::clamp(static_cast<int>(std::to_string(frames.size()).size()), 4, 12);
  for (size_t i = 0; i < frames.size(); ++i) {
    char num[32];
    std::snprintf(num, sizeof num, "%0*zu", width, i + 1);
    std::error_code rec;
    fs::rename(frames[i].path, fs::path(folder) / (stem + "." + num + ".png"), rec);
  }
  // Counts the frames found, even if a rename failed; RasterizeSwf therefore looks for the first
  // frame by its new name.
  return static_cast<int>(frames.size());
}

// The digit count depends on the length of the render, so each width is tried in turn, starting
// with "0001".
std::string SwfRenderedFirstFrame(const std::string& folder, const std::string& stem) {
  for (int width = 4; width <= 8; ++width) {
    char num[16];
    std::snprintf(num, sizeof num, "%0*d", width, 1);
    const std::string p = folder + "/" + stem + "." + num + ".png";
    std::error_code ec;
    if (fs::exists(p, ec)) return p;
  }
  return std::string();
}

SwfRenderResult RasterizeSwf(const std::string& swf_path, const std::string& exporter, const std::string& base,
                             const SwfProgress& progress) {
  SwfRenderResult r;
  if (!IsRegularFile(swf_path)) {
    r.error = "cannot open " + swf_path;
    return r;
  }
  const std::string stem = StemOf(swf_path);
  const std::string folder = SwfRenderDir(base, swf_path);
  std::error_code ec;
  // Size and time are taken before the render starts. If the file is changed while it is being
  // drawn, the record holds the old values and the next open renders it again.
  const std::uintmax_t size = fs::file_size(swf_path, ec);
  bool have_mtime = false;
  const std::int64_t mtime = MtimeSeconds(swf_path, &have_mtime);
  const SwfHeader header = ReadSwfHeader(swf_path);

  SwfRenderResult cached;
  // Comes before the exporter check, so a file rendered earlier still opens on a machine where the
  // exporter is gone.
  if (SwfCachedRender(swf_path, base, cached)) return cached;

  if (exporter.empty()) {
    r.error = std::string("no Flash renderer: this SWF is vector animation, which FFmpeg cannot draw. Install "
                          "Ruffle's exporter (") +
              kRuffleProjectUrl +
              ", the `exporter` binary) and set its path in Preferences > General > Flash (SWF), or put it in "
              "tools/ruffle next to the player, or on the PATH.";
    return r;
  }

  EmptyFolder(folder);
  // The frame count is passed only when the header gave a usable one; an LZMA file, an unreadable
  // header or a count of 0 asks for "all" instead.
  std::vector<std::string> args = {exporter, AsArgument(swf_path), AsArgument(folder), "--frames",
                                   header.ok && !header.lzma && header.frame_count >= 1
                                       ? std::to_string(header.frame_count)
                                       : std::string("all"),
                                   "--silent"};
  if (progress) {
    std::string line = "[SWF] rendering " + swf_path + " ->";
    for (const std::string& a : args) line += " " + a;
    progress(line);
  }
  int status = SwfRunProcess(args);
  int frames = NormalizeRuffleOutput(folder, stem);
  if (frames == 0) {
    // A program that is missing or cannot be run gains nothing from the
    // OpenGL retry.
    if (status == -1 || status == 126 || status == 127) {
      r.error = "the Flash renderer could not be started: " + exporter;
      return r;
    }
    if (progress) progress("[SWF] Vulkan unavailable, retrying with OpenGL");
    // Clears whatever the first attempt left, so the second run starts from the same empty folder.
    EmptyFolder(folder);
    args.push_back("-g");
    args.push_back("gl");
    status = SwfRunProcess(args);
    frames = NormalizeRuffleOutput(folder, stem);
    if (frames == 0) {
      r.error = status != -1 ? "the Flash renderer wrote no frames (exit code " + std::to_string(status) + ")"
                             : "the Flash renderer could not be started: " + exporter;
      return r;
    }
  }
  r.first_frame = SwfRenderedFirstFrame(folder, stem);
  if (r.first_frame.empty()) {
    // Frames that could not take their sequence names would show nothing.
    r.error = "the Flash renderer's frames could not be renamed in " + folder;
    return r;
  }
  r.ok = true;
  r.frames = frames;
  r.fps = header.ok ? header.fps : 24.0;
  const nlohmann::json record = {{"source", swf_path},
                                 {"size", ec ? std::int64_t(-1) : static_cast<std::int64_t>(size)},
                                 {"mtime", have_mtime ? mtime : std::int64_t(-1)},
                                 {"frames", frames},
                                 {"fps", r.fps},
                                 {"width", header.width},
                                 {"height", header.height},
                                 {"exporter", exporter}};
  std::string error;
  if (!WriteFileAtomic(folder + "/render.json", record.dump(2), &error)) {
    // Without its record the render is never found again: every open would
    // render the file anew.
    SwfRenderResult failed;
    failed.error = "the rendered frames could not be recorded: " + error;
    return failed;
  }
  if (progress) {
    char fps[64];
    std::snprintf(fps, sizeof fps, "%f", r.fps);
    progress("[SWF] " + std::to_string(frames) + " frames at " + fps + " fps -> " + folder);
  }
  return r;
}

// Only sends the signal and returns; the SwfRunProcess call that started each child still waits
// for it and removes its pid. Flag and signals share one lock, so a child cannot slip in between
// them.
void StopSwfExporters() {
  std::lock_guard<std::mutex> lock(g_swf_children_mut);
  g_swf_children_stopping.store(true);
  for (pid_t pid : g_swf_children) ::kill(pid, SIGTERM);
}

void ResetSwfExportersForTests() { g_swf_children_stopping.store(false); }
