// Drawings burnt into a 1920 x 1080 picture: 200 brush strokes of 200 points,
// 20 rectangles, 20 circles and 10 outlined texts, burnt in by a process of
// ours (reading the strokes' JSON, writing a PPM) beside ImageMagick's
// `convert` drawing the same primitives from an MVG file at the same size,
// both timed as whole processes in alternating pairs.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/paired_figures.h"
#include "export/flatten_annotations.h"

// Handed to posix_spawn in Run, so the timed programs inherit this process's environment.
extern char** environ;

namespace {

// Both sides use this size: the float canvas and PPM here, and the viewbox and coordinates in the
// MVG file.
constexpr int kW = 1920, kH = 1080;
const char kFont[] = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Our side: the strokes' JSON in, the burnt picture out as a binary PPM.
int BurnFile(const std::string& in, const std::string& out) {
  std::ifstream f(in);
  // With exceptions turned off, a missing or malformed file gives a discarded value, which fails
  // the array test below.
  const nlohmann::json doc = nlohmann::json::parse(f, nullptr, false);
  if (!doc.is_array()) return 1;
  std::vector<AnnotationStroke> strokes;
  // A stroke with the wrong shape throws during conversion. Catching it turns the problem into an
  // exit code that the timing process can see.
  try {
    for (const auto& s : doc) strokes.push_back(s.get<AnnotationStroke>());
  } catch (const nlohmann::json::exception&) {
    return 1;
  }
  std::vector<float> px(static_cast<std::size_t>(kW) * kH * 4);
  // Starts from opaque mid grey, the counterpart of the gray50 rectangle that opens the MVG scene.
  for (std::size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = 0.5f, px[i + 3] = 1.0f;
  BurnInCanvas canvas{kW, kH, px.data()};
  // Code 2 sets a failed burn-in apart from input and output errors, which return 1.
  if (!FlattenAnnotations(canvas, strokes, ExportFonts(), false, false)) return 2;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(kW) * kH * 3);
  // Steps four floats in and three bytes out, dropping alpha. Clamping comes first because a value
  // outside 0 to 1 would not fit a byte; 0.5 becomes 127.5 and rounds to 128.
  for (std::size_t i = 0, j = 0; i < px.size(); i += 4, j += 3)
    for (int k = 0; k < 3; ++k) rgb[j + k] = static_cast<unsigned char>(std::lround(std::clamp(px[i + k], 0.0f, 1.0f) * 255.0f));
  FILE* o = std::fopen(out.c_str(), "wb");
  if (!o) return 1;
  std::fprintf(o, "P6\n%d %d\n255\n", kW, kH);
  const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), o) == rgb.size();
  // fclose stands first so that the file is closed even after a short write, and an error while
  // flushing also counts as failure.
  return std::fclose(o) == 0 && ok ? 0 : 1;
}

std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// Expects components from 0 to 1, which keep each one to two hex digits. The fraction is cut off,
// so 0.5 becomes 7f, and alpha is not written.
std::string Colour(const float* c) {
  char b[32];
  std::snprintf(b, sizeof b, "#%02x%02x%02x", int(c[0] * 255), int(c[1] * 255), int(c[2] * 255));
  return b;
}

