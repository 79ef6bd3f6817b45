// Gives the picture decoders the kvfx reader: once start-up sets these hooks
// (SetKvfxHooks) a .kvfx file decodes and reports its size like any still or
// sequence frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KvfxDecodeOut;

struct KvfxHooks;
KvfxHooks KvfxStillHooks();

// The hook bodies, callable directly (the decoders reach them through the hooks).
bool KvfxHookDecode(const std::string& path, std::vector<std::uint8_t>& out, int layer, float proxy_scale, int bits,
                    bool load_alpha, bool allow_compressed, KvfxDecodeOut& result);
bool KvfxHookReadInfo(const std::string& path, int& width, int& height);
