/*
 * Sends synthetic pictures and tones through MovieWriter and has the ffprobe and ffmpeg
 * command-line tools, which must be on the PATH, read the movies back. Control runs from Open
 * through WritePicture or WritePackedPicture and QueueAudio to Close; a movie has to be finished,
 * by Close or by the writer's destruction, before a tool reads it. Streams, packets, decoded
 * pixels and samples are then compared with what was sent, and failed calls are judged by their
 * error text. RowToYuvCodes is tested directly, without a movie. Tests that write movies share no
 * state, since each works in a scratch folder of its own.
 */
#include "export/movie_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using exportdetail::FloatFrame;
using exportdetail::MovieWriter;
using nlohmann::json;

// The folder is emptied first, so a movie left by an earlier run cannot satisfy a check or break
// one that expects no file. Each test needs its own leaf, because a second call with the same one
// deletes what the first user wrote. The filesystem calls throw on failure, which ends the test.
fs::path Scratch(const std::string& leaf) {
  const fs::path d = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "movie_writer" / leaf;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Single quotes keep the shell from expanding anything in a path. A quote inside the text closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Q(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Collects standard output only. A command that cannot be started or that fails is not reported:
// the exit status is dropped, so callers have to judge by the text, which may be empty.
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

// Counting packets makes ffprobe read the whole file and fill nb_read_packets, which the codec
// test compares with the pictures sent. Output that is not JSON becomes an empty object, so
// StreamOf then finds nothing and the caller's null check fails the test instead of an exception.
json Probe(const std::string& path) {
  const std::string out = Run("ffprobe -v error -count_packets -show_streams -of json " + Q(path) + " 2>/dev/null");
  try {
    return json::parse(out);
  } catch (...) {
    return json::object();
  }
}

// Gives the first stream of the type, or null. The pointer leads into the probe passed in, so
// callers keep that probe in a named variable for as long as they use the stream.
const json* StreamOf(const json& probe, const std::string& type) {
  if (!probe.contains("streams")) return nullptr;
  for (const json& s : probe["streams"])
    if (s.value("codec_type", "") == type) return &s;
  return nullptr;
}

// Picture k: red k/15, green 0.5, blue 1 - k/15, so every frame differs.
FloatFrame Flat(int w, int h, int k) {
  FloatFrame f;
  f.width = w;
  f.height = h;
  // Four floats a pixel, interleaved as RGBA with alpha at 1. Values of k from 0 to 15 keep red
  // and blue within 0..1; k = 3 gives red 0.2 and blue 0.8.
  f.pixels.resize(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    f.pixels[i * 4 + 0] = k / 15.0f;
    f.pixels[i * 4 + 1] = 0.5f;
    f.pixels[i * 4 + 2] = 1.0f - k / 15.0f;
    f.pixels[i * 4 + 3] = 1.0f;
  }
  return f;
}

// Every frame as ffmpeg decodes it, as RGB bytes (full range).
std::vector<std::vector<unsigned char>> Decode(const std::string& path, int w, int h) {
  const std::string raw = path + ".rgb";
  // The raw pictures go beside the movie, and the exit status is not looked at. If nothing could
  // be decoded the list comes back empty, which the callers' frame counts catch.
  std::system(("ffmpeg -nostdin -v error -y -i " + Q(path) + " -f rawvideo -pix_fmt rgb24 " + Q(raw)).c_str());
  std::ifstream in(raw, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<unsigned char>> frames;
  const size_t size = static_cast<size_t>(w) * h * 3;
  // Cuts the stream into pictures of w * h * 3 bytes; a trailing piece shorter than a picture is
  // dropped. A wrong w or h would shift every later cut.
  for (size_t at = 0; at + size <= bytes.size(); at += size)
    frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
  return frames;
}

// Other job fields keep their defaults; a test that needs another chroma layout sets it on the
// returned job.
ExportJob MovieJob(ExportCodec codec, ExportAudio audio, ExportFormat format = ExportFormat::Mov) {
  ExportJob job;
  job.format = format;
  job.codec = codec;
  job.audio = audio;
  return job;
}

// A stereo tone whose level steps with each picture at `fps`.
std::vector<float> SteppedTone(int pairs, double fps) {
  std::vector<float> s(static_cast<size_t>(pairs) * 2);
  for (int i = 0; i < pairs; ++i) {
    // At 24 fps a picture lasts 2000 pairs, so pair 4000 starts picture 2 with a peak of 0.05 * 3
    // = 0.15. The level climbs to 0.4 over eight pictures and starts again, so sound shifted by a
    // picture has the wrong level.
    const int picture = static_cast<int>(std::floor(i / (48000.0 / fps)));
    const float v = 0.05f * (1 + picture % 8) * static_cast<float>(std::sin(2 * M_PI * 1000.0 * i / 48000.0));
    s[static_cast<size_t>(i) * 2] = v;
    // The right channel is the left one negated, so swapped or mixed channels would show in a
    // comparison.
    s[static_cast<size_t>(i) * 2 + 1] = -v;
  }
  return s;
}

}  // namespace

// Each codec as ffprobe sees it, with its colour range and tags, and every
// picture decoding to the one sent.
TEST(MovieWriter, EachCodecWithItsProfileFormatRangeAndPictures) {
  const fs::path dir = Scratch("codecs");
  const struct {
    ExportCodec codec;
    ExportFormat format;
    ExportAudio audio;
    const char* codec_name;
    const char* profile;
    const char* pix_fmt;  // as FFmpeg's decoder reports it
    const char* range;
    // Greatest difference allowed in each decoded 8-bit channel, since these codecs and the YUV
    // conversion are lossy.
    int tolerance;
  } rows[] = {
      {ExportCodec::ProresProxy, ExportFormat::Mov, ExportAudio::Pcm, "prores", "Proxy", "yuv422p10le", "tv", 4},
      {ExportCodec::ProresLt, ExportFormat::Mov, ExportAudio::None, "prores", "LT", "yuv422p10le", "tv", 3},
      {ExportCodec::Prores422, ExportFormat::Mov, ExportAudio::None, "prores", "Standard", "yuv422p10le", "tv", 3},
      {ExportCodec::ProresHq, ExportFormat::Mov, ExportAudio::Aac, "prores", "HQ", "yuv422p10le", "tv", 3},
      {ExportCodec::Prores4444, ExportFormat::Mov, ExportAudio::None, "prores", "4444", "yuv444p12le", "tv", 3},
      {ExportCodec::DnxhrLb, ExportFormat::Mov, ExportAudio::None, "dnxhd", "DNXHR LB", "yuv422p", "tv", 4},
      {ExportCodec::DnxhrSq, ExportFormat::Mov, ExportAudio::None, "dnxhd", "DNXHR SQ", "yuv422p", "tv", 3},
      {ExportCodec::DnxhrHq, ExportFormat::Mov, ExportAudio::None, "dnxhd", "DNXHR HQ", "yuv422p", "tv", 3},
      {ExportCodec::DnxhrHqx, ExportFormat::Mov, ExportAudio::None, "dnxhd", "DNXHR HQX", "yuv422p10le", "tv", 3},
      {ExportCodec::Dnxhr444, ExportFormat::Mov, ExportAudio::None, "dnxhd", "DNXHR 444", "yuv444p10le", "tv", 3},
      {ExportCodec::Mjpeg, ExportFormat::Mov, ExportAudio::Pcm, "mjpeg", "Baseline", "yuvj422p", "pc", 4},
      {ExportCodec::Mjpeg, ExportFormat::Mp4, ExportAudio::Aac, "mjpeg", "Baseline", "yuvj422p", "pc", 4},
  };
  const int w = 256, h = 144, n = 6;
  int i = 0;
  for (const auto& r : rows) {
    // The running number keeps the names apart, and the extension follows the row's format.
    const std::string path = (dir / ("m" + std::to_string(i++) + (r.format == ExportFormat::Mp4 ? ".mp4" : ".mov")))
                                 .string();
    const ExportJob job = MovieJob(r.codec, r.audio, r.format);
    std::string error;
    {
      MovieWriter m;
      // The true after the audio flag goes with the bt709 primaries and transfer expected below;
      // the PCM test passes false there and expects both to be unspecified.
      ASSERT_TRUE(m.Open(path, job, w, h, 24.0, r.audio != ExportAudio::None, true, error, nullptr,
                         EncoderPlatform::Linux))
          << ExportCodecKey(r.codec) << ": " << error;
      EXPECT_EQ(m.has_audio(), r.audio != ExportAudio::None);
      for (int k = 0; k < n; ++k) ASSERT_TRUE(m.WritePicture(Flat(w, h, k), error)) << error;
      // Six pictures of 2000 pairs make 12000 pairs, a quarter of a second, as long as the video
      // at 24 fps. Rows without audio queue the tone too: the call must still succeed, and no
      // audio stream may appear.
      const std::vector<float> tone = SteppedTone(n * 2000, 24.0);
      ASSERT_TRUE(m.QueueAudio(tone.data(), tone.size() / 2, error)) << error;
      ASSERT_TRUE(m.Close(&error)) << error;
    }
    const json probe = Probe(path);
    const json* v = StreamOf(probe, "video");
    // An assertion that stops the test, because the checks below read through the pointer.
    ASSERT_NE(v, nullptr) << path << probe.dump();
    EXPECT_EQ(v->value("codec_name", ""), r.codec_name) << path;
    EXPECT_EQ(v->value("profile", ""), r.profile) << path;
    EXPECT_EQ(v->value("pix_fmt", ""), r.pix_fmt) << path;
    EXPECT_EQ(v->value("color_range", ""), r.range) << path;
    // JPEG pictures carry the BT.601 matrix every JPEG reader applies.
    EXPECT_EQ(v->value("color_space", ""), r.codec == ExportCodec::Mjpeg ? "bt470bg" : "bt709") << path;
    EXPECT_EQ(v->value("color_primaries", ""), "bt709") << path;
    EXPECT_EQ(v->value("color_transfer", ""), "bt709") << path;
    EXPECT_EQ(v->value("nb_read_packets", ""), std::to_string(n)) << path;
    const json* a = StreamOf(probe, "audio");
    if (r.audio == ExportAudio::None) {
      EXPECT_EQ(a, nullptr) << path;
    } else {
      ASSERT_NE(a, nullptr) << path;
      EXPECT_EQ(a->value("codec_name", ""), r.audio == ExportAudio::Pcm ? "pcm_s24le" : "aac") << path;
      EXPECT_EQ(a->value("sample_rate", ""), "48000") << path;
      EXPECT_EQ(a->value("channels", 0), 2) << path;
    }
    const auto frames = Decode(path, w, h);
    ASSERT_EQ(frames.size(), static_cast<size_t>(n)) << path;
    for (int k = 0; k < n; ++k) {
      // The pixel in the middle of the flat picture: row 72, column 128, so byte (72 * 256 + 128)
      // * 3 = 55680.
      const unsigned char* p = frames[static_cast<size_t>(k)].data() + (static_cast<size_t>(h / 2) * w + w / 2) * 3;
      // For k = 3 this is 51, 128 and 204; green is 0.5 * 255 = 127.5, rounded up.
      const int want[3] = {static_cast<int>(std::lround(k / 15.0 * 255)), 128,
                           static_cast<int>(std::lround((1 - k / 15.0) * 255))};
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], want[c], r.tolerance) << path << " frame " << k << " channel " << c;
    }
  }
}

