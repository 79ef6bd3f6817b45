// The WAV reader of dictation: a table of hand-built files for every refusal
// and edge, the mono mix and the resampler against sox, and the file reader's
// refusal of anything but a regular file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "review/dictation/wav_input.h"
#include "vp_test_paths.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// WAV numbers are little-endian, low byte first. Bits above the sixteenth are dropped, which Put32
// relies on: 16000 becomes 80 3E 00 00.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(v & 0xff);
  b.push_back((v >> 8) & 0xff);
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}
void Tag(Bytes& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(t[i]));
}

// The defaults describe a valid mono 16-bit PCM file at 16 kHz, so a case changes just the field
// it is about.
struct Fmt {
  std::uint16_t tag = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = 16000;
  std::uint16_t bits = 16;
  bool extensible = false;
  std::uint16_t sub_format = 1;
  std::uint32_t cut_size = 0;  // a format chunk size other than the right one
};

Bytes FmtChunk(const Fmt& f) {
  Bytes b;
  Tag(b, "fmt ");
  // 16 bytes for the plain format and 40 for the extensible one; a nonzero cut_size replaces
  // either.
  const std::uint32_t size = f.cut_size ? f.cut_size : f.extensible ? 40 : 16;
  Put32(b, size);
  // 0xFFFE marks the extensible form, where the real format is the sub_format further on and tag
  // is not used.
  Put16(b, f.extensible ? 0xFFFE : f.tag);
  Put16(b, f.channels);
  Put32(b, f.rate);
  Put32(b, f.rate * f.channels * f.bits / 8);
  Put16(b, static_cast<std::uint16_t>(f.channels * f.bits / 8));
  Put16(b, f.bits);
  if (f.extensible) {
    // Size of the extension after this field: 2 bytes of valid bits, 4 of channel mask and 16 of
    // sub-format make 22.
    Put16(b, 22);
    Put16(b, f.bits);
    Put32(b, 0);
    Put16(b, f.sub_format);
    // The sub-format is a 16-byte identifier whose first two bytes hold the format number; the
    // rest is left zero here.
    for (int i = 0; i < 14; ++i) b.push_back(0);
  }
  // Cuts the body to the claimed size, so the next chunk still starts where a reader looks for it.
  // 14 loses the bits per sample; 24 ends just before the sub-format.
  b.resize(8 + std::min<std::uint32_t>(size, static_cast<std::uint32_t>(b.size() - 8)));
  return b;
}

// A claimed size of 0 means the true one. No pad byte is added after odd audio, so such a chunk
// has to come last.
Bytes DataChunk(const Bytes& audio, std::uint32_t claimed = 0) {
  Bytes b;
  Tag(b, "data");
  Put32(b, claimed ? claimed : static_cast<std::uint32_t>(audio.size()));
  b.insert(b.end(), audio.begin(), audio.end());
  return b;
}

Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes b;
  Tag(b, "RIFF");
  Put32(b, 0);  // never checked
  Tag(b, "WAVE");
  for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
  return b;
}

Bytes Pcm16(const std::vector<std::int16_t>& v) {
  Bytes b;
  // The cast keeps the two's complement bits: -100 is 0xFF9C, written as 9C FF.
  for (std::int16_t s : v) Put16(b, static_cast<std::uint16_t>(s));
  return b;
}

Bytes Float32(const std::vector<float>& v) {
  Bytes b(v.size() * 4);
  // Copies the floats as they lie in memory, which matches the file format on a little-endian
  // host.
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

DictationInput::WavAudio Parse(const Bytes& b) { return DictationInput::ParseWav(b.data(), b.size()); }

}  // namespace

