// Movies through the GPU YUV route beside the processor route, in one run:
// a 4K H.264 4:2:0 and a 4K 10-bit HEVC clip (made once with ffmpeg) are
// decoded as RGB and as planes, and the planes are converted on the card
// (compute converter) and on the processor (the scaler). Prints decoded
// frames per second, converted ("presented") frames per second and the
// process's CPU seconds of each part.
#include <GLFW/glfw3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "media/ffmpeg_decoder.h"
#include "media/gpu_yuv_planes.h"
#include "render/gpu_yuv_converter.h"

namespace fs = std::filesystem;

namespace {

// User and system time of the whole process, so decoder or converter threads count too. With
// several busy threads it grows faster than Now(): four threads working for one second add about
// four CPU seconds.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Returns the path of a 48-frame clip (two seconds at 24 fps), made on the first call and reused
// afterwards. A file found under the name is taken as it is, so new `args` need a new name. If
// ffmpeg fails the string is empty, and main skips that clip.
std::string Clip(const std::string& name, const std::string& args) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "bench_fixtures";
  fs::create_directories(dir);
  const fs::path out = dir / name;
  if (fs::exists(out)) return out.string();
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=3840x2160:r=24 -frames:v 48 " + args +
                          " '" + out.string() + "'";
  return std::system(cmd.c_str()) == 0 ? out.string() : std::string();
}

struct Figures {
  int frames = 0;
  double seconds = 0, cpu = 0;
};

void Print(const char* what, const Figures& f) {
  std::printf("  %-44s %6.1f fps  %6.2f s CPU for %d frames\n", what, f.seconds > 0 ? f.frames / f.seconds : 0.0,
              f.cpu, f.frames);
}

// Reads the clip to its end and times only the reading, since the clocks start after Open. A clip
// that doesn't open gives zero figures, which Print shows as 0.0 fps instead of dividing by zero.
Figures Decode(const std::string& clip, bool planes, std::vector<std::vector<uint8_t>>* keep) {
  Figures f;
  FFmpegDecoder dec;
  if (!dec.Open(clip, 0, 1.0f, false)) return f;
  dec.planes.armed = planes;
  dec.planes.nonce = planes ? gpu_yuv::NewNonce() : 0;
  std::vector<uint8_t> out;
  int w = 0, h = 0, n = 0;
  const double t0 = Now(), c0 = CpuSeconds();
  while (dec.ReadNextFrame(out, w, h, n)) {
    ++f.frames;
    // Copies at most eight payloads for the conversion parts. Only frames reported as planes
    // qualify, because main hands them to code that expects a planes header.
    if (keep && keep->size() < 8 && dec.planes.wrote_planes) keep->push_back(out);
  }
  f.seconds = Now() - t0;
  f.cpu = CpuSeconds() - c0;
  return f;
}

void* Proc(const char* name) { return reinterpret_cast<void*>(glfwGetProcAddress(name)); }

}  // namespace

int main() {
  if (!glfwInit()) {
    std::fprintf(stderr, "no display: run under Xvfb (scripts/with-display.sh)\n");
    return 1;
  }
  // The window stays hidden: it is there only to carry the GL context.
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(64, 64, "bench", nullptr, nullptr);
  if (!window) return 1;
  glfwMakeContextCurrent(window);
  gpu_yuv::GpuYuvConverter conv;
  conv.staging_allowed = true;
  bool gpu = conv.gl.Load(Proc);
  if (gpu) {
    conv.gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &conv.max_texture_size);
    // Stops at the first output format that fails to build. The self test runs only if all three
    // were built, and without a working converter the decode and processor parts still run.
    for (int i = 0; i < 3 && gpu; ++i) gpu = conv.Build(static_cast<gpu_yuv::OutFormat>(i));
    if (gpu) gpu = conv.SelfTest();
    conv.ready = gpu;
  }
  if (!gpu) std::printf("GPU YUV converter unavailable: %s\n", conv.last_error.c_str());

  const struct {
    const char* name;
    std::string clip;
  } clips[] = {{"4K H.264 4:2:0", Clip("uhd_h264.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p")},
               {"4K HEVC 10-bit 4:2:0", Clip("uhd_hevc10.mp4", "-c:v libx265 -preset ultrafast -x265-params log-level=error -pix_fmt yuv420p10le")}};
  for (const auto& c : clips) {
    if (c.clip.empty()) continue;
    std::printf("%s\n", c.name);
    Print("decode to RGB (processor route)", Decode(c.clip, false, nullptr));
    std::vector<std::vector<uint8_t>> payloads;
    Print("decode to planes (GPU YUV route)", Decode(c.clip, true, &payloads));
    // With no planes kept there is nothing to convert, so both conversion parts are left out for
    // this clip.
    if (payloads.empty()) continue;
    Figures cpu;
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    const double t0 = Now(), c0 = CpuSeconds();
    // Cycles through the kept payloads: with eight of them, 24 rounds convert each one three
    // times. A failed conversion adds its time but no frame.
    for (int i = 0; i < 24; ++i) {
      const auto& p = payloads[i % payloads.size()];
      if (gpu_yuv::CpuRgbFromPlanes(p.data(), p.size(), rgb, w, h, gpu_yuv::HalfTheHardwareThreads())) ++cpu.frames;
    }
    cpu.seconds = Now() - t0;
    cpu.cpu = CpuSeconds() - c0;
    Print("planes to RGB on the processor", cpu);
    if (gpu) {
      gpu_yuv::YuvPlanesHeader hd;
      // The first payload's header sizes the target for the whole loop, as the payloads all come
      // from one clip. Allocation is done before the clocks start.
      gpu_yuv::ReadPlanesHeader(payloads[0].data(), payloads[0].size(), hd);
      GLuint tex = 0;
      glGenTextures(1, &tex);
      conv.AllocateTarget(tex, int(hd.width), int(hd.height), gpu_yuv::OutFormatOf(hd));
      Figures g;
      const double t1 = Now(), c1 = CpuSeconds();
      for (int i = 0; i < 24; ++i) {
        const auto& p = payloads[i % payloads.size()];
        if (conv.ConvertInto(p.data(), p.size(), tex)) ++g.frames;
        // Waits for the card after each frame, so the time covers finished conversions and not
        // just queued commands.
        glFinish();
      }
      g.seconds = Now() - t1;
      g.cpu = CpuSeconds() - c1;
      Print("planes to RGB on the card (compute)", g);
      glDeleteTextures(1, &tex);
      conv.ReleaseIdle();
    }
  }
  // Must come before the window is destroyed, since GL objects can only be deleted while their
  // context is current.
  conv.Release();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
