/*
 * Moves decoded frames into one GL texture per track and draws track A's picture in the current
 * ImGui window. UploadA and UploadB publish which frame is shown, skip the work when the texture
 * already holds it, and otherwise call Upload, which takes its path by the frame's gpu_tag.
 * TrackPicture remembers the texture's storage and the frame it holds, and that record decides the
 * next skip or reallocation. DrawPictureItem queues the image between the grading callback and a
 * reset of the render state.
 */
#include "app/viewer/viewport_picture.h"

#include "app/routes/kevo_gpu_route.h"

#include <imgui.h>

#include "app/core/log.h"
#include "app/prefs/prefs_settings.h"
#include "media/frame_data.h"
#include "render/gl_ext.h"
#include "render/gpu_yuv_render.h"
#include "render/grading_callback.h"
#include "render/persistent_pbo.h"
#include "render/viewer_program_key.h"
#include "render/upload_path.h"

#include <chrono>
#include <cstdio>

// A placeholder does not overwrite a real frame of its own index: with a real 12 held, a
// placeholder 12 gives false, while a real 12 after a placeholder 12 gives true.
bool PictureNeedsUpload(std::int32_t index, bool placeholder, std::int32_t last_index, bool last_placeholder) {
  if (index != last_index) return true;
  if (placeholder) return false;
  return last_placeholder;
}

struct PictureUploader::Pbos {
  PersistentPBO track[2];
};

PictureUploader::PictureUploader() : pbos_(std::make_unique<Pbos>()) {}
// Defaulted here, where Pbos is a complete type; the unique_ptr could not delete it from the
// header.
PictureUploader::~PictureUploader() = default;

void PictureUploader::ForgetUploads() {
  // No frame index from 0 up equals -1, so the next frame uploads. The textures and their storage
  // record stay and can be reused.
  a.last_index = -1;
  b.last_index = -1;
}

namespace {

// A GPU route filled the track's texture: its storage is marked as the
// route's, so the next plain frame makes it anew.
void NoteRouteUpload(TrackPicture& t, const FrameData& f, std::int32_t index) {
  t.alloc_width = f.width;
  t.alloc_height = f.height;
  // The plain path keeps gl_type in this field. The route's tag goes here instead, and the YUV
  // branch of Upload compares against it to decide whether to allocate.
  t.alloc_type = f.gpu_tag;
  t.alloc_format = f.gl_type;
  t.last_index = index;
  t.last_placeholder = f.placeholder;
  t.last_clip = f.id.path;
  ++t.uploads;
}

}  // namespace

