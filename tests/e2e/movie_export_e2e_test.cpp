// `vestrelplayer --export` writing movies with no display: every ProRes and
// DNxHR profile and Motion JPEG, with their sound, read back by ffprobe and
// ffmpeg frame by frame; the hardware-only codecs refused with what was
// tried; the grade equal to the running player's screenshot; and an exported
// movie played in the player.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "headless_run.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// At 24 fps this is 1.25 s, with 29 as the last frame. Tests below write both numbers out, so they
// have to change along with it.
constexpr int kFrames = 30;
// The console line checked below spells this size out as 280x160.
constexpr int kWidth = 280, kHeight = 160;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / leaf).string();
}

const auto Q = &e2e::ShellQuote;

// Returns what the command prints to its standard output, or an empty string when it cannot be
// started. The exit status is dropped, so callers judge by the text.
std::string Run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The tone of source frame k: 400 Hz, 500 Hz, ... stepping every frame.
double ToneOfFrame(int k) { return 400.0 + 100.0 * (k % 16); }

// The frame-coded clip with a stereo tone that steps with every frame, in
// a MOV with 16-bit PCM; made once.
std::string ToneClip() {
  const std::string coded = e2e::FrameCodedClip("export_coded.mp4", kWidth, kHeight, "24", kFrames);
  if (coded.empty()) return {};
  const fs::path dir = fs::path(coded).parent_path();
  const e2e::FixtureLock lock(dir.string());
  const fs::path out = dir / "movie_export_tone.mov";
  std::error_code ec;
  // An empty file counts as not made and is made again.
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  // The process id keeps the temporary files of two runs apart, and `.mov` stays last because
  // ffmpeg picks the container by it.
  const fs::path tmp = dir / ("movie_export_tone.tmp" + std::to_string(getpid()) + ".mov");
  // The same formula as `ToneOfFrame`, written for ffmpeg: `floor(t*24)` is the frame at time t.
  // At 0.5 s that is frame 12, so 400 + 1200 = 1600 Hz. The comma is escaped because a bare one
  // would end the filter. Both formulas must change together.
  const std::string tone = "0.4*sin(2*PI*(400+100*mod(floor(t*24)\\,16))*t)";
  // The expression stands twice, parted by `|`, once for each channel. The pictures are copied and
  // not encoded again, so their frame codes stay as they were.
  const std::string cmd = "ffmpeg -nostdin -v error -y -i " + Q(coded) + " -f lavfi -i " +
                          Q("aevalsrc=" + tone + "|" + tone + ":s=48000:d=" + std::to_string(kFrames / 24.0)) +
                          " -map 0:v -map 1:a -c:v copy -c:a pcm_s16le -shortest " + Q(tmp.string());
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

using RunOutcome = e2e::HeadlessOutcome;

using e2e::Headless;

// `-count_packets` is what fills in `nb_read_packets`, which the tests compare with the number of
// frames. Output that is not JSON gives an empty object, in which `StreamOf` finds nothing.
json Probe(const std::string& path) {
  try {
    return json::parse(Run("ffprobe -v error -count_packets -show_streams -of json " + Q(path) + " 2>/dev/null"));
  } catch (...) {
    return json::object();
  }
}

// The first stream of this type, or a null json when there is none; the tests for silent movies
// rely on that null.
json StreamOf(const json& probe, const std::string& type) {
  if (probe.contains("streams"))
    for (const json& s : probe["streams"])
      if (s.value("codec_type", "") == type) return s;
  return json();
}

// The frame code of every picture as ffmpeg decodes the movie.
std::vector<int> FrameCodes(const std::string& path) {
  const std::string raw = path + ".rgb";
  // The exit status is not looked at: a decode that stops early yields fewer codes, which callers
  // notice by comparing the count.
  std::system(("ffmpeg -nostdin -v error -y -i " + Q(path) + " -f rawvideo -pix_fmt rgb24 " + Q(raw)).c_str());
  const std::string bytes = e2e::Slurp(raw);
  std::vector<int> codes;
  // Three bytes a pixel with no padding: 280 x 160 x 3 = 134400 bytes a picture.
  const size_t size = static_cast<size_t>(kWidth) * kHeight * 3;
  // A piece at the end that is shorter than a whole picture is left out.
  for (size_t at = 0; at + size <= bytes.size(); at += size) {
    const std::vector<unsigned char> rgb(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                         bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    // The code is read along the middle row, 80 of 160.
    codes.push_back(e2e::FrameCodeOnRow(rgb, kWidth, kHeight, kHeight / 2));
  }
  return codes;
}

// Whatever the movie's codec, the sound comes as interleaved stereo floats at 48000 Hz. Half the
// vector's size is therefore its length in sample frames.
std::vector<float> Sound(const std::string& path) {
  const std::string raw = path + ".f32";
  std::system(("ffmpeg -nostdin -v error -y -i " + Q(path) + " -map 0:a:0 -ac 2 -ar 48000 -f f32le " + Q(raw)).c_str());
  const std::string bytes = e2e::Slurp(raw);
  std::vector<float> s(bytes.size() / sizeof(float));
  // With no sound the vector's `data()` may be null, which `memcpy` must not be given.
  if (!s.empty()) std::memcpy(s.data(), bytes.data(), s.size() * sizeof(float));
  return s;
}

// The Goertzel algorithm: a two-term recurrence that gives the power at one frequency without a
// full transform. Both channels are added together first. `count` is in sample frames, so `stereo`
// must hold twice as many floats. The result has no fixed scale and serves only for comparing
// frequencies over the same window.
double TonePower(const float* stereo, size_t count, double freq) {
  const double w = 2.0 * M_PI * freq / 48000.0;
  const double c = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < count; ++i) {
    const double s0 = double(stereo[2 * i]) + double(stereo[2 * i + 1]) + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The source frame whose tone the 2000 sample frames of picture `i` carry
// (their middle 1200), or -1 when none stands out.
int FrameOfTone(const std::vector<float>& s, int i, int first) {
  // At 48000 Hz and 24 fps a picture lasts 2000 sample frames. Leaving out 400 at each end keeps
  // the neighbours' tones out of the window: for picture 1 it runs from 2400 up to 3600.
  const size_t at = static_cast<size_t>(i) * 2000 + 400;
  // Sound that ends before this window is an answer of -1 and not a read past the end. The factor
  // 2 turns sample frames into floats.
  if ((at + 1200) * 2 > s.size()) return -1;
  int best = -1;
  // The strongest power and the runner-up, kept so that the winner can be measured against the
  // second.
  double p1 = 0, p2 = 0;
  // The tones repeat after 16 frames, so `best` is only the frame number modulo 16: frames 2 and
  // 18 both sound at 600 Hz.
  for (int k = 0; k < 16; ++k) {
    const double p = TonePower(s.data() + at * 2, 1200, ToneOfFrame(k));
    if (p > p1) {
      p2 = p1;
      p1 = p;
      best = k;
    } else if (p > p2) {
      p2 = p;
    }
  }
  // The winner must have at least four times the power of the second, or the window counts as
  // holding no clear tone. Silence passes this line, as 0 is not less than 0, but leaves `best` at
  // -1, which matches no frame below.
  if (p1 < 4 * p2) return -1;
  // Back to the source frame near the one expected.
  for (int k = first + i - 8; k <= first + i + 8; ++k)
    if (k >= 0 && k % 16 == best) return k;
  // No frame within 8 of the expected one has this tone. For picture 15 of a range starting at 3
  // the search covers 10 to 26, so tone 2 can only mean frame 18.
  return -1;
}

// A BT.709-tagged movie (lossless H.264, 4:2:0) whose frame k has luma
// 20 + 7k on its upper half, a band of 250 and one of 5 below (codes that
// RGB cannot hold) and flat chroma; made once.
std::string TaggedCodesClip() {
  const fs::path dir = fs::path(Root("fixtures"));
  fs::create_directories(dir);
  const e2e::FixtureLock lock(dir.string());
  const fs::path out = dir / "tagged_709_codes.mov";
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  const fs::path raw = dir / ("tagged_709_codes" + std::to_string(getpid()) + ".yuv");
  {
    // The inner block closes the stream, and so writes out its buffer, before ffmpeg reads the
    // file.
    std::ofstream f(raw, std::ios::binary);
    const int w = 320, h = 180;
    for (int k = 0; k < 10; ++k) {
      // Rows 0 to 89 carry the frame's own luma, from 20 in frame 0 to 83 in frame 9, rows 90 to
      // 129 carry 250 and the rest 5. `LumaAt` is later asked for one point inside each band.
      std::string y(static_cast<size_t>(w) * h, '\0');
      for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
          y[static_cast<size_t>(row) * w + x] = static_cast<char>(row < 90 ? 20 + 7 * k : row < 130 ? 250 : 5);
      // In 4:2:0 the two chroma planes have a quarter of the pixels each, so together they take
      // half the size of the luma plane: 28800 bytes here.
      f << y << std::string(static_cast<size_t>(w) * h / 2, static_cast<char>(140));
    }
  }
  const fs::path tmp = dir / ("tagged_709_codes.tmp" + std::to_string(getpid()) + ".mov");
  // `-qp 0` makes x264 lossless, so the movie holds exactly the codes written above. The colour
  // options tag the stream as limited-range BT.709.
  const std::string cmd = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s 320x180 -r 24 -i " +
                          Q(raw.string()) +
                          " -c:v libx264 -qp 0 -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 "
                          "-color_trc bt709 -color_range tv " +
                          Q(tmp.string());
  const bool made = std::system(cmd.c_str()) == 0;
  // The raw pictures go whether or not ffmpeg succeeded, hence before `made` is looked at.
  fs::remove(raw, ec);
  if (!made) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

// The luma of pixel (x, y) of every picture of `path`, decoded to 8 or 10 bits.
std::vector<int> LumaAt(const std::string& path, int w, int h, int x, int y, bool ten) {
  const std::string raw = path + ".yuv";
  // The sample format asked for is the one the codec under test decodes to, 10 bits for
  // `prores_hq` and 8 for `dnxhr_sq`, so that no conversion changes the codes on the way.
  std::system(("ffmpeg -nostdin -v error -y -i " + Q(path) + " -f rawvideo -pix_fmt " +
               (ten ? "yuv422p10le" : "yuv422p") + " " + Q(raw))
                  .c_str());
  const std::string bytes = e2e::Slurp(raw);
  const size_t sample = ten ? 2 : 1;
  // In 4:2:2 the two chroma planes together are as large as the luma plane, so a picture takes 2 x
  // w x h samples: 115200 at 320x180, each of two bytes when `ten` is set.
  const size_t frame = static_cast<size_t>(w) * h * 2 * sample;
  std::vector<int> out;
  for (size_t at = 0; at + frame <= bytes.size(); at += frame) {
    // The luma plane comes first in each picture, so the pixel's place needs no offset for chroma.
    const size_t i = at + (static_cast<size_t>(y) * w + x) * sample;
    // Ten-bit samples are stored low byte first. The casts matter because `char` may be signed:
    // the code 250 would otherwise read as -6.
    out.push_back(ten ? (static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8))
                      : static_cast<unsigned char>(bytes[i]));
  }
  return out;
}

}  // namespace

// A BT.709 movie exported with nothing changing its picture keeps its own
// codes in ProRes and DNxHR, those RGB cannot hold (above 235, below 16)
// included, frame by frame.
TEST(MovieExportE2E, UngradedBt709MovieKeepsItsCodes) {
  const std::string clip = TaggedCodesClip();
  ASSERT_FALSE(clip.empty());
  const std::string root = e2e::FreshDir(Root("movie_export_codes"));
  for (const char* codec : {"dnxhr_sq", "prores_hq"}) {
    const bool ten = std::string(codec) == "prores_hq";
    const std::string path = root + "/" + codec + ".mov";
    // `--in` and `--out` both belong to the range, so 2 to 8 gives seven pictures.
    const RunOutcome run = Headless(root, {"--export", "--source", clip, "--output", path, "--format", "mov",
                                           "--codec", codec, "--audio", "none", "--in", "2", "--out", "8"});
    ASSERT_EQ(run.code, 0) << run.output;
    // An 8-bit code is four times as large in 10 bits, 250 becoming 1000, so a slack of 4 there is
    // the same one code as a slack of 1 in 8 bits.
    const int scale = ten ? 4 : 1, slack = ten ? 4 : 1;
    // Rows 45, 110 and 160 lie well inside the three bands, away from the edges where a lossy
    // codec blurs one into the next.
    const std::vector<int> top = LumaAt(path, 320, 180, 160, 45, ten);
    const std::vector<int> white = LumaAt(path, 320, 180, 160, 110, ten);
    const std::vector<int> black = LumaAt(path, 320, 180, 160, 160, ten);
    // The counts are fatal because the loop below indexes all three lists up to 6.
    ASSERT_EQ(top.size(), 7u) << codec;
    ASSERT_EQ(white.size(), 7u) << codec;
    ASSERT_EQ(black.size(), 7u) << codec;
    for (int i = 0; i < 7; ++i) {
      // Picture i is source frame 2 + i: the first must have luma 20 + 14 = 34, which is 136 in 10
      // bits.
      EXPECT_NEAR(top[static_cast<size_t>(i)], (20 + 7 * (2 + i)) * scale, slack) << codec << " picture " << i;
      EXPECT_NEAR(white[static_cast<size_t>(i)], 250 * scale, slack) << codec << " picture " << i;
      EXPECT_NEAR(black[static_cast<size_t>(i)], 5 * scale, slack) << codec << " picture " << i;
    }
  }
}

// Each profile's codec, profile, pixel format, range, tags, sound and every
// frame's code, and the console naming the encoder with its options.
TEST(MovieExportE2E, EachProresAndDnxhrProfileAndMjpegWithSound) {
  const std::string clip = ToneClip();
  ASSERT_FALSE(clip.empty());
  const std::string root = e2e::FreshDir(Root("movie_export_codecs"));
  // Both ends count: 20 - 3 + 1 = 18 pictures.
  const int in = 3, out = 20, n = out - in + 1;
  // The first three fields go to the command line. The next four are what ffprobe must report, and
  // `options` is what the console must print for the encoder.
  const struct {
    const char* codec;
    const char* format;
    const char* audio;
    const char* codec_name;
    const char* profile;
    const char* pix_fmt;  // as FFmpeg's decoder reports it
    const char* range;
    const char* options;
  } rows[] = {
      {"prores_proxy", "mov", "pcm", "prores", "Proxy", "yuv422p10le", "tv", "profile=proxy vendor=apl0"},
      {"prores_lt", "mov", "pcm", "prores", "LT", "yuv422p10le", "tv", "profile=lt vendor=apl0"},
      {"prores_422", "mov", "pcm", "prores", "Standard", "yuv422p10le", "tv", "profile=standard vendor=apl0"},
      {"prores_hq", "mov", "pcm", "prores", "HQ", "yuv422p10le", "tv", "profile=hq vendor=apl0"},
      {"prores_4444", "mov", "aac", "prores", "4444", "yuv444p12le", "tv", "profile=4444 vendor=apl0"},
      {"dnxhr_lb", "mov", "pcm", "dnxhd", "DNXHR LB", "yuv422p", "tv", "profile=dnxhr_lb"},
      {"dnxhr_sq", "mov", "pcm", "dnxhd", "DNXHR SQ", "yuv422p", "tv", "profile=dnxhr_sq"},
      {"dnxhr_hq", "mov", "pcm", "dnxhd", "DNXHR HQ", "yuv422p", "tv", "profile=dnxhr_hq"},
      {"dnxhr_hqx", "mov", "pcm", "dnxhd", "DNXHR HQX", "yuv422p10le", "tv", "profile=dnxhr_hqx"},
      {"dnxhr_444", "mov", "pcm", "dnxhd", "DNXHR 444", "yuv444p10le", "tv", "profile=dnxhr_444"},
      {"mjpeg", "mov", "pcm", "mjpeg", "Baseline", "yuvj422p", "pc", "qscale=4"},
      {"mjpeg", "mp4", "aac", "mjpeg", "Baseline", "yuvj422p", "pc", "qscale=4"},
  };
  for (const auto& r : rows) {
    // Motion JPEG is in the table twice, so the extension is needed to keep the two files apart.
    const std::string path = root + "/" + r.codec + "." + r.format;
    const RunOutcome run = Headless(root, {"--export", "--source", clip, "--output", path, "--format", r.format,
                                           "--codec", r.codec, "--audio", r.audio, "--color", "custom", "--in",
                                           std::to_string(in), "--out", std::to_string(out)});
    ASSERT_EQ(run.code, 0) << run.output;
    // The encoder's name is not always the codec's: ProRes is written by `prores_ks` though
    // ffprobe reports `prores`.
    EXPECT_NE(run.output.find(std::string(": encoder ") + (std::string(r.codec_name) == "prores" ? "prores_ks"
                                                            : std::string(r.codec_name) == "dnxhd" ? "dnxhd"
                                                                                                   : "mjpeg") +
                              ", options " + r.options),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("wrote " + std::to_string(n) + " frame(s), 280x160, read at 1: " + path),
              std::string::npos)
        << run.output;
    const json probe = Probe(path);
    const json v = StreamOf(probe, "video");
    ASSERT_TRUE(v.is_object()) << path << probe.dump();
    EXPECT_EQ(v.value("codec_name", ""), r.codec_name) << path;
    EXPECT_EQ(v.value("profile", ""), r.profile) << path;
    EXPECT_EQ(v.value("pix_fmt", ""), r.pix_fmt) << path;
    EXPECT_EQ(v.value("color_range", ""), r.range) << path;
    EXPECT_EQ(v.value("color_primaries", ""), "bt709") << path;
    EXPECT_EQ(v.value("color_transfer", ""), "bt709") << path;
    // JPEG pictures use the BT.601 matrix, which ffprobe calls `bt470bg`, while the primaries and
    // the transfer stay BT.709.
    EXPECT_EQ(v.value("color_space", ""), std::string(r.codec) == "mjpeg" ? "bt470bg" : "bt709") << path;
    // ffprobe writes this count and the sample rate as strings but the channel count as a number,
    // hence the different defaults. A video packet holds one picture here.
    EXPECT_EQ(v.value("nb_read_packets", ""), std::to_string(n)) << path;
    const json a = StreamOf(probe, "audio");
    ASSERT_TRUE(a.is_object()) << path;
    EXPECT_EQ(a.value("sample_rate", ""), "48000") << path;
    EXPECT_EQ(a.value("channels", 0), 2) << path;
    // The slice of the range: frames 3 to 20 at 24 fps.
    const long long want = static_cast<long long>(n) * 2000;
    const std::vector<float> sound = Sound(path);
    // PCM can be cut at any sample, so its length must be exact: 18 x 2000 = 36000 sample frames.
    if (std::string(r.audio) == "pcm") {
      EXPECT_EQ(a.value("codec_name", ""), "pcm_s24le") << path;
      EXPECT_EQ(a.value("duration_ts", 0LL), want) << path;
      EXPECT_EQ(static_cast<long long>(sound.size() / 2), want) << path;
    } else {
      EXPECT_EQ(a.value("codec_name", ""), "aac") << path;
      // AAC comes in blocks of 1024 samples, so the length may be off by up to two blocks.
      EXPECT_NEAR(static_cast<double>(sound.size() / 2), static_cast<double>(want), 2048.0) << path;
    }
    // Each picture carries its source frame's code and its sound.
    const std::vector<int> codes = FrameCodes(path);
    // Fatal, because the loop below reads `codes` up to n - 1.
    ASSERT_EQ(codes.size(), static_cast<size_t>(n)) << path;
    for (int i = 0; i < n; ++i) {
      // Picture 0 must carry code 3 and picture 17 code 20, so a dropped, doubled or shifted
      // picture shows up at its own place.
      EXPECT_EQ(codes[static_cast<size_t>(i)], in + i) << path << " picture " << i;
      // AAC's priming is trimmed by the decoder, so its windows line up too.
      EXPECT_EQ(FrameOfTone(sound, i, in), in + i) << path << " sound of picture " << i;
    }
  }
}

// The hardware-only codecs end in the no-encoder text with its tried list;
// bad words, drifting sound and unwritable places are refused with their
// reasons; a source without sound makes a silent movie.
TEST(MovieExportE2E, RefusalsFailuresAndSilentSources) {
  const std::string clip = ToneClip();
  const std::string silent = e2e::FrameCodedClip("export_coded.mp4", kWidth, kHeight, "24", kFrames);
  ASSERT_FALSE(clip.empty());
  const std::string root = e2e::FreshDir(Root("movie_export_refusals"));
  // Checked only where the machine has no graphics device node, since with one an encoder might
  // open and the export would not be refused.
  if (!fs::exists("/dev/dri")) {
    for (const char* codec : {"h264", "h265"}) {
      const std::string p = std::string(codec) == "h264" ? "h264_" : "hevc_";
      const std::string name = std::string(codec) == "h264" ? "H.264" : "HEVC (H.265)";
      const RunOutcome r = Headless(root, {"--export", "--source", clip, "--output", root + "/hw/a.mp4", "--format",
                                           "mp4", "--codec", codec, "--audio", "aac"});
      EXPECT_EQ(r.code, 1) << r.output;
      EXPECT_NE(r.output.find("failed: No " + name + " encoder available: Vestrel Review encodes " + name +
                              " with the GPU or the system, NVIDIA NVENC, VA-API or Intel Quick Sync"),
                std::string::npos)
          << r.output;
      const size_t tried = r.output.find("Export ProRes or DNxHR in MOV instead. Tried: " + p + "nvenc: cannot open (");
      EXPECT_NE(tried, std::string::npos) << r.output;
      // The search starts at the NVENC entry, so the other two must come after it in the list. If
      // that entry is missing, `tried` is `npos` and these checks fail too.
      EXPECT_NE(r.output.find("; " + p + "vaapi: no VA-API device (", tried), std::string::npos) << r.output;
      EXPECT_NE(r.output.find("; " + p + "qsv: cannot open (", tried), std::string::npos) << r.output;
      // A refused export must not leave even the output's folder behind.
      EXPECT_FALSE(fs::exists(root + "/hw")) << r.output;
    }
  }
  // Words the reader does not know stop the command line.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--codec", "x264"}, std::vector<std::string>{"--audio", "mp3"}}) {
    // Everything but the added pair is valid, so the refusal can come only from the word under
    // test.
    std::vector<std::string> args = {"--export", "--source", clip, "--output", root + "/w/a.mov", "--format", "mov"};
    args.insert(args.end(), bad.begin(), bad.end());
    const RunOutcome r = Headless(root, args);
    // A command line that cannot be read ends with 2, while an export that was understood but
    // failed ends with 1.
    EXPECT_EQ(r.code, 2) << r.output;
    EXPECT_NE(r.output.find(bad[0] + ": "), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(root + "/w"));
  }
  // A retimed picture would leave the sound behind.
  RunOutcome r = Headless(root, {"--export", "--source", clip, "--output", root + "/d/a.mov", "--format", "mov",
                                 "--fps", "30"});
  // No `--audio` was given, so this also shows that sound is part of a movie export unless it is
  // turned off.
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_NE(r.output.find("failed: the sound would drift: set audio to none, or fps to 0"), std::string::npos)
      << r.output;
  // Has to be checked before the next run, which succeeds and creates this very folder.
  EXPECT_FALSE(fs::exists(root + "/d"));
  // The same change of rate without sound has nothing to drift against and goes through.
  r = Headless(root, {"--export", "--source", clip, "--output", root + "/d/a.mov", "--format", "mov", "--fps", "30",
                      "--audio", "none", "--codec", "mjpeg"});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(StreamOf(Probe(root + "/d/a.mov"), "video").value("avg_frame_rate", ""), "30/1");
  // A full disk and a file in the folder's place.
  r = Headless(root, {"--export", "--source", clip, "--output", "/dev/full", "--format", "mov"});
  // On Linux each write to `/dev/full` fails with "no space left", which stands in for a full disk
  // without filling one.
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_NE(r.output.find("failed: cannot write the header: No space left on device"), std::string::npos)
      << r.output;
  // The unnamed stream closes at the end of the statement, so a plain file is in place before the
  // export tries to use `taken` as a folder.
  std::ofstream(root + "/taken") << "x";
  r = Headless(root, {"--export", "--source", clip, "--output", root + "/taken/a.mov", "--format", "mov"});
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_NE(r.output.find("failed: cannot create " + root + "/taken/a.mov: Not a directory"), std::string::npos)
      << r.output;
  // No sound in the source: a silent movie, and the user told so.
  r = Headless(root, {"--export", "--source", silent, "--output", root + "/s.mov", "--format", "mov", "--codec",
                      "dnxhr_lb"});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("no audio track in the source: the movie is silent"), std::string::npos) << r.output;
  const json probe = Probe(root + "/s.mov");
  EXPECT_TRUE(StreamOf(probe, "video").is_object());
  EXPECT_TRUE(StreamOf(probe, "audio").is_null()) << probe.dump();
  // The missing sound must not shorten the movie: all 30 pictures are there.
  EXPECT_EQ(FrameCodes(root + "/s.mov").size(), static_cast<size_t>(kFrames));
  // Sound that cannot be decoded (every byte of its packets spoilt): a
  // silent movie too, and said so.
  const std::string spoilt = root + "/spoilt.mov";
  // The noise filter works on the audio packets alone and the video is copied, so the pictures
  // stay readable. The 1.25 s of tone match the 30 frames at 24 fps.
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -i " + Q(silent) +
                         " -f lavfi -i sine=frequency=500:sample_rate=48000:duration=1.25 -map 0:v -map 1:a -c:v copy"
                         " -c:a aac -bsf:a noise=amount=1 " + Q(spoilt))
                            .c_str()),
            0);
  r = Headless(root, {"--export", "--source", spoilt, "--output", root + "/q.mov", "--format", "mov"});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("the audio track could not be decoded: the movie is silent"), std::string::npos)
      << r.output;
  const json spoilt_probe = Probe(root + "/q.mov");
  EXPECT_TRUE(StreamOf(spoilt_probe, "audio").is_null()) << spoilt_probe.dump();
  const std::vector<int> codes = FrameCodes(root + "/q.mov");
  ASSERT_EQ(codes.size(), static_cast<size_t>(kFrames));
  // The last picture still carries code 29, so the spoilt sound neither cut nor shifted the
  // pictures.
  EXPECT_EQ(codes.back(), kFrames - 1);
}

