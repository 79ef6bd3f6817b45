// The movie decoder against ffmpeg itself: the picture returned for frame N
// must be the one ffmpeg decodes for select=eq(n,N), converted by libswscale
// with the same flags, matrix and range.
#include "media/ffmpeg_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "media/movie_fixtures.h"
#include "media/out_of_memory.h"
#include "media/source_signature.h"

namespace {

namespace fs = std::filesystem;

struct AccuracyCase {
  std::string clip;
  std::string matrix;  // what the stream (or its size) calls for
  bool full_range;
  int gop;             // keyframe interval, 1 for intra-only codecs
};

// Rows name the colour each stream must be converted with: untagged HD is
// BT.709, untagged SD BT.601, JPEG-range pictures full range.
const std::vector<AccuracyCase> kCases = {
    {"h264_gop24_aac.mp4", "bt601", false, 24},   {"h264_720p_untagged.mp4", "bt709", false, 12},
    {"hevc_gop20.mp4", "bt601", false, 20},       {"prores422.mov", "bt601", false, 1},
    {"prores4444_alpha_odd.mov", "bt709", false, 1}, {"dnxhr_lb.mov", "bt709", false, 1},
    {"mjpeg420.avi", "bt601", true, 1},           {"mjpeg444_odd.mov", "bt601", true, 1},
    {"h264_23976.mov", "bt601", false, 30},       {"h264_2997df.mov", "bt601", false, 30},
    {"h264_51_44k.mov", "bt601", false, 25},
    // The cut leaves its first keyframe 8 pictures before the first shown one.
    {"h264_editlist_cut.mov", "bt601", false, 17},
    {"mpeg2_gop12.ts", "bt601", false, 12},       {"h264_gop12.ts", "bt601", false, 12},
    // ffmpeg turns these upright: so must we.
    {"h264_rotate_tag90.mp4", "bt601", false, 10}, {"h264_rotate_tag180.mp4", "bt601", false, 10},
    {"h264_rotate_tag270.mp4", "bt601", false, 10},
};

// Rows are counted without padding: a 640x360 picture without alpha takes 640 * 360 * 3 = 691200
// bytes. The decoder's buffers run past this, so comparisons stop at this size instead of using
// the vector's own.
size_t PictureBytes(const FFmpegDecoder& d) {
  return static_cast<size_t>(d.out_width) * d.out_height * (d.has_alpha ? 4 : 3);
}

// Compares our picture with ffmpeg's; reports how many bytes differ.
::testing::AssertionResult SamePixels(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& ref,
                                      size_t bytes) {
  // The reference must have exactly the expected size, since a different one means ffmpeg produced
  // another format or no picture. Our buffer may be longer, but not shorter, or the loop would
  // read past its end.
  if (ref.size() != bytes) {
    return ::testing::AssertionFailure() << "reference has " << ref.size() << " bytes, expected " << bytes;
  }
  if (ours.size() < bytes) return ::testing::AssertionFailure() << "picture has only " << ours.size() << " bytes";
  size_t diff = 0;
  // The count and the largest difference together tell a rounding slip (many bytes, off by 1) from
  // a wrong matrix or a wrong frame, where the bytes are far apart.
  int worst = 0;
  for (size_t i = 0; i < bytes; ++i) {
    const int d = std::abs(int(ours[i]) - int(ref[i]));
    if (d) {
      ++diff;
      worst = std::max(worst, d);
    }
  }
  if (diff == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << diff << " of " << bytes << " bytes differ, by up to " << worst;
}

// Builds the reference from the decoder's current output size, so call it after Open and again
// after each SetOutputScale. When neither side is smaller than the source the filter is bilinear;
// if one side shrinks, as from 1917 to 958, it is area. A mismatch in filter would show up as
// differing bytes.
moviefix::Reference RefFor(const FFmpegDecoder& d, const AccuracyCase& c) {
  moviefix::Reference r;
  r.width = d.out_width;
  r.height = d.out_height;
  r.rgba = d.has_alpha;
  r.matrix = c.matrix;
  r.full_range = c.full_range;
  r.flags = (d.out_width >= d.source_width && d.out_height >= d.source_height) ? "bilinear+accurate_rnd+full_chroma_int"
                                                                               : "area+accurate_rnd+full_chroma_int";
  return r;
}

// GoogleTest finds this overload by the argument's type and prints the clip's name for a failing
// parameter instead of the raw bytes of the struct.
void PrintTo(const AccuracyCase& c, std::ostream* os) { *os << c.clip; }

// The bool of the parameter selects the playback decoder, so each clip is checked once with it and
// once without.
class FrameAccuracy : public ::testing::TestWithParam<std::tuple<AccuracyCase, bool>> {};

TEST_P(FrameAccuracy, MatchesFfmpegAtFirstLastMiddleBackwardAndAcrossGop) {
  const AccuracyCase& c = std::get<0>(GetParam());
  const bool playback = std::get<1>(GetParam());
  const fs::path clip = moviefix::ByName(c.clip);
  ASSERT_FALSE(clip.empty()) << "could not make " << c.clip;

  FFmpegDecoder d;
  d.playback = playback;  // frame threads and the threaded scaler
  ASSERT_TRUE(d.Open(clip.string(), 0, 1.0f, false));
  const int count = static_cast<int>(d.frame_count);
  // Fewer than 6 pictures would make the walk below collapse, as first, middle, last and the
  // frames around g would largely coincide.
  ASSERT_GE(count, 6);
  const moviefix::Reference ref = RefFor(d, c);

  const int mid = count / 2;
  // Intra-only clips have no keyframe interval to cross, so 3 stands in for it. For a clip of 75
  // frames with g = 24 the order becomes 0, 1, 37, 74, 2, 23, 24, 25, 37.
  const int g = c.gop > 1 ? c.gop : 3;
  // Order matters: it walks forward, jumps to the end, comes back, and then
  // reads across a keyframe from just before it.
  const std::vector<int> order = {0, 1, mid, count - 1, 2, g - 1, g, g + 1, mid};
  std::vector<uint8_t> pic;
  for (int n : order) {
    // Short clips with a long interval may not reach g or g + 1; those steps are passed over, not
    // counted as failures.
    if (n >= count) continue;
    // Starting got at -1 means a read that forgets to report its number cannot pass by chance. The
    // decoder and pic live on through the whole walk, so whatever one read leaves behind meets the
    // next.
    int w = 0, h = 0, got = -1;
    ASSERT_TRUE(d.ReadFrameAt(n, pic, w, h, got, {})) << c.clip << " frame " << n;
    EXPECT_EQ(got, n) << c.clip;
    EXPECT_EQ(w, d.out_width);
    EXPECT_EQ(h, d.out_height);
    EXPECT_TRUE(SamePixels(pic, moviefix::FfmpegFrame(clip, n, ref), PictureBytes(d)))
        << c.clip << " frame " << n << (playback ? " (playback decoder)" : "");
  }
}

// Test names may hold letters, digits and underscores, so the dot of a file name has to go:
// h264_gop24_aac.mp4 becomes h264_gop24_aac_mp4_playback or ..._single. The suffix keeps the two
// runs of a clip apart, as names must be unique in the suite.
INSTANTIATE_TEST_SUITE_P(Clips, FrameAccuracy,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                           std::string n = std::get<0>(info.param).clip;
                           for (char& ch : n) {
                             // isalnum is undefined for negative values, which a plain char can
                             // have; the cast rules that out.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n + (std::get<1>(info.param) ? "_playback" : "_single");
                         });

TEST(FFmpegDecoderRead, SequentialReadGivesEveryFrameInOrder) {
  const fs::path clip = moviefix::ByName("h264_gop24_aac.mp4");
  FFmpegDecoder d;
  // The arguments after the path are the number of decode threads (0 leaves the choice to the
  // decoder), the output scale, and whether to try hardware decoding.
  ASSERT_TRUE(d.Open(clip.string(), 2, 1.0f, false));
  EXPECT_EQ(d.frame_count, 75);
  EXPECT_EQ(d.frame_count_source, 1u);
  std::vector<uint8_t> pic;
  int w, h, n;
  for (int i = 0; i < 75; ++i) {
    ASSERT_TRUE(d.ReadNextFrame(pic, w, h, n));
    ASSERT_EQ(n, i);
    // After a read this holds the number that comes next, so picture 74 leaves 75. Once the stream
    // has ended it falls back to -1.
    EXPECT_EQ(d.after_last_read, i + 1);
  }
  EXPECT_FALSE(d.ReadNextFrame(pic, w, h, n));
  // A fail_kind of 1 marks the end of the stream, as opposed to 2, which a decoder that was never
  // opened gives.
  EXPECT_EQ(d.fail_kind, 1);
  EXPECT_EQ(d.after_last_read, -1);
}

// A playback decoder converts each picture while the codec is handed its
// next packet: what it reads must be what a one-thread decoder reads, picture
// for picture and sound for sound, through the end and across a seek.
TEST(FFmpegDecoderRead, PlaybackReadsTheSamePicturesAndSoundAsAPlainDecoder) {
  struct Heard {
    std::vector<int64_t> positions;
    std::vector<float> samples;
  };
  // The sink gets n sample pairs, so the float count is 2 * n, for the six-channel clip as well.
  // It keeps a reference to heard, which therefore has to live as long as the decoder may call the
  // sink.
  auto listen = [](FFmpegDecoder& d, Heard& heard) {
    d.audio_sink = [&heard](const float* s, int32_t n, int64_t position) {
      heard.positions.push_back(position);
      heard.samples.insert(heard.samples.end(), s, s + 2 * static_cast<size_t>(n));
    };
  };
  // The size checks come first because equal would otherwise read beyond a short buffer. Bytes
  // after the picture are left out of the comparison.
  auto same = [](const std::vector<uint8_t>& x, const std::vector<uint8_t>& y, size_t bytes) {
    return x.size() >= bytes && y.size() >= bytes && std::equal(x.begin(), x.begin() + bytes, y.begin());
  };
  for (const char* name : {"h264_gop24_aac.mp4", "hevc_gop20.mp4", "prores4444_alpha_odd.mov",
                           "prores422.mov", "h264_51_44k.mov"}) {
    const fs::path clip = moviefix::ByName(name);
    ASSERT_FALSE(clip.empty()) << name;
    FFmpegDecoder plain, playback;
    // The playback flag is set before Open, which is when the decoder sets up its threads. The
    // plain decoder is opened with one thread and serves as the measure for the other.
    playback.playback = true;
    Heard plain_heard, playback_heard;
    listen(plain, plain_heard);
    listen(playback, playback_heard);
    ASSERT_TRUE(plain.Open(clip.string(), 1, 1.0f, false)) << name;
    ASSERT_TRUE(playback.Open(clip.string(), 0, 1.0f, false)) << name;
    std::vector<uint8_t> a, b;
    int w, h, na = -1, nb = -1;
    int frames = 0;
    for (;;) {
      const bool ra = plain.ReadNextFrame(a, w, h, na);
      const bool rb = playback.ReadNextFrame(b, w, h, nb);
      // Both must end on the same call. Without this check a decoder that loses its last pictures
      // would just end the loop, and the pictures read so far would still agree.
      ASSERT_EQ(ra, rb) << name << " after " << frames << " frames";
      if (!ra) break;
      ASSERT_EQ(na, nb) << name;
      ASSERT_TRUE(same(b, a, PictureBytes(plain))) << name << " frame " << na;
      ++frames;
    }
    EXPECT_EQ(frames, plain.frame_count) << name;
    EXPECT_EQ(playback.fail_kind, 1) << name;
    // Positions are compared one by one, so the sound must arrive in the same pieces and not
    // merely add up to the same samples. This has to come before the seeks, after which the sinks
    // go on adding to both logs.
    EXPECT_EQ(playback_heard.positions, plain_heard.positions) << name;
    EXPECT_TRUE(playback_heard.samples == plain_heard.samples) << name;

    // Back into the clip from a read that took its next picture early.
    const int back = frames / 3;
    // Both decoders have reached the end here. For the 75-frame clip back is 25, one past the
    // keyframe at 24, so the seek has to decode a picture it does not return.
    ASSERT_TRUE(plain.SeekToFrame(back, {}, false)) << name;
    ASSERT_TRUE(playback.SeekToFrame(back, {}, false)) << name;
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(plain.ReadNextFrame(a, w, h, na)) << name;
      ASSERT_TRUE(playback.ReadNextFrame(b, w, h, nb)) << name;
      ASSERT_EQ(nb, back + i) << name;
      ASSERT_EQ(na, nb) << name;
      ASSERT_TRUE(same(b, a, PictureBytes(plain))) << name << " frame " << nb << " after the seek";
    }
    // This seek comes after four reads, in the middle of the clip, when the playback decoder may
    // already have work under way for the next picture. Frame 1 must come out and not a leftover.
    ASSERT_TRUE(playback.SeekToFrame(1, {}, false)) << name;
    ASSERT_TRUE(playback.ReadNextFrame(b, w, h, nb)) << name;
    EXPECT_EQ(nb, 1) << name;
  }
}

TEST(FFmpegDecoderRead, EditListCutCountsAndNumbersOnlyTheShownPictures) {
  const fs::path clip = moviefix::ByName("h264_editlist_cut.mov");
  ASSERT_FALSE(clip.empty());
  const int shown = moviefix::DecodedFrameCount(clip);
  ASSERT_GT(shown, 0);
  // Without hidden pictures the two counts would agree and the test would prove nothing about
  // leaving them out.
  ASSERT_GT(moviefix::AnnouncedFrameCount(clip), shown) << "the fixture must hold hidden pictures";

  FFmpegDecoder d;
  ASSERT_TRUE(d.Open(clip.string(), 1, 1.0f, false));
  EXPECT_EQ(d.frame_count, shown);
  EXPECT_DOUBLE_EQ(d.start_seconds, 0.0);
  // The hidden pictures' keyframe serves frame 0; the others are where
  // ffmpeg finds them among the shown pictures.
  d.BuildKeyframeList();
  std::vector<int> keys = moviefix::KeyPictures(clip);
  // ffmpeg numbers the shown pictures, and the first keyframe is hidden 8 pictures before them, so
  // frame 0 is not marked as a key there. With an interval of 17 the next keyframe falls on 17 - 8
  // = 9, and a list that starts with 9 becomes 0, 9.
  if (keys.empty() || keys.front() != 0) keys.insert(keys.begin(), 0);
  EXPECT_EQ(std::vector<int>(d.keyframes.begin(), d.keyframes.end()), keys);
  EXPECT_EQ(d.last_index_frame, shown - 1);

  std::vector<uint8_t> pic;
  int w, h, n;
  for (int i = 0; i < shown; ++i) {
    ASSERT_TRUE(d.ReadNextFrame(pic, w, h, n)) << "frame " << i;
    ASSERT_EQ(n, i);
  }
  EXPECT_FALSE(d.ReadNextFrame(pic, w, h, n));
  EXPECT_EQ(d.fail_kind, 1);
}

TEST(FFmpegDecoderRead, VariableFrameRatePicturesKeepTheirTimestampNumbers) {
  const fs::path clip = moviefix::Vfr();
  ASSERT_FALSE(clip.empty());
  const std::vector<double> pts = moviefix::FramePts(clip);
  // Later steps index up to picture 27, and the loop over numbers needs as many entries as ffmpeg
  // reports.
  ASSERT_EQ(pts.size(), 30u);
  FFmpegDecoder d;
  ASSERT_TRUE(d.Open(clip.string(), 1, 1.0f, false));
  std::vector<int> numbers;
  std::vector<uint8_t> pic;
  int w, h, n;
  while (d.ReadNextFrame(pic, w, h, n)) numbers.push_back(n);
  ASSERT_EQ(numbers.size(), pts.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    // A picture's number is its time since the first picture in frame periods, rounded to the
    // nearest. At 24 fps, for example, 0.15 s gives 3.6 + 0.5 = 4.1 and so number 4. Subtracting
    // pts[0] makes the first picture 0 whatever time the stream starts at.
    const int expect = static_cast<int>(std::trunc((pts[i] - pts[0]) * d.fps + 0.5));
    EXPECT_EQ(numbers[i], expect) << "picture " << i;
  }
  // The slow half leaves numbers without a picture: after a seek the decoder
  // gives the picture that has the number asked for, found by ffmpeg as the
  // same index.
  moviefix::Reference ref;
  ref.width = d.out_width;
  ref.height = d.out_height;
  ref.matrix = "bt601";
  for (size_t idx : {size_t(3), size_t(16), size_t(27)}) {
    int got = -1;
    // Two numberings meet here: the decoder is asked by timestamp number, while ffmpeg's select
    // filter counts pictures and takes idx. In a clip with gaps the two drift apart, so they must
    // not be exchanged.
    ASSERT_TRUE(d.ReadFrameAt(numbers[idx], pic, w, h, got, {}));
    EXPECT_EQ(got, numbers[idx]);
    EXPECT_TRUE(SamePixels(pic, moviefix::FfmpegFrame(clip, static_cast<int>(idx), ref), PictureBytes(d)))
        << "picture " << idx;
  }
}

TEST(FFmpegDecoderRead, SkipBelowPassesFramesWithoutTouchingThePicture) {
  const fs::path clip = moviefix::ByName("mjpeg420.avi");
  FFmpegDecoder d;
  ASSERT_TRUE(d.Open(clip.string(), 1, 1.0f, false));
  ASSERT_TRUE(d.SeekToFrame(5, {}, false).exact());
  // Pictures numbered below 10 are still decoded and reported but not converted. After the seek to
  // 5 that makes five reads, 5 to 9, which leave pic empty; 10 is the first one written.
  d.skip_below = 10;
  std::vector<uint8_t> pic;
  int w = 0, h = 0, n = -1;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(d.ReadNextFrame(pic, w, h, n));
    EXPECT_EQ(n, 5 + i);
    EXPECT_TRUE(pic.empty());
  }
  ASSERT_TRUE(d.ReadNextFrame(pic, w, h, n));
  EXPECT_EQ(n, 10);
  // A delivered buffer is 256 bytes longer than the picture, which is why the other tests compare
  // PictureBytes and not size().
  EXPECT_EQ(pic.size(), PictureBytes(d) + 256);
}

