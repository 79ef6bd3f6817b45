// Gives the picture decoders the kvfx reader: after InstallKvfxStillHooks a
// .kvfx file decodes and reports its size like any still or sequence frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KvfxDecodeOut;

void InstallKvfxStillHooks();

// The hook bodies, callable directly (the decoders reach them through the hooks).
bool KvfxHookDecode(const std::string& path, std::vector<std::uint8_t>& out, int layer, float proxy_scale, int bits,
                    bool load_alpha, bool allow_compressed, KvfxDecodeOut& result);
bool KvfxHookReadInfo(const std::string& path, int& width, int& height);
