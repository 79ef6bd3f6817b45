#include "app/viewer/present_skip.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstring>

#include "media/redraw.h"

namespace {

bool g_exposed = false;

template <class T>
void Put(std::vector<std::uint8_t>& out, const T& v) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof(T));
}

void PutBytes(std::vector<std::uint8_t>& out, const void* data, size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}

}  // namespace

void WatchWindowExposure(GLFWwindow* window) {
  glfwSetWindowRefreshCallback(window, [](GLFWwindow*) { g_exposed = true; });
}

bool TakeWindowExposed() {
  const bool e = g_exposed;
  g_exposed = false;
  return e;
}

bool PresentSkip::KeepOnScreen(const TurnFacts& f, const std::vector<std::uint8_t>& bytes) {
  const bool same = have_ && last_w_ == f.framebuffer_w && last_h_ == f.framebuffer_h && last_ == bytes;
  using RedrawLogic::WakeBit;
  using RedrawLogic::WakeReason;
  const std::uint32_t quiet =
      WakeBit(WakeReason::Decode) | WakeBit(WakeReason::Scheduled) | WakeBit(WakeReason::Safety);
  const bool keep = same && (f.wake_bits & ~quiet) == 0 && !f.playing && !f.textures_written && !f.exposed;
  if (keep) {
    ++kept_;
    return true;
  }
  last_ = bytes;
  last_w_ = f.framebuffer_w;
  last_h_ = f.framebuffer_h;
  have_ = true;
  return false;
}

void DrawBytes(const ImDrawData* d, const std::vector<std::uint8_t>& extra, std::vector<std::uint8_t>& out) {
  out.clear();
  if (d) {
    Put(out, d->DisplayPos);
    Put(out, d->DisplaySize);
    Put(out, d->FramebufferScale);
    Put(out, d->CmdListsCount);
    for (int i = 0; i < d->CmdListsCount; ++i) {
      const ImDrawList* l = d->CmdLists[i];
      Put(out, l->VtxBuffer.Size);
      PutBytes(out, l->VtxBuffer.Data, size_t(l->VtxBuffer.Size) * sizeof(ImDrawVert));
      Put(out, l->IdxBuffer.Size);
      PutBytes(out, l->IdxBuffer.Data, size_t(l->IdxBuffer.Size) * sizeof(ImDrawIdx));
      Put(out, l->CmdBuffer.Size);
      for (const ImDrawCmd& c : l->CmdBuffer) {
        Put(out, c.ClipRect);
        Put(out, c.TextureId);
        Put(out, c.VtxOffset);
        Put(out, c.IdxOffset);
        Put(out, c.ElemCount);
        Put(out, c.UserCallback);
        Put(out, c.UserCallbackData);
      }
    }
  }
  out.insert(out.end(), extra.begin(), extra.end());
}
