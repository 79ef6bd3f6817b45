// Points the profile folder at a scratch folder before anything asks for it,
// so no test touches the user's own files.
#include <cstdlib>

#include "playlist_test_support.h"

namespace {

class PlaylistTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string home = pltest::ScratchRoot() + "/config";
    std::filesystem::create_directories(home);
    if (!std::getenv("VP_PLAYLIST_KEEP_PROFILE")) setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    g_playlist.SetAutoSavePath(pltest::ScratchRoot() + "/global_autosave.vpl");
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PlaylistTestEnvironment);

}  // namespace