TEST(FFmpegDecoderRead, EqualPicturesTravelByExchangeNotCopy) {
  const fs::path clip = moviefix::ByName("mjpeg420.avi");
  FFmpegDecoder d;
  ASSERT_TRUE(d.Open(clip.string(), 1, 1.0f, false));
  std::vector<uint8_t> pic;
  int w, h, n;
  ASSERT_TRUE(d.ReadNextFrame(pic, w, h, n));
  // The addresses are noted to follow the buffers. The second read hands over another buffer and
  // takes the first one back, and the third read returns that first one. The pointer a is compared
  // but not read through, as its memory has changed hands by then.
  const uint8_t* a = pic.data();
  ASSERT_TRUE(d.ReadNextFrame(pic, w, h, n));
  const uint8_t* b = pic.data();
  ASSERT_TRUE(d.ReadNextFrame(pic, w, h, n));
  EXPECT_NE(a, b);
  EXPECT_EQ(pic.data(), a) << "two buffers should take turns";

  // A caller buffer far too large gets a copy of exactly the picture's size.
  std::vector<uint8_t> big;
  // Reserving twice the needed room makes the buffer a poor one to keep in the exchange. The
  // capacity afterwards shows that the caller's large allocation was replaced and not just filled.
  big.reserve((PictureBytes(d) + 256) * 2);
  ASSERT_TRUE(d.ReadNextFrame(big, w, h, n));
  EXPECT_EQ(big.capacity(), PictureBytes(d) + 256);
}

