// The cache inspector drawn without a display: what the loop publishes each
// frame, and the model built only while its panel draws it.
#include "app/inspector/cache_inspector_window.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/inspector/cache_inspector_model.h"
#include "app/viewer/loop_picture_context.h"
#include "app/viewer/viewport_picture.h"
#include "media/memory_facts.h"
#include "media/memory_pool.h"
#include "media/ram_cache.h"
#include "ui_shell/headless_ui.h"

namespace {

TEST(CacheInspectorWindow, BuildsTheModelOnlyWhileItsPanelShowsItOpen) {
  uitest::HeadlessUi ui(ImVec2(1280, 720));
  MemoryPool pool;
  RAMCache cache(1ull << 30, &pool);
  PictureUploader pictures;
  pictures.a.texture = 11;
  ResetCacheInspectorReadings();
  auto frame = [&](bool panel_shown, bool open = true) {
    ImGui::NewFrame();
    PublishCacheInspectorFrame(pictures.a.texture, pictures.b.texture, [&](const PlayerContext& base) {
      return LoopPictureContext(base, &cache, &pool, pictures);
    });
    if (panel_shown) {
      ImGui::SetNextWindowSize(ImVec2(600, 700));
      ImGui::Begin("Inspector & Tools");
      if (open) ImGui::SetNextItemOpen(true);
      DrawCacheInspectorBody();
      ImGui::End();
    }
    ImGui::Render();
  };
  // A scan of the process list is started only by a model build.
  const std::uint64_t before = ProcessRamScan::ScansStarted();
  for (int i = 0; i < 3; ++i) frame(false);
  EXPECT_EQ(ProcessRamScan::ScansStarted(), before);
  EXPECT_EQ(g_current_gpu_texture.load(), 11u);  // published every frame
  // Shown but folded under its header: still no model.
  frame(true, false);
  frame(true, false);
  EXPECT_EQ(ProcessRamScan::ScansStarted(), before);

  frame(true);
  frame(true);
  ImGuiWindow* w = ImGui::FindWindowByName("Inspector & Tools");
  ASSERT_NE(w, nullptr);
  EXPECT_GT(ProcessRamScan::ScansStarted(), before);
  EXPECT_GT(w->DrawList->VtxBuffer.Size, 1000);  // the rows were drawn
  g_current_gpu_texture.store(0);
}

}  // namespace