// A picture straight from the decoder's bytes encodes to the very packets
// its floats (v / 255) give, for every code in each channel, in each
// writer format (10- and 8-bit, 4:2:2 and 4:4:4, limited and full range).
TEST(MovieWriter, PackedBytesEncodeAsTheirFloats) {
  const fs::path dir = Scratch("packed");
  const int w = 256, h = 144, n = 3;
  auto code = [](int x, int y, int k, int c) {
    // The cast wraps modulo 256, so x = 255 with k = 1 gives red 0. As x runs over 256 columns,
    // each row holds all 256 codes in each channel; a narrower picture would lose that.
    return static_cast<std::uint8_t>(c == 0 ? x + k : c == 1 ? x + 37 * y + 5 * k : 255 - x + 11 * y + k);
  };
  const ExportCodec codecs[] = {ExportCodec::ProresHq, ExportCodec::Prores4444, ExportCodec::DnxhrSq,
                                ExportCodec::Mjpeg};
  for (const ExportCodec codec : codecs) {
    std::string packets[3];
    // The three roads get the same colours, and road 0 is the reference for the other two. The
    // byte buffer is filled on road 0 as well but is not sent there.
    for (int road = 0; road < 3; ++road) {  // floats, bytes RGB, bytes RGBA
      const std::string path = (dir / (std::string(ExportCodecKey(codec)) + std::to_string(road) + ".mov")).string();
      std::string error;
      MovieWriter m;
      ASSERT_TRUE(m.Open(path, MovieJob(codec, ExportAudio::None), w, h, 24.0, false, false, error, nullptr,
                         EncoderPlatform::Linux))
          << error;
      for (int k = 0; k < n; ++k) {
        const int bpp = road == 2 ? 4 : 3;
        std::vector<std::uint8_t> bytes(static_cast<size_t>(w) * h * bpp);
        FloatFrame f;
        f.width = w;
        f.height = h;
        f.pixels.resize(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            for (int c = 0; c < 3; ++c) {
              bytes[i * bpp + c] = code(x, y, k, c);
              f.pixels[i * 4 + c] = code(x, y, k, c) / 255.0f;
            }
            // The fourth byte varies from pixel to pixel while the float picture has alpha 1
            // throughout. Equal packets therefore show that this byte has no influence, even with
            // ProRes 4444.
            if (bpp == 4) bytes[i * 4 + 3] = static_cast<std::uint8_t>(x ^ y);
            f.pixels[i * 4 + 3] = 1.0f;
          }
        ASSERT_TRUE(road == 0 ? m.WritePicture(f, error) : m.WritePackedPicture(bytes.data(), bpp, w, h, error))
            << error;
      }
      ASSERT_TRUE(m.Close(&error)) << error;
      // Stream copy hashes the encoded packets without decoding them, and grep drops the header
      // lines, which leaves one line a packet. The leading :: is needed because testing::Test has
      // a member named Run that would otherwise be found first.
      packets[road] = ::Run("ffmpeg -nostdin -v error -i " + Q(path) + " -map 0:v -c copy -f framemd5 - | grep -v '^#'");
      // Guards the comparisons below: two failed commands would both give empty text and compare
      // equal.
      EXPECT_EQ(std::count(packets[road].begin(), packets[road].end(), '\n'), n) << path;
    }
    EXPECT_EQ(packets[1], packets[0]) << ExportCodecKey(codec);
    EXPECT_EQ(packets[2], packets[0]) << ExportCodecKey(codec);
  }
  // A picture of another size is refused, as floats are.
  MovieWriter m;
  std::string error;
  ASSERT_TRUE(m.Open((dir / "size.mov").string(), MovieJob(ExportCodec::ProresHq, ExportAudio::None), w, h, 24.0,
                     false, false, error, nullptr, EncoderPlatform::Linux));
  // Holds exactly the 142 rows named in the call, so the size differs from the opened 144 while
  // buffer and arguments agree.
  std::vector<std::uint8_t> small(static_cast<size_t>(w) * (h - 2) * 3);
  EXPECT_FALSE(m.WritePackedPicture(small.data(), 3, w, h - 2, error));
  EXPECT_EQ(error, "frame size changed mid-export");
}

