/*
 * Keeps one converter alive for the GPU route and sends planes frames through it into RGB
 * textures. The tick builds, stops or tears down the converter and records the outcome in
 * g_gpu_yuv.state; every upload goes through UploadInto, which refuses unless that state is 2, so
 * a tick has to come first. Failures raise g_gpu_yuv.notice, which a tick turns into a log line
 * and a drop of the planes frames. Uploads also restart the idle time after which the tick frees
 * video memory.
 */
#include "render/gpu_yuv_render.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstring>
#include <cctype>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "media/gpu_decode_route.h"
#include "media/gpu_prores_route.h"
#include "media/gpu_yuv_planes.h"
#include "media/gpu_yuv_playback.h"
#include "media/redraw.h"
#include "render/gpu_yuv_converter.h"
#include "render/vram_budget.h"
#include "render/vram_ring.h"

namespace gpu_yuv {

int g_fail_next_conversions = 0;

namespace {

// Holds one texture name, 0 for none; a later success in GpuYuvUploadCurrent clears it, whichever
// texture that was for.
GLuint g_failed_texture = 0;
int g_purge_countdown = 0;
int g_cpu_fallback_lines = 0;

void* GlProc(const char* name) { return reinterpret_cast<void*>(glfwGetProcAddress(name)); }

// The tick sets the clock to glfwGetTime; until then the steady clock serves.
double Now() { return g_gpu_yuv.clock ? g_gpu_yuv.clock() : GpuYuvPlayback::SteadySeconds(); }

void WakeBy(double t) {
  if (g_redraw.scheduled_next < 0.0 || g_redraw.scheduled_next > t) g_redraw.scheduled_next = t;
}

std::string Lower(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Release is called here explicitly rather than left to whichever shared_ptr holder lets go last.
void DestroyConverter() {
  if (g_gpu_yuv.converter) g_gpu_yuv.converter->Release();
  g_gpu_yuv.converter.reset();
}

// Builds the converter on this context: entry points, version, programs and
// the self-test. False leaves the route unavailable until the next start.
void StartConverter() {
  g_gpu_yuv.state.store(1);
  auto c = std::make_shared<GpuYuvConverter>();
  c->staging_allowed = true;
  std::string error;
  bool version_ok = false;
  bool ok = c->gl.Load(GlProc);
  if (!ok) {
    error = "OpenGL 4.3 entry points not available";
  } else {
    GLint major = 0, minor = 0;
    c->gl.GetIntegerv(0x821B /* GL_MAJOR_VERSION */, &major);
    c->gl.GetIntegerv(0x821C /* GL_MINOR_VERSION */, &minor);
    // Refuses 4.2 and below; 4.3 and 5.0 pass, since the minor number counts only for major 4.
    if (major < 4 || (major == 4 && minor <= 2)) {
      ok = false;
      error = "OpenGL " + std::to_string(major) + "." + std::to_string(minor) + " (4.3 needed)";
    } else {
      version_ok = true;
      c->gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &c->max_texture_size);
      const std::string vendor = Lower(reinterpret_cast<const char*>(c->gl.GetString(GL_VENDOR)));
      const std::string renderer = Lower(reinterpret_cast<const char*>(c->gl.GetString(GL_RENDERER)));
      // Decided before the self-test, so the test runs with the same staging setting as later
      // frames.
      if (vendor.find("intel") != std::string::npos || renderer.find("intel") != std::string::npos)
        c->staging_allowed = false;
      for (int f = 0; f < 3 && ok; ++f) ok = c->Build(static_cast<OutFormat>(f));
      if (ok) ok = c->SelfTest();
      if (!ok) error = c->last_error;
    }
  }
  if (ok) {
    c->ready = true;
    // The converter is stored before state becomes 2 and live becomes true, because UploadInto
    // needs both the pointer and that state.
    g_gpu_yuv.converter = c;
    g_gpu_yuv.SetReason("");
    g_gpu_yuv.failures_in_row = 0;
    g_gpu_yuv.state.store(2);
    g_gpu_yuv.live.store(true);
    LogMsg("[GPU YUV] converter ready (" + c->self_test_report + ")");
    return;
  }
  g_gpu_yuv.SetReason(error.empty() ? "OpenGL 4.3 compute not available" : error);
  // Also true when entry points are missing, as the version is then never read.
  g_gpu_yuv.version_refused = !version_ok;
  c->Release();
  // Stops the tick from building again on every frame.
  g_gpu_yuv.build_failed = true;
  g_gpu_yuv.state.store(3);
  g_gpu_yuv.notice.store(true);
}

}  // namespace

// Only a change in plane bytes sets vram_changed; staging bytes are recorded but neither returned
// nor compared. The flag is never cleared here, so it lasts until the tick has refreshed the ring
// budget.
uint64_t NoteVram() {
  const uint64_t before = g_gpu_yuv.vram_bytes.load();
  const GpuYuvConverter* c = g_gpu_yuv.converter.get();
  g_gpu_yuv.staging_bytes.store(c ? c->StagingBytes() : 0);
  const uint64_t now = c ? c->PlaneBytes() : 0;
  g_gpu_yuv.vram_bytes.store(now);
  if (now != before) g_gpu_yuv.vram_changed = true;
  return now;
}

bool UploadInto(const uint8_t* payload, uint64_t length, GLuint texture, bool allocate, bool count_failure) {
  GpuYuvConverter* c = g_gpu_yuv.converter.get();
  if (!c || g_gpu_yuv.state.load() != 2) return false;
  bool ok = false;
  YuvPlanesHeader h;
  if (!ReadPlanesHeader(payload, static_cast<size_t>(length), h)) {
    g_gpu_yuv.SetReason("a planes buffer did not read back");
    // Clearing the older error keeps it from replacing the reason just set when the failure is
    // handled below.
    c->last_error.clear();
  } else if (g_fail_next_conversions > 0) {
    --g_fail_next_conversions;
    c->last_error = "the conversion failed (a test asked for it)";
  } else {
    // Without allocate the texture must already have storage; a failed allocation skips the
    // conversion.
    ok = !allocate || c->AllocateTarget(texture, static_cast<int>(h.width), static_cast<int>(h.height),
                                        h.depth > 8 ? OutFormat::kRgb10A2 : OutFormat::kRgba8);
    if (ok) ok = c->ConvertInto(payload, static_cast<size_t>(length), texture);
  }
  // Stamped on failure too, so the idle time runs from the last attempt.
  g_gpu_yuv.last_used = Now();
  g_gpu_yuv.idle_timing = true;
  NoteVram();
  if (ok) {
    g_gpu_yuv.frames_gpu.fetch_add(1);
    g_gpu_yuv.failures_in_row = 0;
    return true;
  }
  if (!c->last_error.empty()) g_gpu_yuv.SetReason(c->last_error);
  // Uncounted failures leave the count alone and any success resets it: fail, fail, success, fail
  // gives 1, not 3.
  if (count_failure && ++g_gpu_yuv.failures_in_row >= 3) {
    g_gpu_yuv.SetReason("three GPU conversion failures in a row (" + g_gpu_yuv.Reason() +
                        "): the CPU converts from now on");
    g_gpu_yuv.gave_up = true;
    g_gpu_yuv.live.store(false);
    // State 4 makes UploadInto refuse from now on; the converter itself is destroyed by a later
    // tick.
    g_gpu_yuv.state.store(4);
    g_gpu_yuv.notice.store(true);
  }
  return false;
}

}  // namespace gpu_yuv