// The scene as strokes and as the same primitives in MVG: brush paths as
// the quadratic pieces through the samples' midpoints that the burn-in
// smooths them into, round caps and joins, rings and outlined text.
void MakeScene(const std::string& json_path, const std::string& mvg_path) {
  // The seed is fixed, and every colour and position comes from this one generator, so adding or
  // moving a draw changes the rest of the scene.
  std::mt19937 rng(20261229);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), step(-0.006f, 0.006f);
  std::vector<AnnotationStroke> strokes;
  auto colour = [&](AnnotationStroke& s) {
    s.color[0] = unit(rng);
    s.color[1] = unit(rng);
    s.color[2] = unit(rng);
    s.color[3] = 1.0f;
  };
  auto point = [](float x, float y) {
    StrokePoint p;
    p.x = x;
    p.y = y;
    return p;
  };
  for (int i = 0; i < 200; ++i) {
    AnnotationStroke s;
    colour(s);
    float x = 0.1f + 0.8f * unit(rng), y = 0.1f + 0.8f * unit(rng);
    for (int k = 0; k < 200; ++k) {
      s.points.push_back(point(x, y));
      // Each step moves at most 0.006 of the picture, about 11.5 pixels across and 6.5 down.
      // Clamping keeps the walk inside the picture.
      x = std::clamp(x + step(rng), 0.0f, 1.0f);
      y = std::clamp(y + step(rng), 0.0f, 1.0f);
    }
    strokes.push_back(s);
  }
  for (int i = 0; i < 40; ++i) {
    AnnotationStroke s;
    colour(s);
    s.type = 3;
    // Alternates 0 for a rectangle and 1 for a circle, giving 20 of each from 40 strokes.
    s.shape_type = i % 2;
    // The first corner is at most 0.75 and the box adds at most 0.2, so the second corner stays
    // within 0.95 and always lies right of and below the first.
    const float x = 0.05f + 0.7f * unit(rng), y = 0.05f + 0.7f * unit(rng);
    s.points = {point(x, y), point(x + 0.05f + 0.15f * unit(rng), y + 0.05f + 0.15f * unit(rng))};
    strokes.push_back(s);
  }
  for (int i = 0; i < 10; ++i) {
    AnnotationStroke s;
    colour(s);
    s.type = 1;
    s.text = "Review note " + std::to_string(i + 1);
    s.points = {point(0.05f + 0.7f * unit(rng), 0.05f + 0.85f * unit(rng))};
    strokes.push_back(s);
  }
  nlohmann::json doc = strokes;
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // child process opens it.
  std::ofstream(json_path) << doc.dump();

  const float L = 5.0f * 2.4f;  // size 5 at 1920 wide
  std::ostringstream m;
  m << "viewbox 0 0 " << kW << " " << kH << "\nfill gray50\nrectangle 0,0 " << kW << "," << kH << "\n";
  m << "stroke-linecap round\nstroke-linejoin round\n";
  for (const AnnotationStroke& s : strokes) {
    // Scales positions from 0 to 1 into pixels: (0.25, 0.5) becomes "480.00,540.00".
    auto P = [](const StrokePoint& p) { return Num(p.x * kW) + "," + Num(p.y * kH); };
    auto Mid = [](const StrokePoint& a, const StrokePoint& b) {
      return Num((a.x + b.x) * 0.5 * kW) + "," + Num((a.y + b.y) * 0.5 * kH);
    };
    // The brush strokes above never set a type, so they rely on the struct's default to arrive
    // here. The path reads points[1] and needs at least two points.
    if (s.type == 0) {
      m << "fill none\nstroke '" << Colour(s.color) << "'\nstroke-width " << Num(L) << "\npath 'M " << P(s.points[0])
        << " L " << Mid(s.points[0], s.points[1]);
      // Each inner sample is the control point of a curve ending halfway to the next sample, so
      // neighbouring pieces meet smoothly. 200 points give 198 curves, with a straight piece at
      // either end.
      for (std::size_t k = 1; k + 1 < s.points.size(); ++k) m << " Q " << P(s.points[k]) << " " << Mid(s.points[k], s.points[k + 1]);
      m << " L " << P(s.points.back()) << "'\n";
    } else if (s.type == 3) {
      const StrokePoint a = s.points[0], b = s.points[1];
      m << "fill none\nstroke '" << Colour(s.color) << "'\nstroke-width " << Num(L) << "\n";
      if (s.shape_type == 0) {
        m << "rectangle " << P(a) << " " << P(b) << "\n";
      } else {
        const double cx = (a.x + b.x) * 0.5 * kW, cy = (a.y + b.y) * 0.5 * kH;
        // Half the diagonal in pixels, so the circle passes through both corners: a box of 300 by
        // 400 gives a radius of 250.
        const double r = std::hypot((b.x - a.x) * kW, (b.y - a.y) * kH) * 0.5;
        // MVG describes a circle by its centre and one point on the rim, here the point straight
        // to the right.
        m << "circle " << Num(cx) << "," << Num(cy) << " " << Num(cx + r) << "," << Num(cy) << "\n";
      }
    } else {
      // 3 x 12 gives 36 pixels. MVG places text by its baseline, so the y below is moved down by
      // 0.8 x 36 = 28.8 to make the stroke's point the top of the text.
      const double size = 3.0 * L;
      m << "font '" << kFont << "'\nfont-size " << Num(size) << "\nstroke black\nstroke-width 4\nfill '"
        << Colour(s.color) << "'\ntext " << Num(s.points[0].x * kW) << "," << Num(s.points[0].y * kH + 0.8 * size)
        << " '" << s.text << "'\n";
    }
  }
  std::ofstream(mvg_path) << m.str();
}