TEST(FFmpegDecoderRead, ARefusedHandOverKeepsThePictureForTheNextRead) {
  // The caller hands in empty buffers (as the pool swap leaves them), so
  // every picture needs a fresh buffer that the refusal switch can refuse.
  const fs::path clip = moviefix::ByName("h264_gop24_aac.mp4");
  FFmpegDecoder d;
  ASSERT_TRUE(d.Open(clip.string(), 1, 1.0f, false));
  std::vector<uint8_t> first, again, plain;
  int w, h, n = -1;
  ASSERT_TRUE(d.ReadNextFrame(first, w, h, n));
  ASSERT_EQ(n, 0);
  OutOfMemory::GuardedThread = true;
  // A countdown of 1 refuses the very next guarded allocation, the one for the new picture buffer.
  // Finding it at 0 afterwards shows that the refusal really happened and that the read did not
  // fail for another reason.
  OutOfMemory::Injected.countdown.store(1);
  std::vector<uint8_t> refused;
  EXPECT_FALSE(d.ReadNextFrame(refused, w, h, n));
  EXPECT_EQ(d.fail_code, -12);
  EXPECT_EQ(OutOfMemory::Injected.countdown.load(), 0);
  // The next read gives frame 1, not 2: nothing was lost.
  ASSERT_TRUE(d.ReadNextFrame(again, w, h, n));
  EXPECT_EQ(n, 1);
  // The switch goes off before the reference decoder opens, so its allocations are not counted or
  // refused.
  OutOfMemory::GuardedThread = false;
  FFmpegDecoder ref;
  ASSERT_TRUE(ref.Open(clip.string(), 1, 1.0f, false));
  ASSERT_TRUE(ref.ReadNextFrame(plain, w, h, n));
  // Read twice on purpose: the first picture is frame 0, and the one the refused read had to keep
  // is frame 1.
  ASSERT_TRUE(ref.ReadNextFrame(plain, w, h, n));
  ASSERT_EQ(n, 1);
  ASSERT_GE(again.size(), plain.size());
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), again.begin())) << "the kept picture is frame 1's";
  // Going on with frame 2 shows that the kept picture was given out once and is not handed over
  // again.
  ASSERT_TRUE(d.ReadNextFrame(again, w, h, n));
  EXPECT_EQ(n, 2);
}

// What a reader gets from a decoder: each picture with its number and the
// sound given to the sink before it, call by call.
struct ReadLog {
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<int> numbers;
  // Each entry is one sink call: its position and a copy of its interleaved stereo samples.
  std::vector<std::pair<int64_t, std::vector<float>>> sound;
  std::vector<size_t> sound_before;  // sound calls made before each picture
};

// The samples are copied because the pointer belongs to the decoder and is valid for the call.
// Only a reference to log is kept, so log must outlive the decoder's reads.
void Record(FFmpegDecoder& d, ReadLog& log) {
  d.audio_sink = [&log](const float* s, int32_t n, int64_t pos) {
    log.sound.emplace_back(pos, std::vector<float>(s, s + 2 * static_cast<size_t>(n)));
  };
}