TEST(ParseWav, RefusesEachBadFileWithItsSentence) {
  const Bytes two_frames = Pcm16({100, -100});
  Fmt f3;
  f3.channels = 3;
  Fmt f24;
  f24.bits = 24;
  Fmt low;
  low.rate = 7999;
  Fmt high;
  high.rate = 192001;
  Fmt cut_ext;
  cut_ext.extensible = true;
  cut_ext.cut_size = 24;
  Fmt cut;
  cut.cut_size = 14;
  Fmt float16;
  // Tag 3 is float, and 16 bits is a size that integer samples may have: the reader has to judge
  // tag and bits together.
  float16.tag = 3;
  Bytes odd_unknown;  // a chunk claiming more than the file holds
  Tag(odd_unknown, "LIST");
  Put32(odd_unknown, 1000);
  odd_unknown.push_back(1);
  const Bytes riff_no_wave = [] {
    Bytes b;
    Tag(b, "RIFF");
    Put32(b, 4);
    Tag(b, "AVI ");
    return b;
  }();
  Bytes nineteen = Riff({});
  // The RIFF header takes 12 bytes, which leaves 7, one short of a chunk header.
  nineteen.resize(19, 0);

  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  } cases[] = {
      {"empty", {}, "not a RIFF/WAVE file"},
      {"RIFF without WAVE", riff_no_wave, "not a RIFF/WAVE file"},
      {"19 bytes", nineteen, "the .wav has no format chunk"},
      {"data before fmt", Riff({DataChunk(two_frames), FmtChunk({})}), "the .wav has no format chunk"},
      {"format chunk cut", Riff({FmtChunk(cut), DataChunk(two_frames)}), "the .wav's format chunk is cut"},
      {"extensible cut", Riff({FmtChunk(cut_ext), DataChunk(two_frames)}), "the .wav's extensible format is cut"},
      {"24-bit", Riff({FmtChunk(f24), DataChunk(Bytes(6, 0))}), "only 16-bit integer or 32-bit float .wav files are read"},
      {"16-bit float", Riff({FmtChunk(float16), DataChunk(two_frames)}),
       "only 16-bit integer or 32-bit float .wav files are read"},
      {"three channels", Riff({FmtChunk(f3), DataChunk(Bytes(12, 0))}), "only mono or stereo .wav files are read"},
      {"7,999 Hz", Riff({FmtChunk(low), DataChunk(two_frames)}), "the .wav's rate is out of 8 to 192 kHz"},
      {"192,001 Hz", Riff({FmtChunk(high), DataChunk(two_frames)}), "the .wav's rate is out of 8 to 192 kHz"},
      {"no data chunk", Riff({FmtChunk({})}), "the .wav has no data chunk"},
      {"unknown chunk past the end after fmt", Riff({FmtChunk({}), odd_unknown}), "the .wav has no data chunk"},
      {"unknown chunk past the end before fmt", Riff({odd_unknown}), "the .wav has no format chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto w = Parse(c.bytes);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.error, c.error);
    // A refusal hands out no samples and no rate, so nothing half-read can be used by mistake.
    EXPECT_TRUE(w.samples.empty());
    EXPECT_EQ(w.rate, 0);
  }
}

