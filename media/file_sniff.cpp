/*
 * Matches signature bytes at the start of a file to name its kind, and words that result for the
 * user. Sniff is a pure function over a buffer, and KindText and NoticeText turn its answer into
 * text. NoteUnreadablePicture runs the whole path: it checks the memory of the last file noted,
 * reads up to 16 bytes, sniffs them and hands a sentence to the registered sink, or to the log
 * without one. The sink and the clock are atomics that may be swapped at any time; the memory of
 * the last file is guarded by one mutex.
 */
#include "media/file_sniff.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <fstream>
#include <mutex>

#include "app/core/log.h"
#include "app/core/path_checks.h"
#include "app/core/thread_names.h"

namespace FileSniff {
namespace {

// The length is tested first, so memcmp stays inside the buffer. The explicit len lets a signature
// hold zero bytes, as the TIFF ones do.
bool At(const std::uint8_t* b, std::size_t n, std::size_t off, const char* sig, std::size_t len) {
  return n >= off + len && std::memcmp(b + off, sig, len) == 0;
}

std::string FileNameOf(const std::string& path) {
  const std::size_t s = path.find_last_of("/\\");
  return s == std::string::npos ? path : path.substr(s + 1);
}

}  // namespace

std::int32_t Sniff(const std::uint8_t* b, std::size_t n) {
  if (!b || n == 0) return kUnknown;
  if (n >= 4 && b[0] == 0x76 && b[1] == 0x2F && b[2] == 0x31 && b[3] == 0x01) return kExr;
  if (At(b, n, 0, "SDPX", 4) || At(b, n, 0, "XPDS", 4)) return kDpx;
  if (At(b, n, 0, "\x89PNG\r\n\x1a\n", 8)) return kPng;
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return kJpeg;
  // Little-endian (II) and big-endian (MM) headers, each with 42 for classic TIFF or 43 for
  // BigTIFF.
  if (At(b, n, 0, "II\x2a\0", 4) || At(b, n, 0, "II\x2b\0", 4) || At(b, n, 0, "MM\0\x2a", 4) ||
      At(b, n, 0, "MM\0\x2b", 4)) {
    return kTiff;
  }
  if (At(b, n, 0, "GIF87a", 6) || At(b, n, 0, "GIF89a", 6)) return kGif;
  if (n >= 8) {
    if (At(b, n, 4, "ftyp", 4)) {
      // With only 8 to 11 bytes there is no full brand to compare, and ftyp alone decides for a
      // movie.
      if (n >= 12) {
        // HEIF and AVIF files open with the same ftyp box as MP4, so their brands must be ruled
        // out before the movie answer.
        static const char* const kStill[] = {"heic", "heix", "heim", "heis", "hevc",
                                             "hevx", "mif1", "msf1", "avif", "avis"};
        for (const char* brand : kStill) {
          if (std::memcmp(b + 8, brand, 4) == 0) return kUnknown;
        }
      }
      return kQuickTime;
    }
    if (At(b, n, 4, "moov", 4) || At(b, n, 4, "mdat", 4) || At(b, n, 4, "wide", 4)) return kQuickTime;
  }
  if (n >= 4 && b[0] == 0x1A && b[1] == 0x45 && b[2] == 0xDF && b[3] == 0xA3) return kMatroska;
  // RIFF also wraps other formats such as WAV, so the form type at offset 8 has to match too.
  if (n >= 12 && At(b, n, 0, "RIFF", 4) && At(b, n, 8, "AVI ", 4)) return kAvi;
  static const std::uint8_t kMxfKey[11] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02};
  if (n >= 11 && std::memcmp(b, kMxfKey, 11) == 0) return kMxf;
  if (At(b, n, 0, "KVFX", 4)) return kKvfx;
  // Two letters are a weak signature, hence the demand for a whole 14-byte file header.
  if (n >= 14 && At(b, n, 0, "BM", 2)) return kBmp;
  return kUnknown;
}

