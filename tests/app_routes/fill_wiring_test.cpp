// The fills read the player's settings, playlist and track B through the
// environment the main program connects.
#include <gtest/gtest.h>

#include "app/routes/fill_wiring.h"
#include "app/playback_globals.h"
#include "compare/track_b_frames.h"
#include "media/fill_environment.h"
#include "playlist/playlist_manager.h"

namespace {

// Connects fixed answers for the A/B questions, fills the player's globals and one playlist row,
// then reads everything back through the current environment. The globals belong to the whole
// process, so the end of the test puts their resting values back for whichever test runs next.
TEST(FillWiring, TheFillsSeeThePlayersStateAndRows) {
  bool ab = true;
  Startup::ConnectFillEnvironment({[&] { return ab; }, [] { return 2; }, [] { return false; }, nullptr});
  g_loop_mode.store(2);
  g_out_point.store(40);
  g_track_a_first_number.store(1001);
  g_track_b_first_number.store(1011);  // B's frames are numbered 10 later
  g_align_start_frames.store(false);
  PlaylistItem movie;
  movie.path = "C:\\shots\\a.mov";
  movie.is_video = true;
  movie.duration_frames = 50;
  g_playlist.push_back(movie);
  g_current_playlist_idx.store(0);

  const auto env = CurrentFillEnvironment();
  EXPECT_TRUE(FillEnv::AbMode(*env));
  EXPECT_EQ(FillEnv::AbView(*env), 2);
  EXPECT_EQ(FillEnv::LoopMode(*env), 2);
  EXPECT_EQ(FillEnv::OutPoint(*env), 40);
  const PreloadRows rows = FillEnv::Rows(*env);
  ASSERT_EQ(rows.paths.size(), 1u);
  // The row was stored with backslashes and comes out with forward ones; the lookup below still
  // finds the movie by its backslash spelling.
  EXPECT_EQ(rows.paths[0], "C:/shots/a.mov");
  EXPECT_EQ(rows.current, 0);
  EXPECT_TRUE(FillEnv::PlaylistHoldsMovie(*env, "C:\\shots\\a.mov"));
  EXPECT_FALSE(FillEnv::PlaylistHoldsMovie(*env, "C:/shots/b.mov"));
  EXPECT_EQ(FillEnv::TrackBFrameOf(*env, 5, 100), 0);   // 5 - 10, kept inside B
  EXPECT_EQ(FillEnv::TrackBFrameOf(*env, 30, 100), 20);
  // With start frames aligned the first numbers no longer count: A's frame 30 is B's frame 30, not
  // 20.
  g_align_start_frames.store(true);
  EXPECT_EQ(FillEnv::TrackBFrameOf(*env, 30, 100), 30);

  g_playlist.clear();
  g_current_playlist_idx.store(-1);
  g_loop_mode.store(0);
  g_out_point.store(-1);
  g_track_a_first_number.store(0);
  g_track_b_first_number.store(0);
  g_align_start_frames.store(false);
  // The connected lambda holds a reference to the local ab, so the environment must be replaced
  // before this function returns.
  SetFillEnvironment({});
}

}  // namespace