// A whole row, which runs four or eight pixels at a time, codes every pixel
// as the same pixel (or pair) does alone, where only the one-by-one steps
// run; values on code edges, odd widths and both depths and ranges.
TEST(MovieWriter, RowCodesEqualPixelByPixel) {
  std::vector<float> r, g, b;
  const float edges[] = {0.0f, 1.0f, 0.5f, 1.0f / 255, 254.0f / 255, 0.5f / 219, 16.5f / 219, 0.999999f, 1e-7f};
  // Green runs opposite to red and blue, so the chroma codes move away from neutral too.
  for (float e : edges) {
    r.push_back(e);
    g.push_back(1.0f - e);
    b.push_back(e);
  }
  unsigned seed = 7;
  auto next = [&] {
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same values on
    // each run, so a failure can be repeated. Bits 8 to 23 are used because the lowest bits of
    // such a generator repeat after a short period.
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xffff) / 65535.0f;
  };
  while (r.size() < 83) {
    r.push_back(next());
    g.push_back(next());
    b.push_back(next());
  }
  const struct {
    int shift, bits;
    bool full;
  } cases[] = {{0, 8, false}, {1, 8, false}, {0, 10, false}, {1, 10, false}, {1, 8, true}, {0, 8, true}};
  for (const auto& c : cases) {
    // 83 is ten runs of eight and a rest of three, 9 is one run and a single pixel, 64 and 8 are
    // whole runs, and 4 is half of one.
    for (const int width : {83, 64, 9, 8, 4}) {
      // Rounds up, so a last odd pixel gets a chroma sample of its own: width 83 gives 42 samples
      // with shift 1 and 83 with shift 0.
      const int cw = (width + c.shift) >> c.shift;
      std::vector<std::uint16_t> y(static_cast<size_t>(width)), cb(static_cast<size_t>(cw)), cr(cb);
      exportdetail::RowToYuvCodes(r.data(), g.data(), b.data(), width, c.shift, c.bits, c.full, y.data(), cb.data(),
                                  cr.data());
      const int step = 1 << c.shift;
      for (int x = 0; x < width; x += step) {
        // The last step of an odd width holds a single pixel. With width 83 and shift 1, x = 82
        // gives n = 1, and the result is compared with y[82] and cb[41].
        const int n = std::min(step, width - x);
        std::uint16_t y1[2] = {}, cb1 = 0, cr1 = 0;
        // Starts at a multiple of the step, so the pair averaged here is the same pair the whole
        // row averages. One pixel or pair yields one sample of each chroma plane.
        exportdetail::RowToYuvCodes(&r[x], &g[x], &b[x], n, c.shift, c.bits, c.full, y1, &cb1, &cr1);
        const std::string at = std::to_string(c.shift) + "/" + std::to_string(c.bits) + (c.full ? " full" : "") +
                               " width " + std::to_string(width) + " x " + std::to_string(x);
        for (int k = 0; k < n; ++k) EXPECT_EQ(y[static_cast<size_t>(x + k)], y1[k]) << at;
        EXPECT_EQ(cb[static_cast<size_t>(x >> c.shift)], cb1) << at;
        EXPECT_EQ(cr[static_cast<size_t>(x >> c.shift)], cr1) << at;
      }
    }
  }
  // The codes themselves: black and white of each range.
  const float zero[2] = {0, 0}, one[2] = {1, 1};
  std::uint16_t y[2], cb, cr;
  exportdetail::RowToYuvCodes(one, one, one, 2, 1, 8, false, y, &cb, &cr);
  // Limited range puts white at 235 and black at 16 in 8 bits. Ten bits multiply the codes by
  // four, hence 64 for black and 512 for neutral chroma below. Full range takes white to 255.
  EXPECT_EQ(y[0], 235);
  EXPECT_EQ(cb, 128);
  EXPECT_EQ(cr, 128);
  exportdetail::RowToYuvCodes(zero, zero, zero, 2, 1, 10, false, y, &cb, &cr);
  EXPECT_EQ(y[1], 64);
  EXPECT_EQ(cb, 512);
  exportdetail::RowToYuvCodes(one, one, one, 2, 1, 8, true, y, &cb, &cr);
  EXPECT_EQ(y[0], 255);
  EXPECT_EQ(cr, 128);
}

