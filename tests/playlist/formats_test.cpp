/*
 * Checks how timelines, shot lists and edit lists of other tools become playlist rows. The first
 * cases call PlaylistFormats directly: the reader takes the text, the folder its relative paths
 * start from and an existence test, and gives either paths or an error. Its helpers for URLs, text
 * encoding, sequence names and relative paths are also tried alone. The OpenAnyFormatTest cases
 * then open files through a PlaylistManager, to see that rows are appended or replaced and that a
 * file that fails or lists nothing leaves the open playlist alone.
 */
#include <cstdio>
#include <cstdlib>
#include <set>

#include "playlist/playlist_file.h"
#include "playlist/playlist_formats.h"
#include "playlist_test_support.h"

namespace {

using PlaylistFormats::Kind;

// For input that must be readable. A failed read is reported here and goes on as an empty list, so
// a case that expects no paths still fails on an error. The existence test says no to every name,
// which keeps the results independent of the disk.
std::vector<std::string> PathsOf(Kind kind, const std::string& text, const std::string& folder = "/edl") {
  const auto r = PlaylistFormats::ReadOtherPlaylist(kind, text, folder, [](const std::string&) { return false; });
  EXPECT_TRUE(r.paths.has_value()) << r.error;
  return r.paths.value_or(std::vector<std::string>());
}

std::string Fixture(const std::string& name) { return pltest::ReadText(std::string(VP_FIXTURES) + "/otio/" + name); }
std::string OwnFixture(const std::string& name) {
  return pltest::ReadText(std::string(VP_FIXTURES) + "/playlist/" + name);
}

TEST(Otio, RealTimelines) {
  const std::vector<std::string> cut = {"/folder/titles.mov", "/folder/wind-up.mov", "/folder/punchline.mov",
                                        "/folder/credits.mov"};
  EXPECT_EQ(PathsOf(Kind::Otio, Fixture("simple_cut.otio")), cut);
  EXPECT_EQ(PathsOf(Kind::Otio, Fixture("transition.otio")), cut);  // the transition adds nothing
  // Clips with missing media references and gaps give no paths.
  EXPECT_TRUE(PathsOf(Kind::Otio, Fixture("multitrack.otio")).empty());
  EXPECT_TRUE(PathsOf(Kind::Otio, Fixture("clip_example.otio")).empty());
}

TEST(Otio, TracksReferencesAndDisabledItems) {
  auto clip = [](const std::string& url, bool enabled = true) {
    return nlohmann::json{{"OTIO_SCHEMA", "Clip.2"},
                          {"enabled", enabled},
                          {"media_reference", {{"OTIO_SCHEMA", "ExternalReference.1"}, {"target_url", url}}}};
  };
  // A clip with two references: the active key picks the proxy, and with the key erased
  // DEFAULT_MEDIA is used, which gives /full.mov.
  nlohmann::json proxy = {{"OTIO_SCHEMA", "Clip.2"},
                          {"active_media_reference_key", "proxy"},
                          {"media_references",
                           {{"DEFAULT_MEDIA", {{"target_url", "file:///full.mov"}}},
                            {"proxy", {{"target_url", "file:///proxy.mov"}}}}}};
  nlohmann::json plain_default = proxy;
  plain_default.erase("active_media_reference_key");
  const nlohmann::json timeline = {
      {"OTIO_SCHEMA", "Timeline.1"},
      {"tracks",
       {{"OTIO_SCHEMA", "Stack.1"},
        {"children",
         {{{"OTIO_SCHEMA", "Track.1"},
           {"kind", "Video"},
           {"children", {clip("file:///v1/a.mov"), {{"OTIO_SCHEMA", "Gap.1"}}, clip("file:///v1/off.mov", false),
                         clip("file:///v1/b.mov")}}},
          {{"OTIO_SCHEMA", "Track.1"}, {"kind", "Audio"}, {"children", {clip("file:///audio.wav")}}},
          {{"OTIO_SCHEMA", "Track.1"}, {"kind", "Video"}, {"enabled", false}, {"children", {clip("file:///x.mov")}}},
          {{"OTIO_SCHEMA", "Track.1"}, {"kind", "Video"}, {"children", {proxy, plain_default}}}}}}}};
  // Rows come track after track, in the order of the children. The gap, the disabled clip, the
  // audio track and the disabled track are passed over, so four of the seven clips are left.
  EXPECT_EQ(PathsOf(Kind::Otio, timeline.dump()),
            (std::vector<std::string>{"/v1/a.mov", "/v1/b.mov", "/proxy.mov", "/full.mov"}));
}

TEST(Otio, NotATimeline) {
  auto r = PlaylistFormats::ReadOtherPlaylist(Kind::Otio, "{ nope", "", nullptr);
  EXPECT_FALSE(r.paths);
  EXPECT_EQ(r.error, "not JSON: no OTIO timeline");
  r = PlaylistFormats::ReadOtherPlaylist(Kind::Otio, "{}", "", nullptr);
  EXPECT_FALSE(r.paths);  // valid JSON without any "OTIO_SCHEMA" is no timeline
  // A hundred thousand nested arrays are well-formed JSON, but code that recurses once per level
  // could use up the stack on them. The read has to come back with a refusal instead.
  r = PlaylistFormats::ReadOtherPlaylist(Kind::Otio, std::string(100000, '[') + std::string(100000, ']'), "", nullptr);
  EXPECT_FALSE(r.paths);
  EXPECT_EQ(PlaylistFormats::ReadOtherPlaylist(Kind::Vpl, "{}", "", nullptr).error, "a .vpl is read by LoadFromJson");
}

TEST(Otio, TargetUrls) {
  const std::pair<std::string, std::string> cases[] = {
      {"file:///mnt/show/a%20b.mov", "/mnt/show/a b.mov"},
      {"file:///C:/show/a.mov", "C:/show/a.mov"},
      {"file://C:/show/a.mov", "C:/show/a.mov"},
      {"file://Server/share/a.mov", "//server/share/a.mov"},
      {"file://localhost/mnt/a.mov", "/mnt/a.mov"},
      {"FILE:///upper.mov", "/upper.mov"},
      {"https://host/a%20b.mov", "https://host/a%20b.mov"},
      {"/plain/a%20b.mov", "/plain/a%20b.mov"},
      {"file:///end%2", "/end%2"},
      {"file:///bad%zz", "/bad%zz"},
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(PlaylistFormats::PathOfTargetUrl(url), path) << url;
}

TEST(Csv, ShotListsAsSpreadsheetsWriteThem) {
  // Header names are matched without regard to case or the blanks around them, and the carriage
  // return of a Windows line end must not stay in the last field.
  EXPECT_EQ(PathsOf(Kind::Csv, " Path ,Shot\r\n/a.mov,SH010\r\n/b.mov,SH020\r\n"),
            (std::vector<std::string>{"/a.mov", "/b.mov"}));
  // With both columns present url wins over file, although file comes first.
  EXPECT_EQ(PathsOf(Kind::Csv, "file,url\n/f.mov,/u.mov\n"), (std::vector<std::string>{"/u.mov"}));
  // A comma inside quotes belongs to the field, and a doubled quote stands for one. SH2 has an
  // empty path and SH3 no second field, so neither adds a row, while the last line counts even
  // without a line end.
  EXPECT_EQ(PathsOf(Kind::Csv, "shot,path\nSH1,\"/with \"\"quotes\"\", and comma.mov\"\nSH2,,\nSH3\n,/last.mov"),
            (std::vector<std::string>{"/with \"quotes\", and comma.mov", "/last.mov"}));
  EXPECT_EQ(PathsOf(Kind::Csv, "\xEF\xBB\xBFpath\n/bom.mov\n"), (std::vector<std::string>{"/bom.mov"}));
  // A header without rows is a valid, empty list; a header without a path column, or no text at
  // all, is an error, as the checks further down show.
  EXPECT_TRUE(PathsOf(Kind::Csv, "path\n").empty());
  // Windows-1252 text, also behind a byte-order mark.
  EXPECT_EQ(PathsOf(Kind::Csv, "path\n/caf\xE9.mov\n"), (std::vector<std::string>{"/caf\xC3\xA9.mov"}));
  // In Windows-1252 the byte 80 is the euro sign, E2 82 AC in UTF-8. Read as Latin-1 it would come
  // out as a control character. The mark at the start claims UTF-8, so it cannot be taken at its
  // word.
  EXPECT_EQ(PathsOf(Kind::Csv, "\xEF\xBB\xBFpath\n/caf\xE9\x80.mov\n"),
            (std::vector<std::string>{"/caf\xC3\xA9\xE2\x82\xAC.mov"}));
  const std::string utf8 = "path\n/\xE6\x97\xA5\xE6\x9C\xAC.mov\n";
  // Text that is already valid UTF-8 must pass unchanged; converted again, each of its bytes from
  // 80 up would become a character of its own.
  EXPECT_EQ(PathsOf(Kind::Csv, utf8), (std::vector<std::string>{"/\xE6\x97\xA5\xE6\x9C\xAC.mov"}));
  const auto bad = PlaylistFormats::ReadOtherPlaylist(Kind::Csv, "shot,name\nx,y\n", "", nullptr);
  EXPECT_FALSE(bad.paths);
  EXPECT_EQ(bad.error, "no path, file, filepath or url column in the header");
  EXPECT_FALSE(PlaylistFormats::ReadOtherPlaylist(Kind::Csv, "", "", nullptr).paths);
  // An open quote runs to the end of the text and the field still counts. The result is relative,
  // so it gets the default folder /edl.
  EXPECT_EQ(PathsOf(Kind::Csv, "path\n\"unterminated"), (std::vector<std::string>{"/edl/unterminated"}));
}

TEST(Csv, Windows1252Table) {
  // Windows-1252 assigns nothing to 81 and 9D, so each becomes the replacement character EF BF BD,
  // while FF is an ordinary letter, C3 BF.
  EXPECT_EQ(PlaylistFormats::AsUtf8("\x81\x9D\xFF"), "\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xBF");
  // Bytes that do not form valid UTF-8 are converted one at a time: C0 becomes C3 80 and 80 the
  // euro sign.
  EXPECT_EQ(PlaylistFormats::AsUtf8("\xC0\x80"), "\xC3\x80\xE2\x82\xAC");  // overlong: not UTF-8
  EXPECT_EQ(PlaylistFormats::AsUtf8("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xE2\x82\xAC");  // a surrogate
}

// A CMX 3600 list as an editing system exports it: title, drop-frame
// timecode, transitions, comments with clip and source file names.
const char* kEdl =
    "TITLE: REEL_01_CONFORM\r\n"
    "FCM: DROP FRAME\r\n"
    "\r\n"
    "001  A001C003 V     C        01:00:00;00 01:00:04;12 00:59:58;00 01:00:02;12\r\n"
    "* FROM CLIP NAME:  A001C003_220101_R1AB.mov  \r\n"
    "* COMMENT: hero plate\r\n"
    "\r\n"
    "002  A002C001 V     C        01:00:10;02 01:00:12;00 01:00:02;12 01:00:04;10\r\n"
    "002  A002C007 V     D    024 01:00:20;00 01:00:22;00 01:00:04;10 01:00:06;10\r\n"
    "* FROM CLIP NAME: A002C001.mov\r\n"
    "* TO CLIP NAME: A002C007.mov\r\n"
    "* from clip name: lower.mov\r\n"
    "003  AX       V     C        00:00:00:00 00:00:03:00 01:00:06;10 01:00:09;10\r\n"
    "* FROM CLIP NAME: shot_0030.mov\r\n"
    "* SOURCE FILE: /mnt/show/plates/shot_0030.mov\r\n"
    "004  BL       V     C        00:00:00:00 00:00:01:00 01:00:09;10 01:00:10;10\r\n"
    "* FROM CLIP NAME:\r\n"
    "005  A001C003 V     C        01:00:05;00 01:00:06;00 01:00:10;10 01:00:11;10\r\n"
    "* FROM CLIP NAME: A001C003_220101_R1AB.mov\r\n"
    "M2   A001C003       047.6                01:00:05;00\r\n";

TEST(Edl, EditorExports) {
  // Event 002, a dissolve, gives one row, for its TO CLIP NAME. In 003 the full SOURCE FILE path
  // takes the place of the clip name, 004 has an empty name and adds nothing, and 005 gets a row
  // of its own although its clip was already listed for 001.
  EXPECT_EQ(PathsOf(Kind::Edl, kEdl, "/conform"),
            (std::vector<std::string>{"/conform/A001C003_220101_R1AB.mov", "/conform/A002C007.mov",
                                      "/mnt/show/plates/shot_0030.mov", "/conform/A001C003_220101_R1AB.mov"}));
  EXPECT_EQ(PathsOf(Kind::Edl, "* FROM CLIP NAME: sub/a.mov\n", "/root"), (std::vector<std::string>{"/root/sub/a.mov"}));
  EXPECT_EQ(PathsOf(Kind::Edl, "* FROM CLIP NAME: /abs/a.mov\n", "/root"), (std::vector<std::string>{"/abs/a.mov"}));
  EXPECT_TRUE(PathsOf(Kind::Edl, "TITLE: empty\n").empty());
  // Windows-1252 clip names come out in UTF-8.
  EXPECT_EQ(PathsOf(Kind::Edl, "* FROM CLIP NAME: caf\xE9.mov\n", "/r"), (std::vector<std::string>{"/r/caf\xC3\xA9.mov"}));
}

// As OpenTimelineIO's writer saves a review: non-finite metadata numbers,
// image sequences, a relative URL, an audio track.
TEST(Otio, TimelineAsTheToolWritesIt) {
  // An image sequence is listed by the file of its first frame, and relative references start from
  // the folder passed in.
  EXPECT_EQ(PathsOf(Kind::Otio, OwnFixture("review_day.otio"), "/reviews/day3"),
            (std::vector<std::string>{"/shows/vr/sh010/comp/v003/sh010_comp_v003.1001.exr",
                                      "/reviews/day3/plates/sh020_plate.mov",
                                      "/reviews/day3/renders/sh030/sh030_layout_000007.dpx"}));
}

TEST(Otio, NonFiniteNumbersOutsideStringsOnly) {
  // JSON has no such numbers, so they become null, but only outside strings and as whole words. In
  // "a\"NaN" the escaped quote does not end the string; a scan that missed the backslash would
  // change the text after it.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"a": NaN, "b": [Infinity, -Infinity, Inf, -Inf, +Infinity]})",
       R"({"a": null, "b": [null, null, null, null, null]})"},
      {R"({"NaN": "Infinity -Inf", "x": "a\"NaN"})", R"({"NaN": "Infinity -Inf", "x": "a\"NaN"})"},
      {R"({"Infinite": 1, "NaNa": 2})", R"({"Infinite": 1, "NaNa": 2})"},
      {"[NaN]", "[null]"},
      {"[InfinityX]", "[InfinityX]"},  // not a number word: stays, and stays invalid
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(PlaylistFormats::FiniteJsonText(in), out) << in;
  // Strict JSON is still refused when the words do not make it valid.
  EXPECT_FALSE(PlaylistFormats::ReadOtherPlaylist(Kind::Otio, "[InfinityX]", "", nullptr).paths);
}

TEST(Otio, ImageSequenceReferences) {
  auto seq = [](nlohmann::json fields) {
    fields["OTIO_SCHEMA"] = "ImageSequenceReference.1";
    return fields;
  };
  // The path is base, prefix, frame number and suffix, with a slash added where the base lacks
  // one. Padding counts digits without the sign, so -5 at width 3 gives -005. Without a start
  // frame or padding the number is a plain 1, and a reference with no fields gives no path at all.
  const std::pair<nlohmann::json, std::string> cases[] = {
      {seq({{"target_url_base", "file:///r/"}, {"name_prefix", "a."}, {"name_suffix", ".exr"},
            {"start_frame", 1001}, {"frame_zero_padding", 4}}),
       "/r/a.1001.exr"},
      {seq({{"target_url_base", "file:///r"}, {"name_prefix", "a_"}, {"name_suffix", ".png"},
            {"start_frame", 1}, {"frame_zero_padding", 0}}),
       "/r/a_1.png"},
      {seq({{"target_url_base", "file:///r/"}, {"name_prefix", "neg."}, {"name_suffix", ".dpx"},
            {"start_frame", -5}, {"frame_zero_padding", 3}}),
       "/r/neg.-005.dpx"},
      {seq({{"target_url_base", "/plain/%20dir/"}, {"name_prefix", "p."}, {"name_suffix", ".tif"}}), "/plain/%20dir/p.1.tif"},
      {seq({}), ""},
  };
  for (const auto& [ref, path] : cases) EXPECT_EQ(PlaylistFormats::ImageSequenceFirstFrame(ref), path) << ref.dump();
  // A clip whose sequence names nothing adds no path.
  const nlohmann::json clip = {{"OTIO_SCHEMA", "Clip.2"}, {"media_reference", seq({})}};
  EXPECT_TRUE(PathsOf(Kind::Otio, clip.dump()).empty());
}

TEST(Formats, RelativePathsAreReadBesideTheFile) {
  // A relative path is joined to the folder and its dots are worked out:
  // made/../../movies/vp9.webm in /show/list steps back over made and list and ends at
  // /show/movies/vp9.webm. Climbing past the root stops there. Absolute paths, drives, shares and
  // URLs count as whole.
  const std::pair<std::string, std::string> cases[] = {
      {"a.mov", "/show/list/a.mov"},
      {"./sub/a.mov", "/show/list/sub/a.mov"},
      {"../up/a.mov", "/show/up/a.mov"},
      {"made/../../movies/vp9.webm", "/show/movies/vp9.webm"},
      {"sub/./b.mov", "/show/list/sub/b.mov"},
      {"../../../../x.mov", "/x.mov"},
      {"/abs/a.mov", "/abs/a.mov"},
      {"C:/drive/a.mov", "C:/drive/a.mov"},
      {"//server/share/a.mov", "//server/share/a.mov"},
      {"https://host/a.mov", "https://host/a.mov"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(PlaylistFormats::BesideFolder("/show/list", in), out) << in;
  EXPECT_EQ(PlaylistFormats::BesideFolder("", "a.mov"), "a.mov");  // a bare file name: the working folder
  // Without a folder the dots are still worked out, and no slash is put in front that would make
  // the name absolute.
  EXPECT_EQ(PlaylistFormats::BesideFolder("", "x/../a.mov"), "a.mov");
  EXPECT_EQ(PlaylistFormats::BesideFolder("/show/list", "/abs/../b.mov"), "/abs/../b.mov");  // written whole: kept
  EXPECT_EQ(PlaylistFormats::BesideFolder("/", "a.mov"), "/a.mov");
  // The CSV and OTIO readers apply the same rule to the paths they find.
  EXPECT_EQ(PathsOf(Kind::Csv, "path\nrel/a.mov\n/abs/b.mov\n", "/lists"),
            (std::vector<std::string>{"/lists/rel/a.mov", "/abs/b.mov"}));
  const nlohmann::json clip = {{"OTIO_SCHEMA", "Clip.2"}, {"media_reference", {{"target_url", "media/c.mov"}}}};
  EXPECT_EQ(PathsOf(Kind::Otio, clip.dump(), "/t"), (std::vector<std::string>{"/t/media/c.mov"}));
  const nlohmann::json up = {{"OTIO_SCHEMA", "Clip.2"},
                             {"media_reference", {{"target_url", "made/../../movies/vp9.webm"}}}};
  EXPECT_EQ(PathsOf(Kind::Otio, up.dump(), "/show/otio"), (std::vector<std::string>{"/show/movies/vp9.webm"}));
}

TEST(Edl, ConformAsEditorsWriteIt) {
  EXPECT_EQ(PathsOf(Kind::Edl, OwnFixture("conform.edl"), "/conform"),
            (std::vector<std::string>{"/conform/A003C012_231004_R2CD.mov", "/conform/A004C002_231004_R2CD.mov",
                                      "/conform/A005C001_231004_R2CD.mov", "/conform/A006C003_231004_R2CD.mov"}));
}

TEST(Edl, AudioOnlyEventsGiveNoRows) {
  // The track field of an event decides whether the name comment below it counts. V, B and AA/V
  // carry picture and give a row; the fields with sound alone give none.
  const std::pair<const char*, bool> tracks[] = {{"V", true},  {"B", true},   {"AA/V", true}, {"A", false},
                                                 {"A2", false}, {"AA", false}, {"A1A2", false}};
  for (const auto& [track, row] : tracks) {
    const std::string edl = std::string("001  R1 ") + track + "  C  01:00:00:00 01:00:01:00 01:00:00:00 01:00:01:00\n" +
                            "* FROM CLIP NAME: clip.mov\n";
    EXPECT_EQ(PathsOf(Kind::Edl, edl, "/e").size(), row ? 1u : 0u) << track;
  }
  // A video event after an audio one is read again.
  EXPECT_EQ(PathsOf(Kind::Edl,
                    "001 S A C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n* FROM CLIP NAME: s.wav\n"
                    "002 P V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n* FROM CLIP NAME: p.mov\n",
                    "/e"),
            (std::vector<std::string>{"/e/p.mov"}));
}

// An EDL clip name without an extension is looked for under the extensions
// the player reads; a name with one, or one that exists, is kept.
TEST(Edl, ClipNamesWithoutAnExtensionFindTheirFile) {
  // sq001_s004 is there both bare and as .mov, and the exact name wins. sq001_s002 is found
  // through an upper-case extension. a.mov is not in the set but has an extension, so it is kept
  // as it stands.
  const std::set<std::string> on_disk = {"/e/sq001_s001.mov", "/e/sq001_s002.MXF", "/e/sq001_s004",
                                         "/e/sq001_s004.mov", "/e/plate.dpx"};
  const auto exists = [&](const std::string& p) { return on_disk.count(p) > 0; };
  const std::pair<const char*, const char*> cases[] = {
      {"/e/sq001_s001", "/e/sq001_s001.mov"}, {"/e/sq001_s002", "/e/sq001_s002.MXF"},
      {"/e/sq001_s003", "/e/sq001_s003"},     {"/e/sq001_s004", "/e/sq001_s004"},
      {"/e/a.mov", "/e/a.mov"},               {"/e/plate", "/e/plate.dpx"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(PlaylistFormats::EdlClipFile(in, exists), out) << in;
  const auto r = PlaylistFormats::ReadOtherPlaylist(
      Kind::Edl, "* FROM CLIP NAME: sq001_s001\n* FROM CLIP NAME: sq001_s003\n", "/e", exists);
  // A clip whose file is not found still gets its row, under the bare name.
  EXPECT_EQ(r.paths.value_or(std::vector<std::string>()),
            (std::vector<std::string>{"/e/sq001_s001.mov", "/e/sq001_s003"}));
}

class OpenAnyFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = pltest::TestDir();
    store.SetAutoSavePath(dir + "/autosave.vpl");
    store.path_rules = nullptr;
    // One row and a current index of 0 to start from, so that a case can tell a playlist that was
    // kept from one that was appended to or replaced.
    store.push_back(pltest::Row("/existing.mov"));
    g_current_playlist_idx = 0;
  }
  std::vector<std::string> Paths() {
    std::vector<std::string> out;
    for (const auto& r : store.GetItemsCopy()) out.push_back(r.path);
    return out;
  }
  std::string dir;
  PlaylistManager store;
};

TEST_F(OpenAnyFormatTest, EdlBesideItsFolderReplaceAndAppend) {
  const std::string edl = dir + "/cut.EDL";
  pltest::WriteText(edl, "* FROM CLIP NAME: a.mov\n* FROM CLIP NAME: b.mov\n* FROM CLIP NAME: c.mov\n");
  // The second argument asks to append, which leaves the current index alone. The replace below
  // sets it to -1, because the row it pointed to is gone. The upper-case .EDL must be recognised
  // as well.
  store.LoadPlaylistAnyFormat(edl, true, "");
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/existing.mov", dir + "/a.mov", dir + "/b.mov", dir + "/c.mov"}));
  EXPECT_EQ(g_current_playlist_idx.load(), 0);
  store.LoadPlaylistAnyFormat(edl, false, "");
  EXPECT_EQ(Paths(), (std::vector<std::string>{dir + "/a.mov", dir + "/b.mov", dir + "/c.mov"}));
  EXPECT_EQ(g_current_playlist_idx.load(), -1);
}

TEST_F(OpenAnyFormatTest, FailuresAndEmptyListsKeepThePlaylist) {
  std::vector<std::string> notices;
  // The sink is global and holds a reference to the local notices, so it is taken out again before
  // the case ends.
  g_content_notice_sink = [&notices](const std::string& t) { notices.push_back(t); };
  pltest::WriteText(dir + "/nocol.csv", "shot\nSH010\n");
  store.LoadPlaylistAnyFormat(dir + "/nocol.csv", false, "");
  // The extension picks the reader, so valid JSON in the shape of the player's own playlist is
  // still refused here as no timeline.
  pltest::WriteText(dir + "/wrong.otio", "{\"playlist\": []}");
  store.LoadPlaylistAnyFormat(dir + "/wrong.otio", false, "");
  store.LoadPlaylistAnyFormat(std::string(VP_FIXTURES) + "/otio/multitrack.otio", false, "");
  store.LoadPlaylistAnyFormat(dir + "/missing.csv", false, "");
  // An EDL of sound only (multitrack.otio holds missing references only).
  pltest::WriteText(dir + "/sound.edl",
                    "001  S  A  C  00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n* FROM CLIP NAME: s.wav\n");
  store.LoadPlaylistAnyFormat(dir + "/sound.edl", false, "");
  g_content_notice_sink = nullptr;
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/existing.mov"}));
  const std::pair<const char*, const char*> said[] = {
      {"nocol.csv", "no path, file, filepath or url column"},
      {"wrong.otio", "not an OTIO timeline"},
      {"multitrack.otio", "lists no media"},
      {"missing.csv", "cannot be read"},
      {"sound.edl", "lists no media"},
  };
  // This has to stop the case on a mismatch, as the loop uses the index of a notice to read said
  // and one notice too many would run past its end.
  ASSERT_EQ(notices.size(), std::size(said));
  for (std::size_t i = 0; i < notices.size(); ++i) {
    EXPECT_NE(notices[i].find(std::string("The playlist ") + said[i].first + " was not opened"), std::string::npos)
        << notices[i];
    EXPECT_NE(notices[i].find(said[i].second), std::string::npos) << notices[i];
    EXPECT_NE(notices[i].find("The open playlist is left as it was."), std::string::npos) << notices[i];
  }
  // After all these failures the same store must still open a good file, with its four clips in
  // place of the old row.
  store.LoadPlaylistAnyFormat(std::string(VP_FIXTURES) + "/otio/simple_cut.otio", false, "");
  EXPECT_EQ(Paths().size(), 4u);
  EXPECT_EQ(Paths()[0], "/folder/titles.mov");
  EXPECT_TRUE(store.GetItem(0).is_video);
}

// Every format keeps the row limit of the player's own file: one row more is
// refused whole and the open playlist stays; the limit itself loads, listed
// at once through the later probe and handed over in order.
TEST_F(OpenAnyFormatTest, EveryFormatHasTheRowLimitOfThePlaylistFile) {
  std::string over = "path\n";
  // The loop runs to kVplMaxRows inclusive and so writes one row too many; the list at the limit
  // further down uses < instead.
  for (size_t i = 0; i <= kVplMaxRows; ++i) over += "/m/" + std::to_string(i) + ".mov\n";
  pltest::WriteText(dir + "/over.csv", over);
  store.LoadPlaylistAnyFormat(dir + "/over.csv", false, "");
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/existing.mov"}));
  std::string edl;
  for (size_t i = 0; i <= kVplMaxRows; ++i) edl += "* FROM CLIP NAME: " + std::to_string(i) + ".mov\n";
  pltest::WriteText(dir + "/over.edl", edl);
  store.LoadPlaylistAnyFormat(dir + "/over.edl", false, "");
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/existing.mov"}));

  std::vector<int32_t> handed;
  // With this callback set, rows are listed without opening their files and their indexes are
  // handed over for probing. That is why the first row still has a duration of 0 at the end.
  store.probe_rows_later = [&handed](const std::vector<int32_t>& rows) { handed = rows; };
  std::string at_limit = "path\n";
  for (size_t i = 0; i < kVplMaxRows; ++i) at_limit += "/m/" + std::to_string(i) + ".mov\n";
  pltest::WriteText(dir + "/limit.csv", at_limit);
  store.LoadPlaylistAnyFormat(dir + "/limit.csv", false, "");
  // The callback refers to the local handed, while store lives on until the fixture is destroyed,
  // so it must not stay set.
  store.probe_rows_later = nullptr;
  ASSERT_EQ(store.size(), kVplMaxRows);
  ASSERT_EQ(handed.size(), kVplMaxRows);
  EXPECT_EQ(handed.front(), 0);
  EXPECT_EQ(handed.back(), int32_t(kVplMaxRows - 1));
  EXPECT_EQ(store.GetItem(kVplMaxRows - 1).path, "/m/" + std::to_string(kVplMaxRows - 1) + ".mov");
  EXPECT_EQ(store.GetItem(0).duration_frames, 0);  // listed, not probed
}

// A render referenced as an image sequence beside the timeline opens as one
// sequence row of all its frames; a movie named by a relative URL beside it.
TEST_F(OpenAnyFormatTest, OtioSequenceAndRelativeMovieBesideTheTimeline) {
  std::filesystem::create_directories(dir + "/renders/sh030");
  // Frames 7 to 9 are made with the ffmpeg program, which has to be on the path. Each gets its own
  // grey, 0x707070 for frame 7, and the six digits of the name match the frame_zero_padding in the
  // timeline below.
  for (int f = 7; f <= 9; ++f) {
    char name[64];
    std::snprintf(name, sizeof name, "/renders/sh030/sh030_layout_%06d.png", f);
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i color=c=0x" + std::to_string(f) + "0" +
                            std::to_string(f) + "0" + std::to_string(f) + "0:s=16x8 -frames:v 1 " + dir + name;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=24 -frames:v 12 -pix_fmt yuv420p " +
                         dir + "/plate.mp4")
                            .c_str()),
            0);
  const nlohmann::json timeline = {
      {"OTIO_SCHEMA", "Timeline.1"},
      {"metadata", {{"gain", "placeholder"}}},
      {"tracks",
       {{"OTIO_SCHEMA", "Stack.1"},
        {"children",
         {{{"OTIO_SCHEMA", "Track.1"},
           {"kind", "Video"},
           {"children",
            {{{"OTIO_SCHEMA", "Clip.2"},
              {"media_references",
               {{"DEFAULT_MEDIA",
                 {{"OTIO_SCHEMA", "ImageSequenceReference.1"},
                  {"target_url_base", "renders/sh030/"},
                  {"name_prefix", "sh030_layout_"},
                  {"name_suffix", ".png"},
                  {"start_frame", 7},
                  {"frame_zero_padding", 6}}}}}},
             {{"OTIO_SCHEMA", "Clip.2"},
              {"media_reference", {{"OTIO_SCHEMA", "ExternalReference.1"}, {"target_url", "plate.mp4"}}}}}}}}}}}};
  std::string text = timeline.dump(2);
  const std::string placeholder = "\"placeholder\"";
  // The JSON library writes a non-finite number as null, so -Infinity cannot come out of dump. A
  // marker string is swapped for it in the text instead, quotes included, to leave a bare word.
  text.replace(text.find(placeholder), placeholder.size(), "-Infinity");  // as the tool's own writer puts it
  pltest::WriteText(dir + "/cut.otio", text);
  store.LoadPlaylistAnyFormat(dir + "/cut.otio", false, "");
  ASSERT_EQ(store.size(), 2u) << text;
  const PlaylistItem seq = store.GetItem(0);
  EXPECT_FALSE(seq.is_video);
  EXPECT_EQ(seq.duration_frames, 3);
  // Frames 7 and 8 of the sequence share one media key, so the check holds whichever frame the
  // path of the row names.
  EXPECT_EQ(PlaylistManager::MediaKeyOf(seq.path), PlaylistManager::MediaKeyOf(dir + "/renders/sh030/sh030_layout_000008.png"));
  const PlaylistItem plate = store.GetItem(1);
  EXPECT_EQ(plate.path, dir + "/plate.mp4");
  EXPECT_TRUE(plate.is_video);
  EXPECT_EQ(plate.duration_frames, 12);
}

TEST_F(OpenAnyFormatTest, OtherExtensionsGoToThePlaylistReader) {
  // Even a name without an extension goes to the reader of the player's own format. As each load
  // replaces, every pass ends with one row, not with one more than the pass before.
  for (const char* name : {"p.json", "p.vpl", "noext"}) {
    pltest::WriteText(dir + "/" + name, R"({"playlist":[{"path":"/from_vpl.mov"}]})");
    store.LoadPlaylistAnyFormat(dir + "/" + name, false, "");
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/from_vpl.mov"})) << name;
  }
}

}  // namespace
