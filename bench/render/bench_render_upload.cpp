// GL upload rate of movie frames (RGB8 at 1080p and UHD) and of UHD RGBA8 and
// half-float frames through the persistent pixel buffer, against the
// streamed buffer and client memory, in frames and gigabytes per second.
#include "render/gl_ext.h"
#include "render/persistent_pbo.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

struct Result {
  double fps = 0, gbps = 0;
};

// Times `count` uploads into one texture. The upload route follows from `pbo` and from whether
// buffer storage is available; a null `pbo` is the client memory case. The frames must share one
// size, because only the pixel pointer changes between uploads.
Result Run(PersistentPBO* pbo, const std::vector<std::vector<uint8_t>>& frames, int w, int h, uint32_t type,
           bool alpha, int count) {
  TrackTexture tex;
  PlainFrame f{frames[0].data(), frames[0].size(), w, h, type, alpha, 0, 1.0f};
  UploadFrameToTexture(pbo, f, tex);  // allocation outside the timing
  // Drains the warm-up upload so that none of its work falls into the timed part.
  glFinish();
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    f.pixels = frames[size_t(i) % frames.size()].data();
    UploadFrameToTexture(pbo, f, tex);
  }
  // Uploads may still be queued here; without this wait the clock would stop before the data had
  // arrived.
  glFinish();
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  glDeleteTextures_ext(1, &tex.texture);
  // Gigabytes are decimal. A UHD RGB8 frame has 3840 x 2160 x 3 = 24,883,200 bytes, so 40 frames
  // in 0.5 s give 80 fps and about 1.99 GB/s.
  return {count / s, double(frames[0].size()) * count / s / 1e9};
}

}  // namespace

int main() {
  // A missing display ends the run with status 0, so it counts as skipped and not as failed.
  if (!glfwInit()) {
    std::printf("bench_render_upload: no display (run under scripts/with-display.sh)\n");
    return 0;
  }
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* win = glfwCreateWindow(64, 64, "upload bench", nullptr, nullptr);
  if (!win) {
    std::printf("bench_render_upload: no GL context\n");
    return 0;
  }
  glfwMakeContextCurrent(win);
  LoadGLExtensions();
  std::printf("GL upload of frames on %s\n", reinterpret_cast<const char*>(glGetString_ptr(GL_RENDERER)));
  struct Kind {
    const char* name;
    int w, h;
    uint32_t type;
    size_t bpp;
    bool alpha;
  } kinds[] = {{"1080p RGB8", 1920, 1080, GL_UNSIGNED_BYTE, 3, false},
               {"UHD RGB8", 3840, 2160, GL_UNSIGNED_BYTE, 3, false},
               {"UHD RGBA8", 3840, 2160, GL_UNSIGNED_BYTE, 4, true},
               {"UHD RGBA16F", 3840, 2160, GL_HALF_FLOAT, 8, true}};
  for (const Kind& k : kinds) {
    const int w = k.w, h = k.h;
    std::vector<std::vector<uint8_t>> frames(3, std::vector<uint8_t>(size_t(w) * h * k.bpp));
    // The frame index shifts the byte pattern, so the three frames differ: byte 10 is 54 in frame
    // 0 and 56 in frame 2.
    for (size_t j = 0; j < frames.size(); ++j)
      for (size_t i = 0; i < frames[j].size(); ++i) frames[j][i] = static_cast<uint8_t>(i * 31 + j);
    PersistentPBO persistent;
    Result a = Run(&persistent, frames, w, h, k.type, k.alpha, 40);
    auto storage = glBufferStorage_ext;
    // Hiding the buffer storage entry point makes the next run take the streamed route. The
    // pointer has to be put back afterwards, or the persistent run of the next picture kind would
    // be streamed as well.
    glBufferStorage_ext = nullptr;
    PersistentPBO streamed;
    Result b = Run(&streamed, frames, w, h, k.type, k.alpha, 40);
    glBufferStorage_ext = storage;
    Result c = Run(nullptr, frames, w, h, k.type, k.alpha, 40);
    std::printf("  %-11s persistent buffer %6.1f fps %5.2f GB/s | streamed buffer %6.1f fps | client memory %6.1f fps"
                " | persistent/streamed %.2f\n",
                k.name, a.fps, a.gbps, b.fps, c.fps, a.fps / b.fps);
  }
  glfwDestroyWindow(win);
  glfwTerminate();
  return 0;
}