// The PCM track holds exactly the samples handed over, in frames of 1024
// pairs with a shorter last one; the picture rate follows the fps (0 is 24).
TEST(MovieWriter, PcmSamplesExactlyAndRateDefault) {
  const fs::path dir = Scratch("pcm");
  const std::string path = (dir / "a.mov").string();
  std::string error;
  // 500 pairs more than are handed over, so the exact sample count checked later comes from the
  // calls and not from the length of this buffer.
  const std::vector<float> tone = SteppedTone(10 * 1920 + 500, 25.0);
  {
    MovieWriter m;
    ASSERT_TRUE(m.Open(path, MovieJob(ExportCodec::DnxhrLb, ExportAudio::Pcm), 256, 144, 25.0, true, false, error,
                       nullptr, EncoderPlatform::Linux))
        << error;
    EXPECT_EQ(m.audio_frame_size(), 1024);
    size_t handed = 0;
    for (int k = 0; k < 10; ++k) {
      ASSERT_TRUE(m.WritePicture(Flat(256, 144, k), error)) << error;
      const size_t due = static_cast<size_t>(std::llround((k + 1) * 1920.0));
      // The samples are interleaved, so the pointer moves by two floats a pair while the count
      // stays in pairs.
      ASSERT_TRUE(m.QueueAudio(tone.data() + handed * 2, due - handed, error)) << error;
      handed = due;
      // Only whole frames of 1024 pairs are encoded before the end.
      EXPECT_EQ(m.audio_time(), static_cast<std::int64_t>(due / 1024 * 1024)) << k;
    }
    EXPECT_EQ(m.video_time(), 10);
    ASSERT_TRUE(m.Close(&error)) << error;
  }
  const json probe = Probe(path);
  const json* a = StreamOf(probe, "audio");
  ASSERT_NE(a, nullptr);
  // Counted in samples, 10 * 1920: the short last frame was neither dropped nor padded to 1024.
  EXPECT_EQ(a->value("duration_ts", 0), 19200);
  EXPECT_EQ(a->value("bits_per_sample", 0), 24);
  // The sound is the one handed over, to 24 bits.
  const std::string raw = path + ".f32";
  std::system(("ffmpeg -nostdin -v error -y -i " + Q(path) + " -map 0:a -f f32le " + Q(raw)).c_str());
  std::ifstream in(raw, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Must hold before the loop below, which reads that many floats from the buffer.
  ASSERT_EQ(bytes.size(), 19200u * 2 * sizeof(float));
  const float* s = reinterpret_cast<const float*>(bytes.data());
  // The odd stride lands on left and right samples in turn. A 24-bit step is about 1.2e-7, so the
  // tolerance leaves room for rounding but not for a neighbouring level.
  for (size_t i = 0; i < 19200 * 2; i += 97) ASSERT_NEAR(s[i], tone[i], 1e-6) << i;

  const std::string slow = (dir / "b.mov").string();
  {
    MovieWriter m;
    ASSERT_TRUE(m.Open(slow, MovieJob(ExportCodec::Mjpeg, ExportAudio::None), 64, 32, 0.0, false, false, error,
                       nullptr, EncoderPlatform::Linux))
        << error;
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(m.WritePicture(Flat(64, 32, k), error)) << error;
    ASSERT_TRUE(m.Close(&error)) << error;
  }
  const json slow_probe = Probe(slow);
  const json* v = StreamOf(slow_probe, "video");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->value("avg_frame_rate", ""), "24/1");
  EXPECT_EQ(StreamOf(slow_probe, "audio"), nullptr);
  // Without a grade the primaries and transfer stay unspecified; the
  // matrix is always the one written with.
  EXPECT_EQ(v->value("color_primaries", "unknown"), "unknown");
  // An absent key and the word unknown both pass, since the default given here is the expected
  // value.
  EXPECT_EQ(v->value("color_transfer", "unknown"), "unknown");
  EXPECT_EQ(v->value("color_space", ""), "bt470bg");
}