// A failed ASSERT in here leaves this helper and not the test that called it, so callers have to
// check the log's length before they index into it.
void ReadPictures(FFmpegDecoder& d, ReadLog& log, int count) {
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> pic;
    int w = 0, h = 0, n = -1;
    ASSERT_TRUE(d.ReadNextFrame(pic, w, h, n)) << "read " << i;
    // Cutting off the extra bytes after the picture lets whole vectors be compared with ==.
    pic.resize(PictureBytes(d));
    log.pictures.push_back(std::move(pic));
    log.numbers.push_back(n);
    // This is a running total: two sink calls before the first picture and one more before the
    // second give 2, 3. Equal lists mean the sound came between the same pictures, not just in the
    // same order.
    log.sound_before.push_back(log.sound.size());
  }
}

TEST(FFmpegDecoderReadAhead, ATakenOverDecoderReadsOnExactlyAsItsOwnOpenWould) {
  const fs::path clip = moviefix::ByName("h264_gop24_aac.mp4");
  ReadLog own, ahead;
  FFmpegDecoder plain;
  plain.playback = true;
  Record(plain, own);
  ASSERT_TRUE(plain.Open(clip.string(), 0, 1.0f, false));
  ReadPictures(plain, own, 30);

  // Opened and read ahead on another thread with a sink of its own, then
  // taken over by the reader, whose sink stays.
  FFmpegDecoder opened;
  opened.playback = true;
  std::vector<int64_t> stray;
  opened.audio_sink = [&stray](const float*, int32_t, int64_t pos) { stray.push_back(pos); };
  // Joining at once means the two threads never use the decoder at the same time; what is tested
  // is the move from one thread to another. An ASSERT failing inside the lambda ends the lambda
  // alone, and the checks after the move then catch it.
  std::thread([&] {
    ASSERT_TRUE(opened.Open(clip.string(), 0, 1.0f, false));
    ASSERT_TRUE(opened.ReadAhead());
  }).join();
  FFmpegDecoder reader;
  Record(reader, ahead);
  // The reader's sink has to be set before this, because taking over brings the open stream and
  // the held sound but leaves the reader's own sink in place. The source ends up closed.
  reader.TakeOver(std::move(opened));
  EXPECT_FALSE(opened.IsOpen());
  EXPECT_TRUE(stray.empty()) << "the sound read ahead waits for the reader";
  ReadPictures(reader, ahead, 30);

  EXPECT_EQ(ahead.numbers, own.numbers);
  ASSERT_EQ(ahead.pictures.size(), own.pictures.size());
  for (size_t i = 0; i < own.pictures.size(); ++i) EXPECT_TRUE(ahead.pictures[i] == own.pictures[i]) << "picture " << i;
  EXPECT_EQ(ahead.sound, own.sound);
  EXPECT_EQ(ahead.sound_before, own.sound_before) << "the sound comes with the same pictures";
  // Two empty logs would compare equal too, so the sound checks above mean something only if there
  // was sound.
  ASSERT_FALSE(own.sound.empty());
}

TEST(FFmpegDecoderReadAhead, APictureReadAheadNeverOutlivesAMove) {
  const fs::path clip = moviefix::ByName("h264_gop24_aac.mp4");
  // After each step the next read must give this frame at this width.
  struct Row {
    const char* step;
    std::function<void(FFmpegDecoder&)> act;
    int number;
    int width;
  };
  // ReadAhead has already taken frame 0 out of the stream. A seek replaces it with the target, a
  // new scale or a drop discards it so that reading goes on at 1, and with no step in between it
  // is handed over as 0. Half scale makes the width 352 / 2 = 176.
  const std::vector<Row> rows = {
      {"seek", [](FFmpegDecoder& d) { ASSERT_TRUE(d.SeekToFrame(10, {}, false)); }, 10, 352},
      {"new scale", [](FFmpegDecoder& d) { ASSERT_TRUE(d.SetOutputScale(0.5f)); }, 1, 176},
      {"dropped", [](FFmpegDecoder& d) { ASSERT_TRUE(d.DropReadAhead()); }, 1, 352},
      {"nothing", [](FFmpegDecoder&) {}, 0, 352},
  };
  for (const Row& r : rows) {
    // A fresh decoder for each row keeps one step from changing what the next one starts with.
    FFmpegDecoder d;
    d.playback = true;
    d.audio_sink = [](const float*, int32_t, int64_t) {};
    ASSERT_TRUE(d.Open(clip.string(), 0, 1.0f, false));
    ASSERT_TRUE(d.ReadAhead());
    r.act(d);
    std::vector<uint8_t> pic;
    int w = 0, h = 0, n = -1;
    ASSERT_TRUE(d.ReadNextFrame(pic, w, h, n)) << r.step;
    EXPECT_EQ(n, r.number) << r.step;
    EXPECT_EQ(w, r.width) << r.step;
    // The flag is true when the picture just returned was the one read ahead, which among these
    // rows is the case for frame 0 alone.
    EXPECT_EQ(d.read_ahead_handed, r.number == 0) << r.step;
    ASSERT_GE(pic.size(), PictureBytes(d)) << r.step;
    FFmpegDecoder ref;
    // The reference opens at the scale the row ends with, so a picture converted at the old size
    // cannot match.
    ASSERT_TRUE(ref.Open(clip.string(), 1, r.width == 352 ? 1.0f : 0.5f, false));
    std::vector<uint8_t> want;
    ASSERT_TRUE(ref.ReadFrameAt(r.number, want, w, h, n, {}));
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + PictureBytes(ref), pic.begin())) << r.step;
  }
}

TEST(FFmpegDecoderOpen, OutputSizeFollowsTheScaleRules) {
  struct Row {
    std::string clip;
    float scale;
    int w, h, eighths;
  };
  // When the scale is a whole number of eighths that fits the picture, the size is exact: 640 * 4
  // / 8 = 320. The odd 1917x1079 clip does not divide, so scale_eighths is 0 and the sides go down
  // to even numbers, 958.5 to 958 and 539.5 to 538. Neither side falls below 2, however small the
  // scale.
  const std::vector<Row> rows = {
      {"prores422.mov", 0.5f, 320, 180, 4},          {"prores422.mov", 0.25f, 160, 90, 2},
      {"prores4444_alpha_odd.mov", 0.5f, 958, 538, 0}, {"prores422.mov", 1.0f, 640, 360, 8},
      {"mjpeg420.avi", 0.001f, 2, 2, 0},
  };
  for (const Row& r : rows) {
    FFmpegDecoder d;
    ASSERT_TRUE(d.Open(moviefix::ByName(r.clip).string(), 1, r.scale, false)) << r.clip;
    EXPECT_EQ(d.out_width, r.w) << r.clip << " at " << r.scale;
    EXPECT_EQ(d.out_height, r.h) << r.clip << " at " << r.scale;
    EXPECT_EQ(d.scale_eighths, r.eighths) << r.clip << " at " << r.scale;
  }
}

TEST(FFmpegDecoderOpen, DecodeThreadsTellWhatTheCodecTook) {
  // The benchmark gives its peer this count: it must be the codec's own.
  struct Row {
    std::string clip;
    bool playback;
    int threads, want;
  };
  const std::vector<Row> rows = {
      {"prores422.mov", false, 1, 1},      {"prores422.mov", false, 3, 3},
      {"h264_gop24_aac.mp4", false, 2, 2}, {"h264_gop24_aac.mp4", true, 12, 8},  // frame threads stop at 8
      {"h264_gop24_aac.mp4", true, 3, 3},
  };
  for (const Row& r : rows) {
    FFmpegDecoder d;
    d.playback = r.playback;
    ASSERT_TRUE(d.Open(moviefix::ByName(r.clip).string(), r.threads, 1.0f, false)) << r.clip;
    // The field tells what was really taken, not what was asked for: a playback decoder asked for
    // 12 threads reports 8, while 3 stays 3.
    EXPECT_EQ(d.decode_threads, r.want) << r.clip << " with " << r.threads;
    d.Close();
    // Closing resets the count, so a closed decoder does not go on reporting threads it no longer
    // has.
    EXPECT_EQ(d.decode_threads, 0) << r.clip;
    FFmpegDecoder automatic;
    ASSERT_TRUE(automatic.Open(moviefix::ByName(r.clip).string(), 0, 1.0f, false)) << r.clip;
    EXPECT_GE(automatic.decode_threads, 2) << r.clip;
  }
}

