#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "vp_test_paths.h"

namespace {

namespace fs = std::filesystem;

// The last line a command printed, and its exit code.
std::string Output(const std::string& command, int& code) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int status = ::pclose(p);
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out.substr(out.find_last_of('\n') + 1);  // the decode's line, after the log's
}

// The program finds the image library's module beside it or a few folders
// up (the build tree's test programs); without one, or with a file that is
// not one, a picture the library reads fails with a sentence saying so and
// the program goes on.
TEST(ImageLibraryModule, FoundBesideTheProgramElseEveryDecodeSaysWhy) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "image_library";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path tif = dir / "red.tif";
  ASSERT_EQ(std::system(("oiiotool --pattern constant:color=1,0,0 8x8 3 -d uint8 -o '" + tif.string() +
                         "' >/dev/null 2>&1").c_str()),
            0);
  const fs::path probe = fs::path(VP_BINARY_DIR) / "tests" / "image_library_probe";
  // Five folders down: out of reach of the build tree's module.
  const fs::path far = dir / "a" / "b" / "c" / "d" / "e";
  const fs::path broken = dir / "broken";
  fs::create_directories(far);
  fs::create_directories(broken);
  std::ofstream(broken / "vestrel-images.so") << "not a module\n";
  fs::create_hard_link(probe, far / "probe");
  fs::create_hard_link(probe, broken / "probe");
  struct Case {
    fs::path program;
    int code;
    std::string says;
  };
  const Case cases[] = {
      {probe, 0, "ok"},
      {far / "probe", 1, "the image library (vestrel-images.so) is not beside the player"},
      {broken / "probe", 1, "the image library (" + (broken / "vestrel-images.so").string() + ") could not be loaded: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.string());
    int code = -1;
    const std::string out = Output("'" + c.program.string() + "' '" + tif.string() + "' 2>/dev/null", code);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(out.rfind(c.says, 0), 0u) << out;
  }
}

}  // namespace