// Failures give their texts; what was encoded before one stays playable.
TEST(MovieWriter, FailuresAndTheTeardownFinishingThePartialMovie) {
  const fs::path dir = Scratch("fail");
  std::string error;
  {
    MovieWriter m;
    EXPECT_TRUE(m.Close(&error));  // never opened
  }
  // A file where the folder should be.
  std::ofstream(dir / "taken") << "x";
  {
    MovieWriter m;
    error.clear();
    EXPECT_FALSE(m.Open((dir / "taken" / "a.mov").string(), MovieJob(ExportCodec::ProresHq, ExportAudio::None), 64,
                        32, 24, false, false, error, nullptr, EncoderPlatform::Linux));
    EXPECT_EQ(error, "cannot create " + (dir / "taken" / "a.mov").string() + ": Not a directory");
    std::string close_error;
    // Closing after a failed Open succeeds as well, so a caller may close without tracking whether
    // the opening worked.
    EXPECT_TRUE(m.Close(&close_error));
  }
  // A full disk: the header already cannot be written.
  {
    MovieWriter m;
    error.clear();
    // The Linux device /dev/full accepts being opened and refuses writes with "no space left". The
    // failure comes back from Open itself, before any picture is sent.
    EXPECT_FALSE(m.Open("/dev/full", MovieJob(ExportCodec::ProresHq, ExportAudio::None), 640, 360, 24, false, false,
                        error, nullptr, EncoderPlatform::Linux));
    EXPECT_EQ(error, "cannot write the header: No space left on device");
  }
  // Frames sent before a failure stay in the movie the teardown finishes.
  const std::string cut = (dir / "cut.mov").string();
  {
    MovieWriter m;
    ASSERT_TRUE(m.Open(cut, MovieJob(ExportCodec::ProresHq, ExportAudio::None), 64, 32, 24, false, false, error,
                       nullptr, EncoderPlatform::Linux));
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(m.WritePicture(Flat(64, 32, k * 3), error));
    // Two pixels wider than the opened size. No Close follows: the end of this scope destroys the
    // writer, and that has to finish the file before Decode reads it.
    EXPECT_FALSE(m.WritePicture(Flat(66, 32, 0), error));
    EXPECT_EQ(error, "frame size changed mid-export");
  }
  const auto frames = Decode(cut, 64, 32);
  // Four, so the refused picture added nothing to the movie.
  ASSERT_EQ(frames.size(), 4u);
  // The last accepted picture was made with k = 9, so its red in the middle, row 16 and column 32,
  // is near 153.
  EXPECT_NEAR(frames[3][(16 * 64 + 32) * 3], std::lround(9 / 15.0 * 255), 4);
  // DNxHR has a least picture size, and says so.
  {
    MovieWriter m;
    error.clear();
    EXPECT_FALSE(m.Open((dir / "small.mov").string(), MovieJob(ExportCodec::DnxhrSq, ExportAudio::None), 64, 32, 24,
                        false, false, error, nullptr, EncoderPlatform::Linux));
    EXPECT_EQ(error, "cannot open encoder dnxhd: Invalid argument");
    // A refused encoder must leave no empty movie behind. The same 64 by 32 size works for ProRes
    // above.
    EXPECT_FALSE(fs::exists(dir / "small.mov"));
  }
}

