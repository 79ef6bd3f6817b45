// The one path check every path-taking command passes before its handler
// runs: a NUL, a name no file system takes, a device or pipe to read, or
// anything but a plain file to write over is refused with a sentence.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/ipc/ipc_dispatch.h"
#include "app/ipc/ipc_request.h"
#include "vp_test_paths.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

TEST(IpcPathRules, EveryPathTakingCommandRefusesWhatNoFileCanBe) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "ipc_path_rules";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "clip.mov";
  std::ofstream(file) << "x";
  const fs::path fifo = dir / "pipe.vpl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string nul = file.string() + std::string("\0.png", 5);
  const std::string long_name = (dir / std::string(256, 'n')).string();

  struct Case {
    json request;
    const char* says;  // nullptr: accepted here
  };
  const Case cases[] = {
      {{{"cmd", "open"}, {"path", file.string()}}, nullptr},
      {{{"cmd", "open"}, {"path", (dir / "absent.mov").string()}}, nullptr},  // the handler says "file not found"
      {{{"cmd", "open"}, {"path", dir.string()}}, nullptr},                    // a folder opens as a sequence folder
      {{{"cmd", "open"}, {"path", nul}}, "NUL"},
      {{{"cmd", "load"}, {"path", "/dev/zero"}}, "device"},
      {{{"cmd", "open"}, {"path", fifo.string()}}, "named pipe"},
      {{{"cmd", "open"}, {"path", long_name}}, "(255)"},
      {{{"cmd", "load-playlist"}, {"path", fifo.string()}}, "named pipe"},
      {{{"cmd", "playlist-add"}, {"path", "/dev/urandom"}}, "device"},
      {{{"cmd", "playlist-add"}, {"path", std::string(5000, 'a')}}, "more than 4096"},
      {{{"cmd", "set-track-b"}, {"path", nul}}, "NUL"},
      {{{"cmd", "drop"}, {"paths", json::array({file.string(), "/dev/zero"})}}, "device"},
      {{{"cmd", "drop"}, {"path", nul}}, "NUL"},
      {{{"cmd", "set-cdl"}, {"file", fifo.string()}}, "named pipe"},
      {{{"cmd", "media-ready"}, {"path", nul}}, "NUL"},
      {{{"cmd", "save-playlist"}, {"path", (dir / "a.vpl").string()}}, nullptr},
      {{{"cmd", "save-playlist"}, {"path", (dir / "a.vpl").string() + std::string("\0/../../x", 9)}}, "NUL"},
      {{{"cmd", "save-playlist"}, {"path", "/dev/null"}}, "device"},
      {{{"cmd", "save-playlist"}, {"path", fifo.string()}}, "named pipe"},
      {{{"cmd", "save-playlist"}, {"path", dir.string()}}, nullptr},  // the handler's "could not write"
      {{{"cmd", "screenshot"}, {"output", "/dev/full"}}, "device"},
      {{{"cmd", "dump-thumbnails"}, {"output", nul}}, "NUL"},
      {{{"cmd", "status"}, {"path", nul}}, nullptr},  // takes no path: its members are not read
      {{{"cmd", "open"}, {"path", 7}}, nullptr},      // the wrong type is the handler's to answer
  };
  for (const Case& c : cases) {
    const std::string command = c.request["cmd"];
    const std::string problem = VestrelIpcRequestProblem(command, c.request);
    const std::string shown = c.request.dump(-1, ' ', false, json::error_handler_t::replace).substr(0, 120);
    if (!c.says) {
      EXPECT_EQ(problem, "") << shown;
    } else {
      EXPECT_NE(problem.find(c.says), std::string::npos) << shown << ": " << problem;
    }
  }
  EXPECT_FALSE(fs::exists(dir / "a.vpl"));  // checking writes nothing
}

// Every command the check names is a command of the vocabulary, so a
// renamed command cannot silently lose its check.
TEST(IpcPathRules, TheCheckedCommandsAreRealCommands) {
  for (const char* command : {"open", "load", "load-playlist", "playlist-add", "set-track-b", "drop", "set-cdl",
                              "media-ready", "save-playlist", "screenshot", "dump-thumbnails", "export"}) {
    EXPECT_GE(IpcCommandRow(command), 0) << command;
    const json r = {{"cmd", command}, {"path", std::string("a\0b", 3)}, {"output", std::string("a\0b", 3)},
                    {"file", std::string("a\0b", 3)}};
    EXPECT_NE(IpcPathProblem(command, r), "") << command;
  }
}

}  // namespace
