// Pictures made with oiiotool into the build tree, once per build tree.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace still_fixtures {

inline std::string Dir() {
  const std::string d = std::string(VP_BINARY_DIR) + "/fixtures/stills";
  std::filesystem::create_directories(d);
  return d;
}

// Runs `oiiotool <args> -o <dir>/<name>` unless the file exists; returns its path.
inline std::string Make(const std::string& name, const std::string& args) {
  const std::string path = Dir() + "/" + name;
  if (!std::filesystem::exists(path)) {
    // Tests run side by side: each writes its own part and renames it in.
    const std::string part = path + ".tmp" + std::to_string(::getpid()) + "." +
                             std::filesystem::path(name).extension().string().substr(1);
    const std::string cmd = "oiiotool " + args + " -o '" + part + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) std::filesystem::rename(part, path);
  }
  return path;
}

}  // namespace still_fixtures