using namespace gpu_yuv;

void GpuYuvRenderTick() {
  GpuProResRenderTick();
  if (gpu_decode::Engine::The().enabled()) {
    GpuDecodeRenderTick([] { RefreshVRamRingBudget(); }, [] {
      gpu_decode::RoomFacts f;
      f.budget = g_vram_process_budget_bytes;
      f.usage = g_vram_process_usage_bytes;
      f.ring = g_vram_ring_bytes_used;
      f.budget_source = g_vram_ring_budget_source;
      f.shares_ram = g_gpu_shares_ram.load();
      return f;
    });
  }
  GpuYuvPlayback& p = g_gpu_yuv;
  const bool wanted = p.on.load() || p.wanted_by_decode.load();
  // With the route unwanted, the tick still goes on while a converter, a notice or a purge
  // countdown is left to deal with.
  if (!wanted && !p.converter && !p.notice.load() && g_purge_countdown == 0) {
    g_vram_ring_env.yuv_route_on = false;
    return;
  }
  // Counts down from 5 after a notice, then drops planes frames a second time, catching those that
  // arrived since the first drop. If the route is live again by then, they are kept.
  if (g_purge_countdown > 0) {
    --g_purge_countdown;
    if (g_purge_countdown == 0 && !p.live.load()) GpuYuvDropPlanesFrames();
  }
  if (wanted) {
    if (p.converter && !p.gave_up) {
      if (p.state.load() == 2) p.live.store(true);
    } else if (p.converter && p.gave_up) {
      DestroyConverter();
      NoteVram();
      p.state.store(4);
    } else if (!p.converter && p.gave_up) {
      p.state.store(4);
    } else if (!p.converter && !p.build_failed) {
      StartConverter();
    } else {
      p.state.store(3);
    }
  } else if (p.converter) {
    // build_failed and gave_up are left as they are, so switching the route off and on does not by
    // itself bring a retry.
    p.live.store(false);
    DestroyConverter();
    NoteVram();
    p.state.store(0);
  }
  p.clock = [] { return glfwGetTime(); };
  if (p.notice.exchange(false)) {
    LogMsg("[GPU YUV] " + p.Reason());
    GpuYuvDropPlanesFrames();
    g_purge_countdown = 5;
  }
  GpuYuvConverter* c = p.converter.get();
  if (c && c->HoldsVideoMemory()) {
    const double now = Now();
    // Without this fresh start, memory held with no timing running would be judged by an old
    // last_used and could be freed at once.
    if (!p.idle_timing) {
      p.idle_timing = true;
      p.last_used = now;
    }
    // With last use at 10.0, a tick at 12.5 asks for a wake by 13.0, and a tick at 13.0 or later
    // frees the memory.
    if (now - p.last_used < 3.0) {
      WakeBy(p.last_used + 3.0);
    } else {
      c->ReleaseIdle();
      p.idle_timing = false;
      NoteVram();
    }
  }
  // Comes after the idle release, so bytes freed in this tick already count in the budget.
  if (p.vram_changed) {
    p.vram_changed = false;
    RefreshVRamRingBudget();
  }
  g_vram_ring_env.yuv_route_on = p.live.load();
  if (!g_vram_ring_env.yuv_ring_upload) {
    g_vram_ring_env.yuv_ring_upload = [](const RingFrame& f, GLuint tex) {
      if (f.route_tag != kRouteYuv || !f.pixels) return false;  // no ProRes route in this build
      // Ring failures are not counted, so only current-frame uploads can make the route give up.
      const bool ok = UploadInto(static_cast<const uint8_t*>(f.pixels), f.byte_count, tex, true, false);
      glBindTexture(GL_TEXTURE_2D, tex);
      WakeBy(Now() + 3.0);
      if (!ok && !g_gpu_yuv.live.load()) g_gpu_yuv.notice.store(true);
      return ok;
    };
  }
}