TEST(ParseWav, ReadsTheEdgesItAccepts) {
  // An odd-sized chunk before "data" is padded to an even length.
  Bytes odd;
  Tag(odd, "junk");
  Put32(odd, 3);
  // The size says 3 and the fourth byte is the padding. A reader that did not skip it would look
  // for "data" one byte too early.
  odd.insert(odd.end(), {1, 2, 3, 0});
  const auto padded = Parse(Riff({FmtChunk({}), odd, DataChunk(Pcm16({16384, -32768, 32767}))}));
  ASSERT_TRUE(padded.ok) << padded.error;
  EXPECT_EQ(padded.rate, 16000);
  EXPECT_EQ(padded.channels, 1);
  ASSERT_EQ(padded.samples.size(), 3u);
  // Samples are divided by 32768, so -32768 gives exactly -1 and 32767 stays just under 1.
  EXPECT_FLOAT_EQ(padded.samples[0], 0.5f);
  EXPECT_FLOAT_EQ(padded.samples[1], -1.0f);
  EXPECT_FLOAT_EQ(padded.samples[2], 32767.0f / 32768.0f);

  // A "data" size claiming more than the file holds reads to the end; a
  // partial last frame is ignored.
  Bytes audio = Pcm16({1000, 2000, 3000});
  // Seven bytes are three 16-bit frames and one byte left over.
  audio.push_back(7);
  const auto truncated = Parse(Riff({FmtChunk({}), DataChunk(audio, 1000000)}));
  ASSERT_TRUE(truncated.ok) << truncated.error;
  EXPECT_EQ(truncated.samples.size(), 3u);

  // Extensible format whose sub-format is 3: 32-bit float; stereo mixes with
  // NaN and infinity counted as 0 and the rest clamped.
  Fmt ext;
  ext.extensible = true;
  ext.sub_format = 3;
  ext.bits = 32;
  ext.channels = 2;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each channel is cleaned and clamped before the mean: (3.0, -0.5) becomes (1.0 - 0.5) / 2 =
  // 0.25. Clamping after the mean would give 1.0.
  const auto floats = Parse(Riff({FmtChunk(ext), DataChunk(Float32({nan, 0.5f, inf, 0.5f, 3.0f, -0.5f, -2.0f, -1.0f}))}));
  ASSERT_TRUE(floats.ok) << floats.error;
  ASSERT_EQ(floats.samples.size(), 4u);
  EXPECT_FLOAT_EQ(floats.samples[0], 0.25f);
  EXPECT_FLOAT_EQ(floats.samples[1], 0.25f);
  EXPECT_FLOAT_EQ(floats.samples[2], 0.25f);
  EXPECT_FLOAT_EQ(floats.samples[3], -1.0f);

  // 192 kHz is read; 48,000 frames at 48 kHz give every third sample.
  Fmt top;
  top.rate = 192000;
  EXPECT_TRUE(Parse(Riff({FmtChunk(top), DataChunk(Pcm16({1, 2}))})).ok);
  Fmt f48;
  f48.rate = 48000;
  std::vector<std::int16_t> ramp(48000);
  // Wraps at 30,000 to stay within 16 bits; the steady slope makes a shift by one sample visible.
  for (int i = 0; i < 48000; ++i) ramp[i] = static_cast<std::int16_t>(i % 30000);
  const auto r48 = Parse(Riff({FmtChunk(f48), DataChunk(Pcm16(ramp))}));
  ASSERT_TRUE(r48.ok);
  ASSERT_EQ(r48.samples.size(), 16000u);
  // Output sample i falls exactly on input sample 3 * i, so interpolation changes nothing: 9,999
  // reads the input at 29,997.
  for (int i : {0, 1, 7, 9999, 15999}) EXPECT_FLOAT_EQ(r48.samples[i], ramp[3 * i] / 32768.0f) << i;
}

TEST(ParseWav, FiveMinutesAndSixtyFourMebibytesAreTheLimits) {
  Fmt f8;
  f8.rate = 8000;
  // 2,400,000 frames at 8,000 Hz are exactly 300 s. At 16 kHz they double to 4,800,000 samples,
  // and a single frame more is refused.
  const Bytes exact = Riff({FmtChunk(f8), DataChunk(Bytes(2400000 * 2, 0))});
  const auto five = Parse(exact);
  ASSERT_TRUE(five.ok) << five.error;
  EXPECT_EQ(five.samples.size(), 4800000u);
  const auto longer = Parse(Riff({FmtChunk(f8), DataChunk(Bytes(2400001 * 2, 0))}));
  EXPECT_EQ(longer.error, "the .wav is longer than 5 minutes");

  // Exactly 64 MiB is read (as far as its other limits go), one byte more is not.
  Bytes big = Riff({FmtChunk(f8), DataChunk(Bytes(2400000 * 2, 0))});
  // The added zeros lie after the data chunk, so the audio is still five minutes and just the size
  // of the file is on trial.
  big.resize(DictationInput::kWavMaxBytes, 0);
  EXPECT_TRUE(Parse(big).ok) << Parse(big).error;
  big.push_back(0);
  EXPECT_EQ(Parse(big).error, "the .wav is larger than 64 MiB");
}

