#include "app/grading/view_lut_wiring.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/native_dialog.h"
#include "render/lut_dialog.h"
#include "render/view_lut.h"

namespace {

// The "Load LUT" request reaches the native dialog layer with its title and
// filters, and a refused file is told to the user with its reason while the
// loaded LUT stays.
TEST(ViewLutWiring, DialogAndRefusalNotice) {
  const std::string dir = std::string(VP_BINARY_DIR) + "/tests/tmp/view_lut_wiring";
  std::filesystem::create_directories(dir);
  const std::string bad = dir + "/bad.cube";
  std::ofstream(bad) << "LUT_3D_SIZE 2\n0 0 0\n1 nan 0\n";
  std::vector<NativeDialogRequest> asked;
  InstallNativeDialogStarter([&](const NativeDialogRequest& r, NativeDialogResult done) {
    asked.push_back(r);
    done({bad});
    return true;
  });
  InstallViewLutDialog();
  std::vector<std::string> notices;
  g_view_lut_notice = [&notices](const std::string& t) { notices.push_back(t); };
  g_lut_name = "kept.cube";
  LoadCubeLutIfAsked();
  EXPECT_TRUE(asked.empty());  // nothing was asked for
  g_trigger_load_lut = true;
  LoadCubeLutIfAsked();
  EXPECT_FALSE(g_trigger_load_lut);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].name, "Load LUT");
  EXPECT_FALSE(asked[0].several);
  ASSERT_EQ(asked[0].filters.size(), 2u);
  EXPECT_EQ(asked[0].filters[0].patterns, "*.cube");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "The LUT bad.cube was not loaded: line 3 of the LUT file has a value that is not a finite "
                        "number: the LUT was not loaded. The previous LUT stays.");
  EXPECT_EQ(g_lut_name, "kept.cube");
  InstallNativeDialogStarter(nullptr);
  g_view_lut_notice = nullptr;
}

}  // namespace