TEST(FFmpegDecoderOpen, ReducedPicturesMatchFfmpegAreaScaling) {
  const AccuracyCase c{"prores4444_alpha_odd.mov", "bt709", false, 1};
  const fs::path clip = moviefix::ByName(c.clip);
  FFmpegDecoder d;
  ASSERT_TRUE(d.Open(clip.string(), 1, 0.5f, false));
  ASSERT_TRUE(d.has_alpha);
  std::vector<uint8_t> pic;
  int w, h, n;
  ASSERT_TRUE(d.ReadFrameAt(3, pic, w, h, n, {}));
  // At 958x538 both sides are below the source, so RefFor picks the area filter here; after the
  // change to full size it picks bilinear.
  EXPECT_TRUE(SamePixels(pic, moviefix::FfmpegFrame(clip, 3, RefFor(d, c)), PictureBytes(d)));

  // Changing the scale of the open decoder: the next picture has the new size.
  EXPECT_FALSE(d.SetOutputScale(0.0f));
  EXPECT_EQ(d.out_width, 958);
  ASSERT_TRUE(d.SetOutputScale(1.0f));
  EXPECT_EQ(d.out_width, 1917);
  EXPECT_EQ(d.scale_eighths, 8);
  ASSERT_TRUE(d.ReadFrameAt(4, pic, w, h, n, {}));
  EXPECT_EQ(w, 1917);
  EXPECT_EQ(h, 1079);
  // RefFor is called again because the size changed; the earlier reference would ask ffmpeg for
  // the half-size picture.
  EXPECT_TRUE(SamePixels(pic, moviefix::FfmpegFrame(clip, 4, RefFor(d, c)), PictureBytes(d)));
}

// The turn each display matrix asks for, pinned by building the reference
// from the stored pictures with the named filter: the clip's "rotation" fact
// is the clockwise turn applied.
TEST(FFmpegDecoderOpen, RotatedClipsComeOutUprightAndSayHowTheyWereTurned) {
  struct Row {
    std::string clip;
    int clockwise;
    std::string turn;  // ffmpeg filters doing that turn
    std::string par;   // pixel aspect of the upright picture (stored: 2)
  };
  // ffmpeg's muxer writes the "rotate" tag as a counter-clockwise matrix.
  const std::vector<Row> rows = {
      {"h264_rotate_tag90.mp4", 270, "transpose=cclock", "0.500000"},
      {"h264_rotate_tag180.mp4", 180, "hflip,vflip", "2.000000"},
      {"h264_rotate_tag270.mp4", 90, "transpose=clock", "0.500000"},
  };
  for (const Row& r : rows) {
    const fs::path clip = moviefix::ByName(r.clip);
    ASSERT_FALSE(clip.empty()) << r.clip;
    for (float scale : {1.0f, 0.5f}) {
      FFmpegDecoder d;
      ASSERT_TRUE(d.Open(clip.string(), 1, scale, false)) << r.clip;
      // A quarter turn swaps the sides, so the stored 320x240 comes out as 240x320, and a pixel
      // aspect of 2 becomes 1/2. A half turn leaves both as they are.
      const bool quarter = r.clockwise != 180;
      EXPECT_EQ(d.display_rotation, r.clockwise) << r.clip;
      EXPECT_EQ(d.metadata["rotation"], std::to_string(r.clockwise)) << r.clip;
      EXPECT_EQ(d.metadata["PixelAspectRatio"], r.par) << r.clip;
      EXPECT_EQ(d.source_width, quarter ? 240 : 320) << r.clip;
      EXPECT_EQ(d.source_height, quarter ? 320 : 240) << r.clip;
      EXPECT_EQ(d.out_width, static_cast<int>(d.source_width * scale)) << r.clip;
      EXPECT_EQ(d.out_height, static_cast<int>(d.source_height * scale)) << r.clip;
      EXPECT_EQ(d.scale_eighths, scale == 1.0f ? 8 : 4) << r.clip;
      moviefix::Reference ref = RefFor(d, AccuracyCase{r.clip, "bt601", false, 10});
      // ffmpeg's own turning is switched off so that the named filter is the one turn applied.
      // Left on, the picture would be turned twice. The comma joins the turn to the filters that
      // follow, so it runs before scaling and conversion.
      ref.noautorotate = true;
      ref.before = r.turn + ",";
      std::vector<uint8_t> pic;
      int w, h, n;
      // Jumping from 7 back to 0 and on to 29 makes the turn hold after seeks in both directions,
      // not just for pictures read in a row.
      for (int f : {7, 0, 29}) {
        ASSERT_TRUE(d.ReadFrameAt(f, pic, w, h, n, {})) << r.clip << " frame " << f;
        EXPECT_EQ(w, d.out_width);
        EXPECT_EQ(h, d.out_height);
        EXPECT_TRUE(SamePixels(pic, moviefix::FfmpegFrame(clip, f, ref), PictureBytes(d)))
            << r.clip << " frame " << f << " at scale " << scale;
      }
    }
  }
  FFmpegDecoder plain;
  ASSERT_TRUE(plain.Open(moviefix::ByName("h264_gop24_aac.mp4").string(), 1, 1.0f, false));
  EXPECT_EQ(plain.display_rotation, 0);
  // A lookup with [] would add the missing key, so absence has to be asked with count.
  EXPECT_EQ(plain.metadata.count("rotation"), 0u);
}

// 4:2:2 pictures cannot be turned a quarter before their conversion: the
// RGB picture is turned instead, exactly as a turn of ffmpeg's own RGB.
TEST(FFmpegDecoderOpen, RotatedFourTwoTwoIsTurnedAfterItsConversion) {
  const fs::path clip = moviefix::ByName("prores422_rotate_tag90.mov");
  ASSERT_FALSE(clip.empty());
  FFmpegDecoder d;
  ASSERT_TRUE(d.Open(clip.string(), 1, 1.0f, false));
  EXPECT_EQ(d.display_rotation, 270);
  EXPECT_EQ(d.out_width, 240);
  EXPECT_EQ(d.out_height, 320);
  moviefix::Reference ref;
  ref.width = 320;  // converted as stored, then turned
  ref.height = 240;
  ref.matrix = "bt601";
  ref.noautorotate = true;
  // Here the turn follows the conversion, so the comma leads. The reference is converted at
  // 320x240 and turned to 240x320; both hold 230400 bytes, which lets the size check in SamePixels
  // pass.
  ref.after = ",transpose=cclock";
  std::vector<uint8_t> pic;
  int w, h, n;
  for (int f : {3, 0, 7}) {
    ASSERT_TRUE(d.ReadFrameAt(f, pic, w, h, n, {})) << "frame " << f;
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 320);
    EXPECT_TRUE(SamePixels(pic, moviefix::FfmpegFrame(clip, f, ref), PictureBytes(d))) << "frame " << f;
  }
}

