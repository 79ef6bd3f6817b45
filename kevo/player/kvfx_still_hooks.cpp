/*
 * Adapts kvfx decoding and size lookup to the hook table of the picture decoders. KvfxStillHooks
 * returns the two functions as pointers; KvfxHookDecode packs the separate outputs of DecodeKvfx
 * into one result.
 */
#include "kevo/player/kvfx_still_hooks.h"

#include <map>

#include "app/core/log.h"

#include "kevo/player/kvfx_decode.h"
#include "kevo/player/kvfx_info.h"
#include "media/kvfx_hooks.h"

bool KvfxHookDecode(const std::string& path, std::vector<std::uint8_t>& out, int layer, float proxy_scale, int bits,
                    bool load_alpha, bool allow_compressed, KvfxDecodeOut& result) {
  int width = 0, height = 0;
  unsigned gl_type = 0;
  std::vector<std::string> layers;
  std::map<std::string, std::string> metadata;
  bool has_alpha = false;
  float remaining = 1.0f;
  std::string error;
  unsigned compressed = 0;
  const bool ok = DecodeKvfx(path, out, layer, proxy_scale, bits, load_alpha, width, height, gl_type, layers, metadata,
                             has_alpha, remaining, error, allow_compressed, &compressed);
  // Copied on success as well. On failure the other fields of the result keep their earlier
  // values.
  result.error = error;
  if (!ok) {
    if (result.error.empty()) result.error = "the kvfx file could not be read";
    // The notice names the file only; the reason goes to the log, once per file and reason.
    if (KvfxComplainOnce(path + "|" + result.error)) LogMsg("[KEVO] " + path + ": " + result.error);
    return false;
  }
  result.width = width;
  result.height = height;
  result.gl_type = gl_type;
  result.layers = std::move(layers);
  // Cleared first so that nothing from an earlier use of the result remains.
  result.metadata.clear();
  for (auto& [k, v] : metadata) result.metadata.emplace(k, v);
  result.has_alpha = has_alpha;
  result.residual_scale = remaining;
  result.compressed_format = compressed;
  return true;
}

bool KvfxHookReadInfo(const std::string& path, int& width, int& height) {
  KvfxInfo info;
  if (!ReadKvfxInfo(path, info)) return false;
  // The outputs are written even when the size is then refused. A width or height beyond the range
  // of int turns negative here and fails the test below.
  width = static_cast<int>(info.width);
  height = static_cast<int>(info.height);
  return width > 0 && height > 0;
}

KvfxHooks KvfxStillHooks() {
  KvfxHooks hooks;
  hooks.decode = &KvfxHookDecode;
  hooks.read_info = &KvfxHookReadInfo;
  return hooks;
}