bool PictureUploader::Upload(TrackPicture& t, int pbo_index, const FrameData& f, std::int32_t index) {
  if (f.gpu_tag == GpuTag::kYuvPlanes) {
    // Planes are converted into the track's texture on the card (or on the
    // processor when the card cannot); its storage is remade on a new size.
    if (!t.texture) glGenTextures_ext(1, &t.texture);
    const bool allocate = t.alloc_width != f.width || t.alloc_height != f.height || t.alloc_type != f.gpu_tag ||
                          t.alloc_format != f.gl_type;
    // On failure nothing is recorded, so the frame still counts as not uploaded and is tried again
    // on the next pass.
    if (!GpuYuvUploadCurrent(f, t.texture, allocate)) return false;
    NoteRouteUpload(t, f, index);
    return true;
  }
  if (f.gpu_tag == GpuTag::kKevoGpu) {
    // Decoded on the card (or from the file on the processor) into half-float storage.
    if (!t.texture) glGenTextures_ext(1, &t.texture);
    if (!KevoGpuUploadCurrent(f, t.texture, pbo_index)) return false;
    NoteRouteUpload(t, f, index);
    return true;
  }
  KevoGpuNoteOtherFrameShown(pbo_index);
  if (f.gpu_tag == GlType::kCompressedBc6hUfloat) {
    // BC6H blocks go to the card as they are; the sampler reads them as RGB.
    const std::uint64_t need = std::uint64_t((f.width + 3) / 4) * std::uint64_t((f.height + 3) / 4) * 16;
    if (!glCompressedTexImage2D_ext || !f.pixels || f.width <= 0 || f.height <= 0 || f.byte_count < need ||
        f.pixels->size() < need)
      return false;
    if (!t.texture) glGenTextures_ext(1, &t.texture);
    // With a pixel buffer bound, GL would take the data pointer below as an offset into that
    // buffer.
    glBindBuffer_ext(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindTexture_ext(GL_TEXTURE_2D, t.texture);
    // Clears errors left by earlier calls, so the check after the upload sees its own. The limit
    // of 8 keeps the loop finite if glGetError goes on returning errors.
    if (glGetError_ptr)
      for (int i = 0; i < 8 && glGetError_ptr() != GL_NO_ERROR; ++i) {
      }
    glCompressedTexImage2D_ext(GL_TEXTURE_2D, 0, GLenum(f.gpu_tag), f.width, f.height, 0, GLsizei(need),
                               f.pixels->data());
    glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture_ext(GL_TEXTURE_2D, 0);
    if (glGetError_ptr && glGetError_ptr() != GL_NO_ERROR) {
      t.last_index = -1;
      return false;
    }
    NoteRouteUpload(t, f, index);
    return true;
  }
  if (f.gpu_tag != 0) {
    // Other GPU forms bring their own uploaders; this build has none, so
    // such a frame keeps the previous picture.
    static bool said = false;
    if (!said) {
      said = true;
      LogMsg("[Upload] a frame of a GPU decode route arrived; it is not shown in this build");
    }
    return false;
  }
  if (!f.pixels || f.pixels->size() < f.byte_count || f.byte_count == 0) return false;
  TrackTexture tex;
  tex.texture = t.texture;
  tex.width = t.alloc_width;
  tex.height = t.alloc_height;
  tex.gl_type = t.alloc_type;
  tex.format = t.alloc_format;
  PlainFrame plain;
  plain.pixels = f.pixels->data();
  plain.bytes = static_cast<size_t>(f.byte_count);
  plain.width = f.width;
  plain.height = f.height;
  plain.gl_type = f.gl_type;
  plain.has_alpha = f.has_alpha;
  plain.scale = f.scale;
  UploadRoadChooser& roads = roads_[pbo_index];
  // Runs once, at the first plain frame of either track; a later change of intel_safe_mode does
  // not reach the choosers.
  if (!roads_configured_) {
    for (UploadRoadChooser& r : roads_) r.Configure(g_gpu_shares_ram.load(), intel_safe_mode || g_is_intel_gpu);
    roads_configured_ = true;
  }
  const UploadRoad road = roads.Next(UploadShapeOf(f.width, f.height, f.gl_type, f.has_alpha));
  PersistentPBO* pbo = road == UploadRoad::PixelBuffer ? &pbos_->track[pbo_index] : nullptr;
  const std::uint64_t capacity_before = pbo ? pbo->capacity : 0;
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = UploadFrameToTexture(pbo, plain, tex);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // A frame that made new storage or changed the pixel buffer's capacity costs more than a steady
  // one, so its time is kept out of the comparison between the two roads.
  const bool allocated = tex.texture != t.texture || tex.width != t.alloc_width || tex.height != t.alloc_height ||
                         tex.gl_type != t.alloc_type || tex.format != t.alloc_format ||
                         (pbo && pbo->capacity != capacity_before);
  if (ok && !allocated) roads.Record(road, ms);
  if (roads.decided && roads.decisions != roads_logged_[pbo_index]) {
    roads_logged_[pbo_index] = roads.decisions;
    char line[200];
    std::snprintf(line, sizeof line, "[Upload] track %c: %dx%d frames go through %s (%.2f ms against %.2f ms)",
                  pbo_index == 0 ? 'A' : 'B', f.width, f.height, UploadRoadText(roads.chosen),
                  roads.MedianMs(roads.chosen),
                  roads.MedianMs(roads.chosen == UploadRoad::PixelBuffer ? UploadRoad::ClientMemory
                                                                         : UploadRoad::PixelBuffer));
    LogMsg(line);
  }
  // Copied back even after a failure, since the call may already have replaced the texture or its
  // storage.
  t.texture = tex.texture;
  t.alloc_width = tex.width;
  t.alloc_height = tex.height;
  t.alloc_type = tex.gl_type;
  t.alloc_format = tex.format;
  if (!ok) {
    t.last_index = -1;  // try again next pass
    return false;
  }
  t.last_index = index;
  t.last_placeholder = f.placeholder;
  t.last_clip = f.id.path;
  ++t.uploads;
  return true;
}

// The shown index, size and scale are published for a complete frame even when no upload follows.
// The clip is not compared here, so after a media switch the same index uploads again only if
// ForgetUploads was called.
bool PictureUploader::UploadA(const std::shared_ptr<FrameData>& frame, std::int32_t index) {
  const bool complete = frame && frame->complete();
  g_shown_frame_a.store(complete ? index : -1);
  if (!complete) return false;
  a.tex_width = frame->width;
  a.tex_height = frame->height;
  a.tex_scale = frame->scale > 0.0f ? frame->scale : 1.0f;
  g_shown_frame_bytes_a.store(frame->byte_count);
  g_shown_frame_scale.store(a.tex_scale);
  if (!PictureNeedsUpload(index, frame->placeholder, a.last_index, a.last_placeholder)) return false;
  const bool up = Upload(a, 0, *frame, index);
  if (up) a.alloc_scale = a.tex_scale;
  return up;
}

// Unlike track A, the clip's path counts too: frame 40 of another version uploads although the
// index is unchanged. The size and b_frame_shown wait for a successful upload, so they describe
// what the texture holds.
bool PictureUploader::UploadB(const std::shared_ptr<FrameData>& frame, std::int32_t index) {
  const bool complete = frame && frame->complete();
  g_shown_frame_b.store(complete ? index : -1);
  if (!complete) return false;
  if (index == b.last_index && frame->id.path == b.last_clip &&
      !PictureNeedsUpload(index, frame->placeholder, b.last_index, b.last_placeholder))
    return false;
  const bool up = Upload(b, 1, *frame, index);
  if (up) {
    b.tex_width = frame->width;
    b.tex_height = frame->height;
    if (b_frame_shown) b_frame_shown(frame->id.path);  // a version step on B ends here
    g_shown_frame_b_width.store(frame->width);
    g_shown_frame_b_height.store(frame->height);
  }
  return up;
}

GLuint NoPictureTexture() {
  static GLuint tex = 0;
  if (tex) return tex;
  // 3 x 3: a size that is not a power of two, as frame sizes are not.
  const unsigned char black[3 * 3 * 3] = {};
  glGenTextures_ext(1, &tex);
  glBindTexture_ext(GL_TEXTURE_2D, tex);
  // A row is 9 bytes. Under GL's default alignment of 4 rows would start 12 bytes apart, and the
  // read would run to byte 33 of a 27-byte array.
  glPixelStorei_ext(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D_ext(GL_TEXTURE_2D, 0, GL_RGB, 3, 3, 0, GL_RGB, GL_UNSIGNED_BYTE, black);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture_ext(GL_TEXTURE_2D, 0);
  return tex;
}

void DrawPictureItem(unsigned texture, ViewVec shown, bool flip_h, bool flip_v) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  const bool program = gdata.program != 0 || ViewerProgramPending();
  // The callback runs when the draw list is rendered, not here, and gets the address of gdata. It
  // has to be queued before the image to affect it.
  if (program) list->AddCallback(CustomGradingCallback, &gdata);
  const PictureUv uv = PictureUvFor(program, flip_h, flip_v);
  const GLuint tex = texture ? texture : NoPictureTexture();
  {
    // Both tracks' pictures take the filtering preference.
    const GLint filter = g_bilinear_filtering.load() ? GL_LINEAR : GL_NEAREST;
    for (const GLuint t : {tex, static_cast<GLuint>(gdata.texture_b)}) {
      if (!t) continue;
      glBindTexture_ext(GL_TEXTURE_2D, t);
      glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    glBindTexture_ext(GL_TEXTURE_2D, 0);
  }
  ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)), ImVec2(shown.x, shown.y),
               ImVec2(uv.u0, uv.v0), ImVec2(uv.u1, uv.v1));
  // Gives the widgets drawn after the picture the backend's own shader and state again.
  if (program) list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  const ImVec2 mn = ImGui::GetItemRectMin();
  const ImVec2 mx = ImGui::GetItemRectMax();
  // Read while the image is still the last item, and stored as a corner and a size: corners (100,
  // 50) and (740, 410) give 640 x 360.
  g_picture_rect = {mn.x, mn.y, mx.x - mn.x, mx.y - mn.y, true, ImGui::IsItemHovered()};
}