// Returns true even when both conversions fail; the caller learns of that from GpuYuvUploadFailed.
bool GpuYuvUploadCurrent(const FrameData& f, GLuint texture, bool allocate) {
  if (f.gpu_tag != GpuTag::kYuvPlanes) return false;  // "GPR1" frames have no route in this build
  if (!f.pixels || f.pixels->size() < f.byte_count) return false;
  const uint8_t* payload = f.pixels->data();
  if (UploadInto(payload, f.byte_count, texture, allocate, true)) {
    g_failed_texture = 0;
  } else {
    g_gpu_yuv.fallbacks.fetch_add(1);
    if (!g_gpu_yuv.live.load()) g_gpu_yuv.notice.store(true);
    if (g_cpu_fallback_lines < 5) {
      ++g_cpu_fallback_lines;
      LogMsg("[GPU YUV] frame converted on the CPU: " + g_gpu_yuv.Reason());
    }
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    YuvPlanesHeader hd;
    std::memcpy(&hd, payload, sizeof hd);
    if (CpuRgbFromPlanes(payload, static_cast<size_t>(f.byte_count), rgb, w, h, HalfTheHardwareThreads())) {
      GLint align = 0, unpack = 0;
      glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
      glGetIntegerv(0x88EF /* GL_PIXEL_UNPACK_BUFFER_BINDING */, &unpack);
      auto bind_buffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(glfwGetProcAddress("glBindBuffer"));
      // While an unpack buffer is bound, OpenGL reads the glTexImage2D pointer as an offset into
      // it, so it is unbound first and restored below.
      if (bind_buffer) bind_buffer(0x88EC, 0);
      // Rows of three-byte pixels need not end on a multiple of 4: a width of 5 gives 15 bytes,
      // which alignment 4 would read as 16.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexImage2D(GL_TEXTURE_2D, 0, hd.depth > 8 ? 0x8059 /* GL_RGB10_A2 */ : 0x8058 /* GL_RGBA8 */, w, h, 0, GL_RGB,
                   GL_UNSIGNED_BYTE, rgb.data());
      // Only level 0 exists, and the default minifying filter wants mipmaps, which would leave the
      // texture incomplete.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glPixelStorei(GL_UNPACK_ALIGNMENT, align);
      if (bind_buffer) bind_buffer(0x88EC, static_cast<GLuint>(unpack));
      g_failed_texture = 0;
    } else {
      LogMsg("[GPU YUV] the CPU conversion of a planes frame failed too");
      g_failed_texture = texture;
    }
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  WakeBy(Now() + 3.0);
  return true;
}

// Has no processor fallback: a failed conversion is simply returned as false.
bool GpuYuvUploadRing(const FrameData& f, GLuint texture) {
  if (f.gpu_tag != GpuTag::kYuvPlanes || !f.pixels || f.pixels->size() < f.byte_count) return false;
  const bool ok = UploadInto(f.pixels->data(), f.byte_count, texture, true, false);
  glBindTexture(GL_TEXTURE_2D, texture);
  WakeBy(Now() + 3.0);
  if (!ok && !g_gpu_yuv.live.load()) g_gpu_yuv.notice.store(true);
  return ok;
}

bool GpuYuvUploadFailed(GLuint texture) {
  // 0 means no failure is stored, so it must never match.
  if (texture != 0 && texture == g_failed_texture) {
    g_failed_texture = 0;
    return true;
  }
  return false;
}
