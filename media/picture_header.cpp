/*
 * Reads picture sizes and orientation from file headers through the image library.
 * GetImageResolution reads on each call, gives the stored size and sends .kvfx files to the
 * installed hooks. PictureHeaderOfFile goes through a memo and gives the displayed size, or 0 x 0
 * for .kvfx files.
 */
#include "media/picture_header.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "app/core/path_checks.h"
#include "media/kvfx_hooks.h"
#include "media/image_library.h"

namespace {

std::mutex g_kvfx_mutex;
KvfxHooks g_kvfx;

std::mutex g_memo_mutex;
std::unordered_map<std::string, PictureHeader> g_memo;
std::atomic<std::int32_t> g_reads{0};

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

}  // namespace

void SetKvfxHooks(const KvfxHooks& hooks) {
  std::lock_guard<std::mutex> lock(g_kvfx_mutex);
  g_kvfx = hooks;
}

// Returns a copy, so the caller runs the hooks without holding the mutex.
KvfxHooks GetKvfxHooks() {
  std::lock_guard<std::mutex> lock(g_kvfx_mutex);
  return g_kvfx;
}

bool GetImageResolution(const std::string& path, int& width, int& height) {
  if (!IsRegularMediaFile(path)) return false;
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.find_last_of('.');
  std::string ext;
  // The dot must come after the last slash: /a.b/shot has no extension.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ext = Lower(path.substr(dot));
  if (ext == ".kvfx") {
    const KvfxHooks h = GetKvfxHooks();
    return h.read_info && h.read_info(path, width, height);
  }
  const ImageLibrary::Calls* lib = ImageLibrary::Get();
  if (!lib) return false;
  const ImageLibrary::Header head = lib->read_header(path);
  if (!head.opened) return false;
  width = head.width;
  height = head.height;
  return true;
}

int QuarterTurnsOfOrientation(int o) {
  switch (o) {
    case 3:
      return 2;
    case 6:
      return 1;
    case 8:
      return 3;
    default:
      return 0;
  }
}

PictureHeader PictureHeaderOfFile(const std::string& path) {
  std::error_code ec;
  const auto mtime = std::filesystem::last_write_time(path, ec);
  // The write time is part of the key, so a changed file misses the memo and is read again. A
  // failed read is remembered as well, as 0 x 0.
  const std::string key = path + "|" + (ec ? std::string("?") : std::to_string(mtime.time_since_epoch().count()));
  {
    std::lock_guard<std::mutex> lock(g_memo_mutex);
    auto it = g_memo.find(key);
    if (it != g_memo.end()) return it->second;
  }
  PictureHeader h;
  const bool kvfx = path.size() >= 5 && Lower(path.substr(path.size() - 5)) == ".kvfx";
  if (!ec && !kvfx && IsRegularMediaFile(path)) {
    g_reads.fetch_add(1);
    const ImageLibrary::Calls* lib = ImageLibrary::Get();
    const ImageLibrary::Header s = lib ? lib->read_header(path) : ImageLibrary::Header{};
    if (s.opened) {
      h.width = s.full_width >= 1 ? s.full_width : s.width;
      h.height = s.full_height >= 1 ? s.full_height : s.height;
      h.orientation = s.orientation;
      // Orientations 5 to 8 lie on their side: a stored 4000 x 3000 with orientation 6 is reported
      // as 3000 x 4000.
      if (h.orientation >= 5 && h.orientation <= 8) std::swap(h.width, h.height);
    }
  }
  // The lock was free during the read, so two threads may read the same new file at once; both
  // then store under the same key.
  std::lock_guard<std::mutex> lock(g_memo_mutex);
  if (g_memo.size() > 4095) g_memo.clear();
  g_memo[key] = h;
  return h;
}

std::pair<int, int> PictureSizeOfFile(const std::string& path) {
  const PictureHeader h = PictureHeaderOfFile(path);
  return {h.width, h.height};
}

int PictureOrientationOfFile(const std::string& path) { return PictureHeaderOfFile(path).orientation; }

int StillQuarterTurnsOfFile(const std::string& path) {
  return QuarterTurnsOfOrientation(PictureHeaderOfFile(path).orientation);
}

std::int32_t PictureHeaderReads() { return g_reads.load(); }