TEST(FFmpegDecoderOpen, LibraryHardwareDecodeFallsBackToTheProcessor) {
  const AccuracyCase c{"h264_720p_untagged.mp4", "bt709", false, 12};
  const fs::path clip = moviefix::ByName(c.clip);
  FFmpegDecoder d;
  ::testing::internal::CaptureStdout();
  // The last argument asks for hardware decoding. Whether the machine running the test has a
  // device is unknown, so Open has to succeed either way.
  ASSERT_TRUE(d.Open(clip.string(), 0, 1.0f, true));
  const std::string out = ::testing::internal::GetCapturedStdout();
  // Without a device the decoder says so and goes on; with one it names it.
  EXPECT_TRUE(out.find("Hardware acceleration failed to create, falling back to CPU.") != std::string::npos ||
              out.find("Initialized native hardware acceleration: ") != std::string::npos)
      << out;
  std::vector<uint8_t> pic;
  int w, h, n;
  ASSERT_TRUE(d.ReadFrameAt(13, pic, w, h, n, {}));
  EXPECT_EQ(n, 13);
  // Which path was taken makes no difference here: the picture must equal ffmpeg's byte for byte
  // on the device as on the processor.
  EXPECT_TRUE(SamePixels(pic, moviefix::FfmpegFrame(clip, 13, RefFor(d, c)), PictureBytes(d)));
}

TEST(FFmpegDecoderOpen, LyingNamesAndNoiseNeverCrash) {
  const fs::path dir = moviefix::Root();
  // A movie under another container's extension opens by its content.
  const fs::path avi = moviefix::ByName("mjpeg420.avi");
  const fs::path renamed = dir / "really_avi.mp4";
  // Overwriting lets the test run again over the files of an earlier run; without it copy_file
  // would report an error.
  fs::copy_file(avi, renamed, fs::copy_options::overwrite_existing);
  FFmpegDecoder d;
  ASSERT_TRUE(d.Open(renamed.string(), 1, 1.0f, false));
  EXPECT_EQ(d.frame_count, 25);
  moviefix::Reference r;
  r.width = d.out_width;
  r.height = d.out_height;
  r.matrix = "bt601";
  r.full_range = true;
  std::vector<uint8_t> pic;
  int w, h, n;
  ASSERT_TRUE(d.ReadFrameAt(9, pic, w, h, n, {}));
  // The reference is made from the original .avi, so a match shows that the name did not change
  // how the stream was read.
  EXPECT_TRUE(SamePixels(pic, moviefix::FfmpegFrame(avi, 9, r), PictureBytes(d)));

  // Noise and a movie cut to its first bytes: refused with one of the fixed
  // messages, or opened and failing its reads, never a crash or a hang.
  const fs::path noise = dir / "noise.mov";
  {
    std::ofstream o(noise, std::ios::binary | std::ios::trunc);
    // The fixed start value gives the same noise on every run, so a failure can be repeated. The
    // unsigned product wraps around by definition, and the top byte is taken because the low bits
    // of such a generator repeat quickly.
    uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
      x = x * 1664525u + 1013904223u;
      o.put(static_cast<char>(x >> 24));
    }
  }
  const fs::path head = dir / "first_bytes.mp4";
  {
    std::ifstream in(moviefix::ByName("h264_gop24_aac.mp4"), std::ios::binary);
    std::vector<char> bytes(4096);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // gcount is what was really read, so a source shorter than 4096 bytes would give a shorter
    // file and not one padded with zeros.
    std::ofstream(head, std::ios::binary | std::ios::trunc).write(bytes.data(), in.gcount());
  }
  for (const fs::path& f : {noise, head}) {
    FFmpegDecoder e;
    ::testing::internal::CaptureStdout();
    const bool ok = e.Open(f.string(), 1, 1.0f, false);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Either outcome is allowed, but each has its duty: a refusal must print an error, and an
    // accepted file must end its reads with a fail_kind set.
    if (!ok) {
      EXPECT_NE(out.find("[FFmpegDecoder] Error: "), std::string::npos) << f;
      continue;
    }
    int reads = 0;
    while (e.ReadNextFrame(pic, w, h, n) && reads < 1000) ++reads;
    // The bound turns a decoder that hands out pictures without end into a failed check. The loop
    // stops at 1000, which this line rejects.
    EXPECT_LT(reads, 1000) << f;
    EXPECT_NE(e.fail_kind, 0) << f;
  }
}

TEST(FFmpegDecoderOpen, BadFilesFailWithTheirMessageAndLeaveADecoderClosed) {
  const fs::path dir = moviefix::Root();
  fs::create_directories(dir);
  const fs::path r3d = dir / "camera_A001.R3D";
  // The content is plain text, as in TextAsMov, so the different message expected for this row
  // comes with the .R3D name.
  std::ofstream(r3d) << "not read";
  struct Row {
    fs::path file;
    std::string message;
  };
  const std::vector<Row> rows = {
      {moviefix::ZeroBytes(), "[FFmpegDecoder] Error: Could not open file: "},
      {moviefix::TextAsMov(), "[FFmpegDecoder] Error: Could not open file: "},
      {dir / "missing_clip.mov", "[FFmpegDecoder] Error: Could not open file: "},
      {r3d, "[FFmpegDecoder] Error: Could not open R3D file: "},
  };
  for (const Row& r : rows) {
    FFmpegDecoder d;
    ::testing::internal::CaptureStdout();
    const bool ok = d.Open(r.file.string(), 0, 1.0f, false);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok) << r.file;
    // The path follows the message directly, so the two are searched for as one string.
    EXPECT_NE(out.find(r.message + r.file.string()), std::string::npos) << out;
    EXPECT_FALSE(d.IsOpen());
    EXPECT_EQ(d.frame_count, 0);
    std::vector<uint8_t> pic;
    int w, h, n;
    // A decoder whose Open failed must refuse reads and seeks instead of touching a stream it does
    // not have. Both report a fail_kind of 2, apart from the 1 of a normal end.
    EXPECT_FALSE(d.ReadNextFrame(pic, w, h, n));
    EXPECT_EQ(d.fail_kind, 2);
    EXPECT_FALSE(d.SeekToFrame(3, {}, false));
    EXPECT_EQ(d.fail_kind, 2);
  }
}

TEST(FFmpegDecoderOpen, StreamWithoutDurationsIsCountedByPacketsAndSoughtFromTheStart) {
  const fs::path clip = moviefix::Elementary();
  ASSERT_FALSE(clip.empty());
  FFmpegDecoder d;
  ASSERT_TRUE(d.Open(clip.string(), 1, 1.0f, false));
  EXPECT_EQ(d.frame_count_source, 4u);
  // With no durations to work from, the length comes from counting packets, and this flag says so.
  EXPECT_TRUE(d.counted_by_scan);
  EXPECT_EQ(d.frame_count, 40);
  moviefix::Reference ref;
  ref.width = d.out_width;
  ref.height = d.out_height;
  ref.matrix = "bt601";
  std::vector<uint8_t> pic;
  int w, h, n;
  // Going from 31 back to 12 is the step that needs a fresh start, and 39 is the last of the 40
  // pictures, so a count off by one would show there.
  for (int f : {31, 12, 39}) {
    ASSERT_TRUE(d.ReadFrameAt(f, pic, w, h, n, {}));
    EXPECT_EQ(n, f);
    EXPECT_TRUE(SamePixels(pic, moviefix::FfmpegFrame(clip, f, ref), PictureBytes(d))) << "frame " << f;
    EXPECT_EQ(d.frame_count, 40) << "a reopen keeps the counted length";
  }
}