// This machine has no GPU: the H.264 and HEVC roads end in the no-encoder
// text naming each candidate and why it could not be used, and no file.
TEST(MovieWriter, HardwareOnlyCodecsListWhatWasTried) {
  if (fs::exists("/dev/dri")) GTEST_SKIP() << "this machine has a GPU device: the tried list differs";
  const fs::path dir = Scratch("h26x");
  for (ExportCodec codec : {ExportCodec::H264, ExportCodec::H265}) {
    const std::string p = codec == ExportCodec::H264 ? "h264_" : "hevc_";
    // The folder sub does not exist yet, which lets the check further down show that a failed Open
    // made neither folder nor file.
    const std::string path = (dir / "sub" / "a.mp4").string();
    std::string error;
    MovieWriter m;
    EXPECT_FALSE(m.Open(path, MovieJob(codec, ExportAudio::Aac, ExportFormat::Mp4), 64, 32, 24, true, false, error,
                        nullptr, EncoderPlatform::Linux));
    const std::string head = NoMovieEncoderMessage(codec, "420", {}, EncoderPlatform::Linux);
    // The head is the message for an empty list of attempts. Its last character is cut off and the
    // list joined on; rfind at position 0 returning 0 means the error starts with that text.
    EXPECT_EQ(error.rfind(head.substr(0, head.size() - 1) + ". Tried: ", 0), 0u) << error;
    const size_t nvenc = error.find(p + "nvenc: cannot open (");
    const size_t vaapi = error.find(p + "vaapi: no VA-API device (");
    const size_t qsv = error.find(p + "qsv: cannot open (");
    EXPECT_NE(nvenc, std::string::npos) << error;
    EXPECT_NE(vaapi, std::string::npos) << error;
    EXPECT_NE(qsv, std::string::npos) << error;
    // The positions in the text show the order of the attempts: nvenc, then vaapi, then qsv.
    EXPECT_LT(nvenc, vaapi);
    EXPECT_LT(vaapi, qsv);
    EXPECT_FALSE(fs::exists(dir / "sub")) << "nothing is made for a movie that cannot be encoded";
    // 4:2:2 is asked of each encoder's list first.
    ExportJob j422 = MovieJob(codec, ExportAudio::None, ExportFormat::Mp4);
    j422.chroma = "422";
    MovieWriter m2;
    error.clear();
    EXPECT_FALSE(m2.Open(path, j422, 64, 32, 24, false, false, error, nullptr, EncoderPlatform::Linux));
    EXPECT_NE(error.find(" for 4:2:2: "), std::string::npos) << error;
    // Here vaapi is turned down for its chroma layout, where the 4:2:0 job above got as far as
    // looking for a device.
    EXPECT_NE(error.find(p + "vaapi: does not write 4:2:2"), std::string::npos) << error;
    // An allowed list without any candidate tries nothing.
    const std::vector<std::string> other = {"libx264"};
    MovieWriter m3;
    error.clear();
    EXPECT_FALSE(m3.Open(path, MovieJob(codec, ExportAudio::None, ExportFormat::Mp4), 64, 32, 24, false, false, error,
                         &other, EncoderPlatform::Linux));
    // With nothing tried, the message is the bare head, without the "Tried" part.
    EXPECT_EQ(error, head) << error;
  }
}
