// Shared helpers of the playlist tests: a scratch folder per test and a
// playlist store that writes its autosave there.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "playlist/playlist_manager.h"

namespace pltest {

// One folder per test process, removed when the process ends normally.
struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    path = std::string(VP_BINARY_DIR) + "/tests/playlist_scratch/" + std::to_string(::getpid());
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!std::getenv("VP_KEEP_SCRATCH")) std::filesystem::remove_all(path, ec);
  }
};

inline std::string ScratchRoot() {
  static ScratchFolder folder;
  return folder.path;
}

// A fresh folder named after the running test.
inline std::string TestDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  const std::string d = ScratchRoot() + "/" + name;
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A row as the add would make it, without touching the disk.
inline PlaylistItem Row(const std::string& path, bool video = true) {
  PlaylistItem r;
  r.path = path;
  r.is_video = video;
  return r;
}

inline AnnotationStroke Stroke(float x, const std::string& author = "ann") {
  AnnotationStroke s;
  s.points = {{x, 0.25f, 1.0f}, {x + 0.1f, 0.5f, 0.75f}};
  s.color[1] = 0.5f;
  s.color[3] = 1.0f;
  s.size = 3.0f;
  s.author.name = author;
  return s;
}

}  // namespace pltest