// A `convert` that is ImageMagick's, from PATH; empty when none.
std::string FindConvert() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/convert";
    if (!std::filesystem::exists(candidate)) continue;
    // The quotes keep a directory with spaces in one piece, and error output is discarded so that
    // only the version line is read.
    FILE* p = popen(("'" + candidate + "' -version 2>/dev/null").c_str(), "r");
    if (!p) continue;
    char line[256] = {0};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    // The name alone proves nothing, so the first line of output must begin with ImageMagick's
    // version text. Otherwise the search goes on to the next directory.
    if (got && std::string(line).rfind("Version: ImageMagick", 0) == 0) return candidate;
  }
  return {};
}

// Runs one program to its end; its wall time, or -1 when it failed.
double Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers lead into the caller's strings, which must outlive the spawn. The array has to
  // end with a null pointer.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const double t0 = Now();
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the first argument must be a path to the program.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int st = 0;
  // Death by a signal and a nonzero exit code both count as failure, so a broken run never passes
  // for a fast one.
  if (waitpid(pid, &st, 0) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0) return -1;
  return Now() - t0;
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark starts itself again in this mode as the timed program. The test comes first so
  // that the child only burns and does not build the scene again.
  if (argc == 4 && std::string(argv[1]) == "--burn") return BurnFile(argv[2], argv[3]);
  const int pairs = [] {
    const char* v = std::getenv("VP_BENCH_PAIRS");
    // Text that is not a number reads as 0 and, like a negative count, falls back to 5 pairs.
    return v && std::atoi(v) > 0 ? std::atoi(v) : 5;
  }();
  const std::string dir = std::string(VP_BINARY_DIR) + "/bench/fixtures/burn_in";
  std::filesystem::create_directories(dir);
  const std::string json = dir + "/strokes.json", mvg = dir + "/scene.mvg";
  MakeScene(json, mvg);
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const std::string convert = FindConvert();
  if (convert.empty()) std::printf("ImageMagick's convert is not installed (scripts/setup-deps.sh installs it)\n");
  const std::vector<std::string> ours = {self, "--burn", json, dir + "/ours.ppm"};
  const std::vector<std::string> peer = {convert, "-depth", "8", "mvg:" + mvg, dir + "/convert.ppm"};
  benchpairs::Pairs burns;
  std::vector<double> time_ratios;
  // Without convert no pair runs, so the empty program name in the peer's arguments is never
  // started.
  for (int i = 0; i < pairs && !convert.empty(); ++i) {
    double a = 0, b = 0;
    // The order swaps from pair to pair, so drift in the machine's load falls on both sides.
    if (i % 2 == 0) {
      a = Run(ours);
      b = Run(peer);
    } else {
      b = Run(peer);
      a = Run(ours);
    }
    // A failed run comes back as -1. The whole pair is dropped, since its inverse would spoil the
    // medians.
    if (a <= 0 || b <= 0) {
      std::printf("pair %d failed (ours %.3f s, convert %.3f s)\n", i, a, b);
      continue;
    }
    // Rates go up when a side is faster, so 0.05 s is stored as 20 pictures per second. The
    // separate time ratio goes the other way: below 1 means ours took less time.
    burns.Add(1.0 / a, 1.0 / b);
    time_ratios.push_back(a / b);
  }
  const double t = benchpairs::Median(time_ratios);
  if (!time_ratios.empty())
    std::printf("burn-in time: ours %.3f s, convert %.3f s, time ratio ours/convert %.2f (goal <= 1.00: %s)\n",
                1.0 / benchpairs::Median(burns.ours), 1.0 / benchpairs::Median(burns.peer), t,
                t <= 1.0 ? "met" : "missed");
  benchpairs::PrintFigure("burn 200 brush strokes x 200 points, 20 rectangles, 20 circles, 10 texts into 1920x1080",
                          "pictures/s", burns, 1.0, "convert -draw");
  return 0;
}
