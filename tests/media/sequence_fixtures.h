// Picture fixtures for the sequence tests: made with oiiotool into the build
// tree once, then copied byte for byte for every frame of a sequence.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace seqfixtures {

namespace fs = std::filesystem;

inline fs::path Root() { return fs::path(VP_BINARY_DIR) / "test_fixtures" / "sequences"; }

// A fresh, empty folder for one test.
inline fs::path FreshDir(const std::string& name) {
  fs::path dir = Root() / "cases" / name;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir;
}

inline bool Run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// A w x h picture of one grey level, made by oiiotool and reused between runs.
// `ext` picks the format ("exr", "png", "dpx", "tif", "jpg").
inline fs::path Picture(int w, int h, const std::string& ext, float grey = 0.5f) {
  fs::path dir = Root() / "masters";
  fs::create_directories(dir);
  char name[96];
  std::snprintf(name, sizeof name, "m_%dx%d_%03d.%s", w, h, static_cast<int>(grey * 100), ext.c_str());
  fs::path out = dir / name;
  if (fs::exists(out)) return out;
  fs::path tmp = dir / ("tmp_" + std::to_string(::getpid()) + "_" + name);
  char cmd[512];
  std::snprintf(cmd, sizeof cmd,
                "oiiotool --pattern constant:color=%g,%g,%g %dx%d 3 %s -o '%s' >/dev/null 2>&1", grey,
                grey, grey, w, h, ext == "exr" ? "-d half" : "-d uint8", tmp.c_str());
  if (!Run(cmd)) return {};
  fs::rename(tmp, out);
  return out;
}

inline void CopyTo(const fs::path& master, const fs::path& to) {
  fs::copy_file(master, to, fs::copy_options::overwrite_existing);
}

inline void Touch(const fs::path& p, const std::string& bytes = "x") {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Frame file names printf-style, e.g. "shot_%04d.exr".
inline std::string Name(const char* pattern, int frame) {
  char buf[256];
  std::snprintf(buf, sizeof buf, pattern, frame);
  return buf;
}

inline std::vector<std::string> MakeFrames(const fs::path& dir, const char* pattern, int first, int last,
                                           const fs::path& master) {
  std::vector<std::string> out;
  for (int f = first; f <= last; ++f) {
    fs::path p = dir / Name(pattern, f);
    if (master.empty()) Touch(p);
    else CopyTo(master, p);
    out.push_back(p.string());
  }
  return out;
}

inline std::vector<std::string> BaseNames(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(fs::path(p).filename().string());
  return out;
}

}  // namespace seqfixtures
