// The kvfx container reader lives with the kevo library's glue; the picture
// decoders reach it through these hooks, registered at start-up. Without
// them kvfx files are reported as unreadable.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct KvfxDecodeOut {
  int width = 0;
  int height = 0;
  std::uint32_t gl_type = 0x1401;
  std::vector<std::string> layers;
  std::unordered_map<std::string, std::string> metadata;
  bool has_alpha = false;
  float residual_scale = 1.0f;  // the part of the proxy scale stored levels did not meet
  std::string error;
  std::uint32_t compressed_format = 0;
};

struct KvfxHooks {
  bool (*decode)(const std::string& path, std::vector<std::uint8_t>& out, int layer, float proxy_scale, int bits,
                 bool load_alpha, bool allow_compressed, KvfxDecodeOut& result) = nullptr;
  bool (*read_info)(const std::string& path, int& width, int& height) = nullptr;
};

void SetKvfxHooks(const KvfxHooks& hooks);
KvfxHooks GetKvfxHooks();