const char* KindText(std::int32_t kind) {
  static const char* const kTexts[] = {"an unknown file",
                                       "an OpenEXR picture",
                                       "a DPX picture",
                                       "a PNG picture",
                                       "a JPEG picture",
                                       "a TIFF picture",
                                       "a BMP picture",
                                       "a GIF picture",
                                       "a QuickTime or MP4 movie",
                                       "a Matroska or WebM movie",
                                       "an AVI movie",
                                       "an MXF movie",
                                       "a KEVO picture"};
  // The texts are indexed by Kind value: a new kind needs its text at the same index and a higher
  // bound here.
  return (kind >= 1 && kind <= 12) ? kTexts[kind] : kTexts[0];
}

std::string NoticeText(const Verdict& v, const std::string& path) {
  const std::string name = FileNameOf(path);
  switch (v.state) {
    case 1:
    case 2:
      return std::string("This file is ") + KindText(v.kind) + ", whatever its extension says. Opened as such: " +
             name;
    case 3:
      if (v.empty) return "This file is empty, there is nothing to show: " + name;
      if (v.kind == kKvfx) return "This is a KEVO picture under another name, rename it to .kvfx: " + name;
      return "This file is not a picture or a movie Vestrel Review can read: " + name;
    default:
      return std::string();
  }
}

}  // namespace FileSniff

namespace {

std::atomic<MediaNoticeSink> g_notice_sink{nullptr};
std::atomic<double (*)()> g_clock{nullptr};
std::mutex g_unreadable_mutex;
std::string g_unreadable_path;
double g_unreadable_at = 0.0;
// Tells "nothing noted yet" apart from a real entry with an empty path or time 0.
bool g_unreadable_any = false;

double Now() {
  // Loaded once, so a clock reset between the test and the call cannot lead to a null call.
  if (auto c = g_clock.load()) return c();
  return SecondsSinceStart();
}

}  // namespace

void SetMediaNoticeSink(MediaNoticeSink sink) { g_notice_sink.store(sink); }

void NoteUnreadablePicture(const std::string& path) {
  {
    // Held only for the check and update, so neither the disk read nor the sink runs under it. A
    // path noted at 100.0 s is skipped at 119.9 and passes again at 120.0; a skipped call does not
    // move the time.
    std::lock_guard<std::mutex> lock(g_unreadable_mutex);
    const double now = Now();
    if (g_unreadable_any && path == g_unreadable_path && now - g_unreadable_at < 20.0) return;
    g_unreadable_path = path;
    g_unreadable_at = now;
    g_unreadable_any = true;
  }
  std::uint8_t head[16];
  std::size_t got = 0;
  try {
    if (!IsRegularMediaFile(path)) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    in.read(reinterpret_cast<char*>(head), sizeof head);
    // A file under 16 bytes sets the fail and end flags but not bad, so it passes here and gcount
    // gives its true length.
    if (in.bad()) return;
    got = std::size_t(in.gcount());
  } catch (...) {
    return;
  }
  const std::size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string ext;
  const std::size_t dot = path.find_last_of('.');
  // The dot must lie in the name itself: "/v1.2/shot" has no extension.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  }
  // The advice to rename is given only for these extensions, so a KEVO file already named .kvfx
  // gets the last sentence instead.
  static const char* const kKnown[] = {"exr", "dpx", "png", "jpg", "jpeg", "tif", "tiff", "bmp", "gif",
                                       "mov", "mp4", "m4v", "3gp", "mkv", "webm", "avi", "mxf"};
  std::string text;
  if (got == 0) {
    text = "This file is empty, there is nothing to show: " + name;
  } else if (FileSniff::Sniff(head, got) == FileSniff::kKvfx &&
             std::find(std::begin(kKnown), std::end(kKnown), ext) != std::end(kKnown)) {
    text = "This is a KEVO picture under another name, rename it to .kvfx: " + name;
  } else {
    text = "This file is not a picture or a movie Vestrel Review can read: " + name;
  }
  if (MediaNoticeSink sink = g_notice_sink.load()) {
    sink(text);
  } else {
    LogMsg(text);
  }
}

namespace FileSniffDetail {
void SetClockForTests(double (*clock)()) { g_clock.store(clock); }
void ForgetForTests() {
  std::lock_guard<std::mutex> lock(g_unreadable_mutex);
  g_unreadable_any = false;
  g_unreadable_path.clear();
}
}  // namespace FileSniffDetail