// The exported movie plays in the running player: each seek shows its
// frame's code and the "audio" block reports its sound.
TEST(MovieExportE2E, ExportedMoviePlaysInThePlayer) {
  const std::string clip = ToneClip();
  ASSERT_FALSE(clip.empty());
  const std::string root = e2e::FreshDir(Root("movie_export_play"));
  const std::string movie = root + "/review.mov";
  // Source frames 6 to 25 make a movie of 20 frames, numbered 0 to 19 in the player.
  const RunOutcome r = Headless(root, {"--export", "--source", clip, "--output", movie, "--format", "mov", "--in",
                                       "6", "--out", "25"});
  ASSERT_EQ(r.code, 0) << r.output;
  e2e::Player p(root + "/player", {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const json opened = p.Request({{"cmd", "open"}, {"path", movie}});
  ASSERT_EQ(opened.value("status", ""), "ok") << opened.dump();
  // The sound gets ready apart from the picture, so the wait asks for both the movie's last frame
  // and the finished sound.
  const json s = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& st) {
        return st["playback"].value("out_point", -1) == 19 && st["audio"].value("full_audio_ready", false);
      },
      30);
  ASSERT_EQ(s["playback"].value("out_point", -1), 19) << s.dump();
  ASSERT_TRUE(s["audio"].value("full_audio_ready", false)) << s["audio"].dump();
  // 20 frames at 24 fps last 0.833 s.
  EXPECT_NEAR(s["audio"].value("full_audio_seconds", 0.0), 20 / 24.0, 0.01) << s["audio"].dump();
  EXPECT_NEAR(s["audio"].value("media_fps", 0.0), 24.0, 1e-6);
  // The order jumps forward to the last frame and then back, so plain forward reading is not
  // enough. Frame k of the export is source frame 6 + k: frame 19 must show code 25.
  for (int k : {0, 7, 19, 3}) {
    ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", k}})["status"], "ok");
    EXPECT_TRUE(e2e::ShowsFrameCode(p, 6 + k, 30)) << "frame " << k;
  }
}

