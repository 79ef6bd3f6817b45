// Dictation's test models and speech, made at test time in the build tree:
// a tiny whisper model (a real header and vocabulary, no tensors), the Silero
// VAD weights converted from the ONNX file that setup-deps fetched, and
// espeak-ng speech at 16 kHz.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

#include "vp_test_paths.h"

namespace dictation_fixtures {

// How soon an abort ends a transcription. Under the sanitizers whisper.cpp
// runs many times slower between two of its abort checks.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::chrono::seconds kAbortBound{10};
#else
inline constexpr std::chrono::seconds kAbortBound{1};
#endif

inline std::filesystem::path Dir() {
  const auto d = std::filesystem::path(VP_BINARY_DIR) / "test-fixtures" / "dictation";
  std::filesystem::create_directories(d);
  return d;
}

// The tiny model's tensors are never filled: whisper.cpp computes on their
// memory as allocated. A fixed threshold keeps every large block mapped
// fresh (zero) rather than reused from an earlier engine of the same test.
inline void ZeroedModelMemory() {
  static const bool set = [] { return mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1; }();
  (void)set;
}

// The header of a 4-layer model 64 wide, 80 zero mel filters and a
// 50,257-token vocabulary with the tokens the decoder looks up; no tensors,
// which whisper.cpp loads as an empty test model.
inline std::string TinyWhisperModel() {
  ZeroedModelMemory();
  const auto path = Dir() / "ggml-tiny-test.bin";
  if (std::filesystem::exists(path)) return path.string();
  // Test programs run side by side: each writes its own part, the rename wins.
  const std::string part = path.string() + ".part" + std::to_string(getpid());
  std::ofstream out(part, std::ios::binary);
  const auto i32 = [&out](std::int32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  i32(0x67676d6c);
  for (std::int32_t v : {51864, 1500, 64, 1, 4, 448, 64, 1, 4, 80, 1}) i32(v);
  i32(80);
  i32(201);
  const std::vector<float> filters(80 * 201, 0.0f);
  out.write(reinterpret_cast<const char*>(filters.data()), static_cast<std::streamsize>(filters.size() * 4));
  i32(50257);
  for (int i = 0; i < 50257; ++i) {
    std::string word = i == 220 ? " " : i == 532 ? " -" : i == 705 ? " '" : "t" + std::to_string(i);
    i32(static_cast<std::int32_t>(word.size()));
    out.write(word.data(), static_cast<std::streamsize>(word.size()));
  }
  out.close();
  std::filesystem::rename(part, path);
  return path.string();
}

// Empty when the converter or its inputs are missing (the caller fails).
inline std::string SileroVadModel() {
  const auto path = Dir() / "ggml-silero-test.bin";
  if (std::filesystem::exists(path)) return path.string();
  const std::string onnx = std::string(VP_SOURCE_DIR) + "/build/_deps/silero-vad/weights/silero_vad_16k_op15.onnx";
  const std::string cmd = "/usr/bin/python3 '" + std::string(VP_SOURCE_DIR) +
                          "/tests/fixtures/dictation/make_silero_vad.py' '" + onnx + "' '" + path.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  return std::filesystem::exists(path) ? path.string() : std::string();
}

// 16 kHz mono float samples of `text` spoken by espeak-ng (empty on failure).
inline std::vector<float> Speech(const std::string& name, const std::string& text) {
  const std::string mine = std::to_string(getpid());
  const auto wav = Dir() / (name + "." + mine + ".wav");
  const auto raw = Dir() / (name + ".f32");
  if (!std::filesystem::exists(raw)) {
    const std::string part = raw.string() + ".part" + mine;
    const std::string cmd = "espeak-ng -v en -s 150 -w '" + wav.string() + "' '" + text + "' && sox '" +
                            wav.string() + "' -r 16000 -c 1 -e floating-point -b 32 -t raw '" + part + "' && mv '" +
                            part + "' '" + raw.string() + "' && rm -f '" + wav.string() + "'";
    if (std::system(cmd.c_str()) != 0) return {};
  }
  std::ifstream in(raw, std::ios::binary);
  std::vector<float> out(std::filesystem::file_size(raw) / 4);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size() * 4));
  return out;
}

}  // namespace dictation_fixtures
