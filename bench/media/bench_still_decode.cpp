// Still decode of a 2K EXR sequence through DecodeImage, beside oiiotool
// reading the same frames in the same run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "media/proxy_resample.h"
#include "media/still_decode.h"

int main() {
  constexpr int kFrames = 24;
  const std::string dir = std::string(VP_BINARY_DIR) + "/bench/fixtures/exr2k";
  std::filesystem::create_directories(dir);
  std::vector<std::string> files;
  for (int i = 1; i <= kFrames; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/shot.%04d.exr", i);
    const std::string p = dir + name;
    if (!std::filesystem::exists(p)) {
      const std::string cmd = "oiiotool --pattern noise:type=uniform:min=0:max=1:seed=" + std::to_string(i) +
                              " 2048x1080 4 -d half --compression zip -o '" + p + "' >/dev/null 2>&1";
      if (std::system(cmd.c_str()) != 0) {
        std::printf("still_decode: oiiotool could not make the fixtures\n");
        return 1;
      }
    }
    files.push_back(p);
  }
  std::vector<std::uint8_t> out;
  DecodeImage(files[0], out, -1, 1.0f, 16, true, false, &SpawnedRowBands);  // warm the caches
  auto run = [&](BandRunner runner) {
    const auto t0 = std::chrono::steady_clock::now();
    int ok = 0;
    for (const std::string& f : files) ok += DecodeImage(f, out, -1, 1.0f, 16, true, false, runner).ok;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return std::make_pair(ok, double(kFrames) / s);
  };
  const auto banded = run(&SpawnedRowBands);
  const auto single = run(nullptr);
  std::string cmd = "oiiotool";
  for (const std::string& f : files) cmd += " -i:now=1 '" + f + "'";
  cmd += " >/dev/null 2>&1";
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  const double ref = double(kFrames) / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("still_decode 2K EXR half zip, %d frames: DecodeImage banded %.1f fps (%d ok), single thread %.1f fps; "
              "oiiotool %.1f fps (rc %d); ratio banded/oiiotool %.2f\n",
              kFrames, banded.second, banded.first, single.second, ref, rc, banded.second / ref);
  return 0;
}
