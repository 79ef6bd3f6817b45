// The export's base name and its free target name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "playlist/export_with_images.h"

// The name is what follows the last slash or backslash, less its last extension, with each
// character that file names may not hold turned into one underscore. So C:\reviews\a:b?c.vpl is
// cut to a:b?c and becomes a_b_c. If nothing is left, the name is "playlist".
TEST(ExportWithImages, BaseNameOfTheCurrentPlaylistFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "playlist"},                                    // unsaved
      {"/reviews/day three.final.vpl", "day three.final"},  // the last extension only
      {"/reviews/.vpl", ".vpl"},                           // a leading dot starts no extension
      {"C:\\reviews\\a:b?c.vpl", "a_b_c"},
      {"/r/x\"y*z<w>v|u.vpl", "x_y_z_w_v_u"},
      {"/r/tab\there.vpl", "tab_here"},
      {"/r/caf\xC3\xA9.vpl", "caf\xC3\xA9"},  // bytes from 0x80 kept
      {"/r/", "playlist"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(ExportBaseName(path), want) << path;
}

TEST(ExportWithImages, TargetSkipsTakenNamesAndTheirImageFolders) {
  std::set<std::string> there;
  // The lambda reads the set by reference, so each new value of there changes which names count as
  // taken, without touching the disk.
  auto exists = [&](const std::string& p) { return there.count(p) > 0; };
  EXPECT_EQ(ExportTargetIn("/out", "review", exists), "/out/review.vpl");
  EXPECT_EQ(ExportTargetIn("/out/", "review", exists), "/out/review.vpl");  // no doubled separator
  there = {"/out/review.vpl"};
  EXPECT_EQ(ExportTargetIn("/out", "review", exists), "/out/review (2).vpl");
  there = {"/out/review_attachments"};  // only the image folder
  EXPECT_EQ(ExportTargetIn("/out", "review", exists), "/out/review (2).vpl");
  // The plain name is taken by a file and (2) by its image folder alone, so the search goes on to
  // (3).
  there = {"/out/review.vpl", "/out/review (2)_attachments"};
  EXPECT_EQ(ExportTargetIn("/out", "review", exists), "/out/review (3).vpl");
  there = {"/out/.vpl.vpl"};
  EXPECT_EQ(ExportTargetIn("/out", ".vpl", exists), "/out/.vpl (2).vpl");
  there = {"/out/review.vpl"};
  for (int n = 2; n <= 999; ++n) there.insert("/out/review (" + std::to_string(n) + ").vpl");
  EXPECT_EQ(ExportTargetIn("/out", "review", exists), "") << "every name taken: nothing is written over";
  // Freeing only the last number shows that the search really reaches 999 before it gives up with
  // an empty string.
  there.erase("/out/review (999).vpl");
  EXPECT_EQ(ExportTargetIn("/out", "review", exists), "/out/review (999).vpl");
}

TEST(ExportWithImages, DoneTexts) {
  EXPECT_EQ(ExportWithImagesDoneText(0, "/out"), "Playlist exported with its images to /out");
  EXPECT_EQ(ExportWithImagesDoneText(2, "/out"), "Playlist exported; 2 note image(s) missing (not found)");
}