// A custom grade exported as 16-bit TIFF equals, within one 8-bit code, the
// running player's screenshot of the same frame under the same grade.
TEST(MovieExportE2E, CustomGradeEqualsThePlayersScreenshot) {
  const std::string clip = ToneClip();
  ASSERT_FALSE(clip.empty());
  const std::string root = e2e::FreshDir(Root("movie_export_grade"));
  // Each inner pair starts with a number, so the json library builds a list of points; pairs that
  // start with a string, as in the settings below, become an object. The same `curve` goes to the
  // export and to the player.
  const json curve = {{0, 0}, {0.4, 0.55}, {1, 1}};
  // The stream is a temporary that closes at the end of the statement, so the settings are on disk
  // before the export reads them.
  std::ofstream(root + "/graded.json") << json{{"color", "custom"},
                                              {"cc", {{"exposure", 1.0}, {"curve_master", curve}}},
                                              {"format", "tiff"},
                                              {"bit_depth", 16}}
                                              .dump();
  // The settings file gives grade and format, the options after it the source, the place and the
  // range. With 9 as both ends, one picture is written.
  const RunOutcome r = Headless(root, {"--export", root + "/graded.json", "--source", clip, "--output",
                                       root + "/tiff/", "--in", "9", "--out", "9"});
  ASSERT_EQ(r.code, 0) << r.output;
  // The file is named after the source, and its number starts at 1001 whatever the range: source
  // frame 9 is picture 1001 here.
  const std::string tiff = root + "/tiff/movie_export_tone.1001.tiff";
  ASSERT_TRUE(fs::exists(tiff)) << r.output;

  e2e::Player p(root + "/player", {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  // The movie's 30 frames must be known, with 29 as the last, before the grade is set and frame 9
  // is asked for.
  p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["playback"].value("out_point", -1) == 29; }, 20);
  ASSERT_EQ(p.Request({{"cmd", "set-exposure"}, {"value", 1.0}}).value("status", ""), "ok");
  ASSERT_EQ(p.Request({{"cmd", "set-curve"}, {"channel", "master"}, {"points", curve}}).value("status", ""), "ok");
  const std::string shot = root + "/shot.png";
  const json reply = p.Request({{"cmd", "screenshot"}, {"output", shot}, {"frame", 9}});
  ASSERT_EQ(reply.value("status", ""), "ok") << reply.dump();

  // Reads four channels as floats. The library scales integer samples to 0 to 1, so the 16-bit
  // TIFF and the screenshot can be compared although their depths may differ.
  auto read = [](const std::string& path, std::vector<float>& px, int& w, int& h) {
    auto in = OIIO::ImageInput::open(path);
    if (!in) return false;
    w = in->spec().width;
    h = in->spec().height;
    px.resize(static_cast<size_t>(w) * h * 4);
    return in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, px.data());
  };
  std::vector<float> a, b;
  int aw = 0, ah = 0, bw = 0, bh = 0;
  ASSERT_TRUE(read(tiff, a, aw, ah));
  ASSERT_TRUE(read(shot, b, bw, bh));
  ASSERT_EQ(aw, bw);
  ASSERT_EQ(ah, bh);
  // The largest difference over the whole picture, in 8-bit codes, so a single pixel that is off
  // by more than one fails the test.
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Every fourth value is alpha, which the comparison leaves out.
    if (i % 4 == 3) continue;
    worst = std::max(worst, std::abs(static_cast<int>(a[i] * 255.0f) - static_cast<int>(std::lround(b[i] * 255.0f))));
  }
  EXPECT_LE(worst, 1);
  // The grade shows: the blue ground is brighter than the source's.
  std::vector<float> plain;
  // The same frame without the settings file. The comparison above would also hold if export and
  // player both ignored the grade, and this picture rules that out.
  const RunOutcome pr = Headless(root, {"--export", "--source", clip, "--output", root + "/plain/", "--format",
                                        "tiff", "--bit_depth", "16", "--in", "9", "--out", "9"});
  ASSERT_EQ(pr.code, 0) << pr.output;
  int pw = 0, ph = 0;
  ASSERT_TRUE(read(root + "/plain/movie_export_tone.1001.tiff", plain, pw, ph));
  // Index 2 is the blue of the top left pixel. The step of 0.1 is about 25 codes in 8 bits, far
  // above the one code allowed between the two graded pictures.
  EXPECT_GT(a[2], plain[2] + 0.1f);
}