namespace {

// The folder is kept between runs and shared by the tests below, so they must cope with files left
// from before.
fs::path Scratch() {
  const fs::path d = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "wav_input";
  fs::create_directories(d);
  return d;
}

bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

std::vector<float> ReadF32(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<float> v(fs::file_size(p) / 4);
  in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
  return v;
}

}  // namespace

// A 300 Hz tone, well inside every band: the linear resampler and sox's own
// resampling agree sample by sample, in length and in time.
TEST(ParseWav, ResamplesLikeSoxAtEightFortyFourAndFortyEightKilohertz) {
  const fs::path d = Scratch();
  for (int rate : {8000, 44100, 48000}) {
    SCOPED_TRACE(rate);
    const fs::path wav = d / ("tone" + std::to_string(rate) + ".wav");
    const fs::path ref = d / ("tone" + std::to_string(rate) + ".f32");
    ASSERT_TRUE(Shell("sox -n -r " + std::to_string(rate) + " -c 1 -b 16 -e signed-integer '" + wav.string() +
                    "' synth 1.5 sine 300 vol 0.5"));
    ASSERT_TRUE(Shell("sox '" + wav.string() + "' -r 16000 -e floating-point -b 32 -t raw '" + ref.string() + "'"));
    const DictationInput::WavAudio w = DictationInput::ReadWavFile(wav.string());
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.rate, rate);
    const std::vector<float> sox = ReadF32(ref);
    // One sample of difference is allowed for rounding the length.
    ASSERT_NEAR(static_cast<double>(w.samples.size()), static_cast<double>(sox.size()), 1.0);
    double worst = 0.0;
    // sox's filter rings at the two ends; compare the middle second.
    for (std::size_t i = 4000; i < 20000; ++i) worst = std::max(worst, std::fabs(double(w.samples[i]) - sox[i]));
    // At 8 kHz the input samples lie furthest apart, so straight lines between them stray most
    // from the sine.
    EXPECT_LT(worst, rate == 8000 ? 0.02 : 0.01);
  }
}

TEST(ReadWavFile, ReadsOnlyARegularFileOfAtMostSixtyFourMebibytes) {
  const fs::path d = Scratch();
  const fs::path fifo = d / "pipe.wav";
  // mkfifo fails if the name exists, so a pipe from an earlier run has to go first.
  fs::remove(fifo);
  // The pipe has no writer: a plain blocking open for reading would wait forever, so this case
  // also shows that the reader does not hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = d / "folder.wav";
  fs::create_directories(folder);
  const fs::path big = d / "big.wav";
  {
    std::ofstream out(big, std::ios::binary);
    out.write("RIFF", 4);
  }
  // The stream is closed by now, so nothing is written after the resize. The file holds little but
  // "RIFF", so the size error shows that size is judged before the header.
  fs::resize_file(big, DictationInput::kWavMaxBytes + 1);
  const fs::path cut = d / "cut.wav";
  {
    const Bytes b = Riff({FmtChunk({})});
    std::ofstream out(cut, std::ios::binary);
    // 20 bytes are the RIFF header and the format chunk's own header: it claims 16 bytes and none
    // follow.
    out.write(reinterpret_cast<const char*>(b.data()), 20);
  }
  struct Case {
    fs::path path;
    const char* error;
  } cases[] = {
      {fifo, "the .wav cannot be read"},
      {folder, "the .wav cannot be read"},
      {"/dev/zero", "the .wav cannot be read"},
      {d / "absent.wav", "the .wav cannot be read"},
      {big, "the .wav is larger than 64 MiB"},
      {cut, "the .wav's format chunk is cut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(DictationInput::ReadWavFile(c.path.string()).error, c.error);
  }
}