// The metadata view's stream facts: codec, picture format and depth, rate,
// colour tags and the sound, read from clips made here.
TEST(FFmpegDecoderOpen, MetadataCarriesTheStreamFacts) {
  struct Case {
    const char* clip;
    std::map<std::string, std::string> want;
    std::vector<std::string> absent;
  };
  // A whole frame rate is shown as it is, a fractional one with its quotient behind it: 30000 /
  // 1001 gives 29.97. The keys in absent must be missing altogether, not present with an empty
  // value.
  const Case cases[] = {
      {"prores422.mov",
       {{"codec", "prores (Standard)"}, {"pix_fmt", "yuv422p10le"}, {"bit_depth", "10"}, {"frame_rate", "24"},
        {"width", "640"}, {"height", "360"}},
       {"audio_codec"}},
      {"h264_2997df.mov",
       {{"codec", "h264 (Constrained Baseline)"}, {"bit_depth", "8"}, {"frame_rate", "29.97 (30000/1001)"}, {"timecode", "00:00:59;28"}},
       {"audio_codec", "audio_channels"}},
      {"h264_51_44k.mov",
       {{"audio_codec", "aac"}, {"audio_sample_rate", "44100"}, {"audio_channels", "6"}, {"audio_layout", "5.1"},
        {"audio_sample_format", "fltp"}, {"frame_rate", "25"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    FFmpegDecoder d;
    ASSERT_TRUE(d.Open(moviefix::ByName(c.clip).string(), 1, 1.0f, false));
    for (const auto& [key, value] : c.want) {
      // Checked before the lookup because [] on a map creates a missing key with an empty value,
      // which would hide the difference between missing and empty.
      ASSERT_TRUE(d.metadata.count(key)) << key;
      EXPECT_EQ(d.metadata[key], value) << key;
    }
    for (const std::string& key : c.absent) EXPECT_EQ(d.metadata.count(key), 0u) << key;
  }
  // Colour tags are shown when the stream carries them, never as "unknown".
  const fs::path tagged = moviefix::Clip("h264_bt709_tagged.mp4",
                                         moviefix::Src{320, 240, "24", 12} +
                                             " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -color_primaries bt709"
                                             " -color_trc bt709 -colorspace bt709 -color_range tv");
  FFmpegDecoder t;
  ASSERT_TRUE(t.Open(tagged.string(), 1, 1.0f, false));
  EXPECT_EQ(t.metadata["color_primaries"], "bt709");
  EXPECT_EQ(t.metadata["color_transfer"], "bt709");
  EXPECT_EQ(t.metadata["color_matrix"], "bt709");
  EXPECT_EQ(t.metadata["color_range"], "tv");
  FFmpegDecoder u;
  ASSERT_TRUE(u.Open(moviefix::ByName("h264_720p_untagged.mp4").string(), 1, 1.0f, false));
  // An untagged stream must leave the keys out. The picture is still converted with a matrix
  // chosen from its size, but that choice is not shown as if the stream had said it.
  EXPECT_EQ(u.metadata.count("color_primaries"), 0u);
  EXPECT_EQ(u.metadata.count("color_transfer"), 0u);
}

TEST(FFmpegDecoderOpen, MetadataCarriesTheTimecode) {
  FFmpegDecoder d;
  ASSERT_TRUE(d.Open(moviefix::ByName("h264_2997df.mov").string(), 1, 1.0f, false));
  // The tolerance is tight enough to tell the exact 30000/1001 from a rounded 29.97, which is off
  // by about 0.00003 and would drift over a long clip.
  EXPECT_NEAR(d.fps, 30000.0 / 1001.0, 1e-9);
  ASSERT_TRUE(d.metadata.count("timecode"));
  // The semicolon before the frame number is the usual mark of drop-frame timecode, so it has to
  // be kept and not turned into a colon.
  EXPECT_EQ(d.metadata["timecode"], "00:00:59;28");
  FFmpegDecoder e;
  ASSERT_TRUE(e.Open(moviefix::ByName("h264_23976.mov").string(), 1, 1.0f, false));
  EXPECT_NEAR(e.fps, 24000.0 / 1001.0, 1e-9);
  EXPECT_EQ(e.frame_count, 60);
  EXPECT_FALSE(e.intra_only);
  FFmpegDecoder p;
  ASSERT_TRUE(p.Open(moviefix::ByName("prores4444_alpha_odd.mov").string(), 1, 1.0f, false));
  EXPECT_TRUE(p.intra_only);
  EXPECT_TRUE(p.has_alpha);
  EXPECT_TRUE(p.deep_color);
}

TEST(FFmpegDecoderSeek, SafetyLimitGivesAnInexactFrameThatSaysWhichItIs) {
  const fs::path clip = moviefix::LongGop();
  ASSERT_FALSE(clip.empty());
  FFmpegDecoder d;
  ASSERT_TRUE(d.Open(clip.string(), 1, 1.0f, false));
  ::testing::internal::CaptureStdout();
  // Reaching 400 means decoding on from a distant keyframe. The seek gives up after 300 pictures,
  // 0 to 299, and keeps the last one ready, so the outcome is neither exact nor a failure.
  const SeekOutcome s = d.SeekToFrame(400, {}, false);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(s.inexact());
  EXPECT_TRUE(d.frame_ready);
  EXPECT_EQ(d.ready_frame, 299);
  EXPECT_NE(out.find("safety limit reached (300 frames). Returning fallback frame: 299"), std::string::npos);
  std::vector<uint8_t> pic;
  int w, h, n;
  // The picture the seek left ready is what the next read returns, with its true number 299 and
  // not the 400 asked for.
  ASSERT_TRUE(d.ReadNextFrame(pic, w, h, n));
  EXPECT_EQ(n, 299);
  // ReadFrameAt reads on from there to the frame asked for.
  ASSERT_TRUE(d.ReadFrameAt(400, pic, w, h, n, {}));
  EXPECT_EQ(n, 400);
}

// Transport streams have no index: the container lands on any packet, and
// before the first keyframe in the stream's decode order. Every seek must
// still reach its frame, whichever frame the decoder was at.
TEST(FFmpegDecoderSeek, TransportStreamsReachTheFrameAskedForFromAnywhere) {
  for (const char* name : {"mpeg2_gop12.ts", "h264_gop12.ts"}) {
    const fs::path clip = moviefix::ByName(name);
    ASSERT_FALSE(clip.empty()) << name;
    FFmpegDecoder d;
    ASSERT_TRUE(d.Open(clip.string(), 1, 1.0f, false)) << name;
    const int last = static_cast<int>(d.frame_count) - 1;
    // 60 pictures with a keyframe every 12 put the keyframes at 0, 12, 24, 36 and 48; the targets
    // below are chosen around these.
    ASSERT_EQ(last, 59) << name;
    moviefix::Reference ref;
    ref.width = d.out_width;
    ref.height = d.out_height;
    ref.matrix = "bt601";
    std::vector<uint8_t> pic;
    int w, h, n;
    // The last frame, back into the first keyframe's pictures, across a
    // keyframe, and the last frame again from the first.
    for (int target : {last, 0, 11, 5, 12, 13, 35, 2, last, 1}) {
      // The same decoder goes through all targets, so each seek starts from where the one before
      // it ended.
      const SeekOutcome s = d.SeekToFrame(target, {}, false);
      EXPECT_TRUE(s.exact()) << name << " frame " << target;
      EXPECT_EQ(d.ready_frame, target) << name;
      ASSERT_TRUE(d.ReadNextFrame(pic, w, h, n)) << name << " frame " << target;
      EXPECT_EQ(n, target) << name;
      EXPECT_TRUE(SamePixels(pic, moviefix::FfmpegFrame(clip, target, ref), PictureBytes(d)))
          << name << " frame " << target;
    }
    // first_only lands on a keyframe at or before the target.
    ASSERT_TRUE(d.SeekToFrame(30, {}, true).exact()) << name;
    EXPECT_LE(d.ready_frame, 30) << name;
    // For target 30 the nearest keyframe is 24, but without an index an earlier one is acceptable
    // too, so the check asks for a multiple of 12 that is not above 30.
    EXPECT_EQ(d.ready_frame % 12, 0) << name;
  }
}

TEST(FFmpegDecoderSeek, BeyondTheEndGivesTheLastFrameWithEndOfFile) {
  FFmpegDecoder d;
  ASSERT_TRUE(d.Open(moviefix::ByName("h264_gop24_aac.mp4").string(), 1, 1.0f, false));
  ::testing::internal::CaptureStdout();
  const SeekOutcome s = d.SeekToFrame(90, {}, false);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(s.inexact());
  // The end of the stream is reported together with a usable picture: frame 74, the last of 75, is
  // ready although 90 was asked for. Callers must look at the outcome and not at fail_kind alone.
  EXPECT_EQ(d.fail_kind, 1);
  EXPECT_EQ(d.ready_frame, 74);
  EXPECT_NE(out.find("EOF reached during seek. Returning fallback frame: 74"), std::string::npos);
}

TEST(FFmpegDecoderSeek, StopCallbackAbandonsWithNoFailure) {
  FFmpegDecoder d;
  ASSERT_TRUE(d.Open(moviefix::ByName("h264_gop24_aac.mp4").string(), 1, 1.0f, false));
  int calls = 0;
  // The callback says stop the first time it is asked, so the seek is abandoned before it has a
  // picture.
  const SeekOutcome s = d.SeekToFrame(40, [&] { return ++calls >= 1; }, false);
  EXPECT_FALSE(s);
  // A fail_kind of 0 is what tells a seek that was called off from one that failed, as both come
  // back false.
  EXPECT_EQ(d.fail_kind, 0);
  EXPECT_FALSE(d.frame_ready);
  // first_only lands on the keyframe at or before the target.
  ASSERT_TRUE(d.SeekToFrame(40, {}, true));
  // Keyframes lie at 0, 24 and 48 around the target, so 40 lands on 24. That it works also shows
  // the abandoned seek left the decoder usable.
  EXPECT_EQ(d.ready_frame, 24);
}

TEST(FFmpegDecoderSeek, KeyframeListFollowsTheIndex) {
  FFmpegDecoder d;
  ASSERT_TRUE(d.Open(moviefix::ByName("h264_gop24_aac.mp4").string(), 1, 1.0f, false));
  d.BuildKeyframeList();
  // With a keyframe every 24 pictures, 75 pictures give 0, 24, 48 and 72, and 74 is the last
  // number in the index.
  EXPECT_EQ(d.keyframes, (std::vector<int32_t>{0, 24, 48, 72}));
  EXPECT_EQ(d.last_index_frame, 74);
  const int count = d.keyframes_index_count;
  // Building again over an unchanged index must add nothing, or the keyframes would be listed
  // twice.
  d.BuildKeyframeList();
  EXPECT_EQ(d.keyframes_index_count, count);
  EXPECT_EQ(d.keyframes.size(), 4u);
}

TEST(FFmpegDecoderRead, TruncatedClipEndsEarlyWithEndOfStream) {
  const fs::path clip = moviefix::Truncated();
  ASSERT_FALSE(clip.empty());
  FFmpegDecoder d;
  ASSERT_TRUE(d.Open(clip.string(), 1, 1.0f, false));
  // The count comes from what the container announces, so it stays at 100 although the data stops
  // earlier. Callers cannot take it as a promise that each of those pictures can be read.
  EXPECT_EQ(d.frame_count, 100);
  std::vector<uint8_t> pic;
  int w, h, n = -1, last = -1;
  while (d.ReadNextFrame(pic, w, h, n)) last = n;
  EXPECT_GT(last, 10);
  // How far the data reaches is not pinned to one frame; it must get beyond 10 and stop before the
  // announced last frame, 99.
  EXPECT_LT(last, 99);
  EXPECT_NE(d.fail_kind, 0);
  // A seek into the missing part gives the last frame there is, flagged.
  const SeekOutcome s = d.SeekToFrame(98, {}, false);
  // Either a flagged fallback picture or a plain failure will do; an exact result would claim a
  // picture the file does not hold.
  EXPECT_TRUE(s.inexact() || !s);
}

TEST(YuvColour, MatrixAndRangeComeFromTheStreamElseFromTheSize) {
  struct Row {
    // The first three are FFmpeg's enum values as plain integers, in the order ChooseYuvColour
    // takes them. A matrix tag wins over the size, and the size decides when the tag is 2,
    // unspecified. Tag 6 comes back as 5 since both stand for the BT.601 matrix.
    int cs, range, fmt, w, h;
    int matrix;
    bool full;
  };
  // Values: AVCOL_SPC_BT709 1, UNSPECIFIED 2, BT470BG 5, SMPTE170M 6, BT2020_NCL 9;
  // AVCOL_RANGE_MPEG 1, JPEG 2; AV_PIX_FMT_YUV420P 0, YUVJ420P 12.
  const std::vector<Row> rows = {
      {1, 1, 0, 720, 576, 1, false},   // tagged BT.709 on SD stays BT.709
      {6, 1, 0, 1920, 1080, 5, false}, // tagged BT.601 on HD stays BT.601
      {2, 0, 0, 1920, 1080, 1, false}, // untagged HD: BT.709
      {2, 0, 0, 1280, 720, 1, false},
      {2, 0, 0, 1024, 576, 5, false},  // untagged SD: BT.601
      {5, 2, 0, 640, 480, 5, true},    // full range from color_range
      {2, 0, 12, 640, 480, 5, true},   // full range from a JPEG format
      {9, 1, 0, 3840, 2160, 9, false},
  };
  for (const Row& r : rows) {
    const YuvColourChoice c = ChooseYuvColour(r.cs, r.range, r.fmt, r.w, r.h);
    EXPECT_EQ(c.sws_matrix, r.matrix) << r.cs << " " << r.w << "x" << r.h;
    // Full range can come from the range tag or from the pixel format alone, so a JPEG format with
    // range 0 still gives true.
    EXPECT_EQ(c.full_range, r.full) << r.cs << " " << r.w << "x" << r.h;
  }
}

TEST(SourceSignatureTest, UnknownIsZeroKnownIsStableForTenSeconds) {
  const fs::path dir = moviefix::Root();
  fs::create_directories(dir);
  EXPECT_EQ(SourceSignature((dir / "no_such_file.mov").string()), 0u);
  const fs::path f = dir / "sig_probe.bin";
  { std::ofstream(f, std::ios::binary) << "one"; }
  // The stream that wrote the file is closed at the end of its braces, so the text is on disk
  // before the signature is taken.
  const uint64_t a = SourceSignature(f.string());
  EXPECT_NE(a, 0u);
  { std::ofstream(f, std::ios::binary) << "a longer text"; }
  // The file has grown from 3 to 13 bytes, yet the remembered value comes back. This holds as long
  // as the two calls are less than 10 s apart.
  EXPECT_EQ(SourceSignature(f.string()), a) << "memoised for 10 s";
  // 3 and 13 are the lengths of the two texts written above, so without the memo the second
  // signature would have differed. Both arguments must count, and equal arguments must give equal
  // results.
  EXPECT_NE(source_signature_detail::SignatureOf(3, 100), source_signature_detail::SignatureOf(13, 100));
  EXPECT_NE(source_signature_detail::SignatureOf(3, 100), source_signature_detail::SignatureOf(3, 101));
  EXPECT_EQ(source_signature_detail::SignatureOf(3, 100), source_signature_detail::SignatureOf(3, 100));
}

}  // namespace
