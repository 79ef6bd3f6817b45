// The plain "Cache Inspector" window, drawn without a display: it starts
// folded in the top-right corner and builds its model only while open.
#include "app/cache_inspector_window.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/cache_inspector_model.h"
#include "app/viewport_picture.h"
#include "media/memory_facts.h"
#include "media/memory_pool.h"
#include "media/ram_cache.h"

namespace {

class HeadlessUi {
 public:
  HeadlessUi() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~HeadlessUi() { ImGui::DestroyContext(); }
};

TEST(CacheInspectorWindow, FoldedInTheCornerUntilOpenedThenBuildsTheModelEachFrame) {
  HeadlessUi ui;
  MemoryPool pool;
  RAMCache cache(1ull << 30, &pool);
  PictureUploader pictures;
  pictures.a.texture = 11;
  ResetCacheInspectorReadings();
  auto frame = [&] {
    ImGui::NewFrame();
    DrawCacheInspectorWindow(&cache, &pool, pictures);
    ImGui::Render();
  };
  // A scan of the process list is started only by a model build.
  const std::uint64_t before = ProcessRamScan::ScansStarted();
  for (int i = 0; i < 3; ++i) frame();
  ImGuiWindow* w = ImGui::FindWindowByName("Cache Inspector");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Collapsed);
  EXPECT_FLOAT_EQ(w->Pos.x + w->Size.x, 1280.0f - 8.0f);
  EXPECT_FLOAT_EQ(w->Pos.y, 8.0f);
  EXPECT_EQ(ProcessRamScan::ScansStarted(), before);
  EXPECT_EQ(g_current_gpu_texture.load(), 11u);  // published every frame

  // The main window grows: the folded title bar keeps to its corner.
  ImGui::GetIO().DisplaySize = ImVec2(1920, 1080);
  frame();
  EXPECT_FLOAT_EQ(w->Pos.x + w->Size.x, 1920.0f - 8.0f);

  ImGui::SetWindowCollapsed("Cache Inspector", false);
  const int vertices_folded = w->DrawList->VtxBuffer.Size;
  frame();
  frame();
  EXPECT_FALSE(w->Collapsed);
  EXPECT_GT(w->DrawList->VtxBuffer.Size, vertices_folded + 1000);  // the rows were drawn
  g_current_gpu_texture.store(0);
}

}  // namespace
