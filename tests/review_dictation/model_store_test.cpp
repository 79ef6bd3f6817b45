/*
 * Checks the model store and the readiness check that decide whether dictation can use its speech
 * model files. The ModelStore tests work on values alone: size text, catalogue rows, URL hosts,
 * prompts, digest pins and a folder built from environment values. The ModelReady tests mostly
 * write small real files under the build folder, compute their digest with FileSha256, pin it in a
 * ModelEntry and ask CheckModel or DictationModelReady about them. Passed files are remembered, so
 * the order of checks and the choice of file names matter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "review/dictation/model_ready.h"
#include "review/dictation/model_store.h"

namespace fs = std::filesystem;
using ModelStore::ModelEntry;

// Bytes become tenths of a decimal megabyte, halves up, with a floor of 0.1 MB even for 0 bytes.
// From 100 tenths on the decimal is dropped: 9949999 is 99 tenths, "9.9 MB", while 9950000 is 100
// tenths, "10 MB". The last size is the sum of 574041195 and 885098, which shows 575 where the
// larger part alone shows 574.
TEST(ModelStore, SizeTextRoundsTenthsFirst) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0.1 MB"},           {149999, "0.1 MB"},     {150000, "0.2 MB"},     {885098, "0.9 MB"},
      {949999, "0.9 MB"},      {950000, "1.0 MB"},     {9949999, "9.9 MB"},    {9950000, "10 MB"},
      {14949999, "15 MB"},     {190085487, "190 MB"},  {574041195, "574 MB"},  {574926293, "575 MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(ModelStore::SizeText(c.bytes), c.text) << c.bytes;
}

TEST(ModelStore, CatalogueRowsUrlHostAndQuestion) {
  const auto& rows = ModelStore::Catalogue();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].file, "ggml-large-v3-turbo-q5_0.bin");
  EXPECT_EQ(rows[1].size, 190085487u);
  EXPECT_EQ(rows[2].label, "Silero VAD v6.2.0");
  EXPECT_EQ(rows[0].repository, rows[1].repository);
  // An unknown id falls back to the first row. Comparing addresses also requires Entry to return a
  // reference into the catalogue itself, not a copy.
  EXPECT_EQ(&ModelStore::Entry(7), &rows[0]);

  // The result is the text between the scheme and the next slash, with port, user part and letter
  // case left as they are.
  EXPECT_EQ(ModelStore::UrlHost("http://mirror.studio:8080"), "mirror.studio:8080");
  EXPECT_EQ(ModelStore::UrlHost("https://user@Host.Example/a/b"), "user@Host.Example");
  EXPECT_EQ(ModelStore::UrlHost("no scheme here"), "");

  // With no row left to name, the prompt is empty, so a caller can take an empty string as nothing
  // to ask.
  EXPECT_EQ(ModelStore::DownloadPromptFor({}, "https://h/x"), "");
  EXPECT_EQ(ModelStore::DownloadPromptFor({nullptr}, "https://h/x"), "");
  // The null in the middle is skipped without leaving a gap in the sentence, and the size is one
  // total for both rows.
  const std::string q = ModelStore::DownloadPromptFor({&rows[0], nullptr, &rows[2]}, "https://models.example/x/y");
  EXPECT_EQ(q, "Dictation needs its speech models: large-v3-turbo q5_0 and Silero VAD v6.2.0 (575 MB) from "
               "models.example. They are downloaded once and kept on this computer. Dictation runs 100 % locally: "
               "the audio is never saved and nothing else leaves this machine.");
  // A URL without a scheme has an empty host, and the prompt is still built around it.
  EXPECT_NE(ModelStore::DownloadPromptFor({&rows[1]}, "nowhere").find("from . They"), std::string::npos);
}

// A digest is exactly 64 hex digits in either letter case, and a download is kept only when both
// its size and its digest match the row.
TEST(ModelStore, DigestTestsAndPins) {
  const std::string lower(64, 'a');
  const std::string upper(64, 'A');
  EXPECT_TRUE(ModelStore::IsSha256Hex(upper));
  EXPECT_FALSE(ModelStore::IsSha256Hex(std::string(63, 'a')));
  EXPECT_FALSE(ModelStore::IsSha256Hex(std::string(65, 'a')));
  EXPECT_FALSE(ModelStore::IsSha256Hex(std::string(63, 'a') + "g"));
  ModelEntry row;
  row.size = 10;
  row.sha256 = lower;
  // The pin is lower case and the computed digest upper case, so the comparison must ignore case.
  EXPECT_TRUE(ModelStore::KeepDownloaded(row, 10, upper));
  EXPECT_FALSE(ModelStore::KeepDownloaded(row, 9, upper));
  EXPECT_FALSE(ModelStore::KeepDownloaded(row, 10, std::string(63, 'a')));
  row.sha256 = "";  // an empty pin never matches
  EXPECT_FALSE(ModelStore::KeepDownloaded(row, 10, lower));
  // The built-in rows carry no digest yet, so nothing unverified is kept.
  for (const auto& e : ModelStore::Catalogue()) EXPECT_FALSE(ModelStore::KeepDownloaded(e, e.size, lower));
}

// An override is matched by its id and changes only the fields it gives: row 1 keeps its label
// because the JSON has none. The unknown id 9 and the bare string are passed over without spoiling
// the valid object.
TEST(ModelStore, TestCatalogueReplacesRowsById) {
  const auto rows = ModelStore::CatalogueWith(
      ModelStore::Catalogue(),
      R"([{"id": 1, "file": "tiny.bin", "size": 12, "sha256": "ab", "repository": "t/r", "revision": "0123"},
          {"id": 9, "file": "ignored"}, "junk"])");
  EXPECT_EQ(rows[1].file, "tiny.bin");
  EXPECT_EQ(rows[1].size, 12u);
  EXPECT_EQ(rows[1].label, "small q5_1");
  EXPECT_EQ(rows[1].repository, "t/r");
  EXPECT_EQ(rows[0].file, "ggml-large-v3-turbo-q5_0.bin");
  // Text that does not parse returns the rows it was given, here the already replaced ones, not
  // the built-in catalogue.
  EXPECT_EQ(ModelStore::CatalogueWith(rows, "not json")[1].file, "tiny.bin");
}

// The first value wins only if it is an absolute path; otherwise the home value is used under the
// same condition, and with neither the result is empty. Trailing slashes are stripped, but a home
// of "/" keeps its one slash, hence the double slash in that row.
TEST(ModelStore, ModelsFolderFromTheEnvironment) {
  const struct {
    const char* xdg;
    const char* home;
    const char* folder;
  } cases[] = {
      {"/data", "/home/u", "/data/vestrel-review/models"},
      {"/data///", nullptr, "/data/vestrel-review/models"},
      {"relative", "/home/u", "/home/u/.local/share/vestrel-review/models"},
      {"", "/home/u///", "/home/u/.local/share/vestrel-review/models"},
      {nullptr, "/", "//.local/share/vestrel-review/models"},
      {nullptr, "home", ""},
      {nullptr, nullptr, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ModelStore::ModelsFolderFrom(c.xdg, c.home), c.folder) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
}

// An empty setting selects the default host. Otherwise blanks around the value and a final slash
// are dropped, and what remains must be http or https, a plain host name and an optional port from
// 1 to 65535. An empty result means the mirror is refused, not that the default applies.
TEST(ModelReady, MirrorRule) {
  const struct {
    const char* mirror;
    const char* base;
  } cases[] = {
      {"", "https://huggingface.co"},
      {"  https://mirror.studio.lan/ \t", "https://mirror.studio.lan"},
      {"http://10.0.0.5:8080", "http://10.0.0.5:8080"},
      {"https://m.example:65535", "https://m.example:65535"},
      {"https://m.example/models", ""},
      {"https://user@m.example", ""},
      {"https://[::1]:8080", ""},
      {"https://m.example:0", ""},
      {"https://m.example:65536", ""},
      {"https://m.example:123456", ""},
      {"https://m_x.example", ""},
      {"https://-m.example", ""},
      {"https://m.example.", ""},
      {"https://", ""},
      {"ftp://m.example", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DictationReady::MirrorBase(c.mirror), c.base) << c.mirror;
}

namespace {

struct ModelDir {
  fs::path dir;
  // The folder is emptied on construction, not on destruction: leftovers of an earlier run cannot
  // affect a test, and the files stay on disk afterwards. Two live objects with the same name
  // would wipe each other's files.
  explicit ModelDir(const std::string& name) {
    dir = fs::path(VP_BINARY_DIR) / "test-home" / "dictation-ready" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  std::string Write(const std::string& file, const std::string& bytes) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a caller hashes the returned path.
    std::ofstream(dir / file, std::ios::binary) << bytes;
    return (dir / file).string();
  }
};

// Size comes from the given bytes, but the digest is that of empty input, so a caller must set
// sha256 before expecting a file to pass.
ModelEntry RowFor(const std::string& file, const std::string& bytes) {
  ModelEntry row;
  row.id = 1;
  row.label = "small q5_1";
  row.file = file;
  row.repository = "owner/repo";
  row.revision = std::string(40, 'c');
  row.size = bytes.size();
  row.sha256 = DictationReady::FileSha256("/dev/null", nullptr);  // replaced below
  return row;
}

}  // namespace

// Each row of the table changes one or two inputs of a good model and names the state CheckModel
// must return; state 3 needs a raised stop flag and is tested after the loop.
TEST(ModelReady, StatesZeroToSix) {
  const ModelDir d("states");
  const std::string bytes = "the model bytes, 33 of them here!";
  const std::string good = d.Write("good.bin", bytes);
  ModelEntry row = RowFor("good.bin", bytes);
  row.sha256 = DictationReady::FileSha256(good, nullptr);
  ASSERT_TRUE(ModelStore::IsSha256Hex(row.sha256));
  std::atomic<bool> stop{false};
  const std::string folder = d.dir.string();

  struct Case {
    const char* name;
    std::string folder;
    std::string file;
    std::string mirror;
    std::string revision;
    std::string sha;
    // When false, CheckModel gets a null list, and the error then describes the single file
    // instead of asking for a download.
    bool with_list;
    std::int32_t state;
    std::string error_part;
    // True only for a missing or wrong file that may be fetched; a missing revision, a bad mirror
    // or no folder never adds an entry.
    bool listed;
  };
  d.Write("short.bin", bytes.substr(1));
  // A file that passed once is known by its path, size and time: the pin
  // cases use copies that were never checked.
  d.Write("unpinned.bin", bytes);
  d.Write("badpin.bin", bytes);
  std::string changed = bytes;
  // Flips the low bit of the "o" in "model", giving "n". The size stays 33 bytes, so only the
  // digest can tell this file from the good one.
  changed[5] ^= 1;
  d.Write("changed.bin", changed);
  fs::create_directories(d.dir / "folder.bin");
  const std::string rev = row.revision;
  const Case cases[] = {
      {"ready", folder, "good.bin", "", rev, row.sha256, true, 0, "", false},
      {"ready, upper-case pin", folder, "good.bin", "", rev, [&] { std::string s = row.sha256; for (auto& c : s) c = static_cast<char>(std::toupper(c)); return s; }(), true, 0, "", false},
      {"missing, listed", folder, "none.bin", "", rev, row.sha256, true, 1, "Dictation needs its speech models: download them (the notes panel asks).", true},
      {"missing, no list", folder, "none.bin", "", rev, row.sha256, false, 1, "(0.1 MB) is not in " + folder + " yet.", false},
      {"one byte short", folder, "short.bin", "", rev, row.sha256, true, 2, "needs its speech models", true},
      {"one byte short, no list", folder, "short.bin", "", rev, row.sha256, false, 2, "is not the expected file (its size or its SHA-256 differ).", false},
      {"one changed byte", folder, "changed.bin", "", rev, row.sha256, true, 2, "needs its speech models", true},
      {"a folder under the name", folder, "folder.bin", "", rev, row.sha256, true, 1, "needs its speech models", true},
      {"empty pin", folder, "unpinned.bin", "", rev, "", true, 2, "needs its speech models", true},
      {"malformed pin", folder, "badpin.bin", "", rev, row.sha256.substr(1), true, 2, "needs its speech models", true},
      {"no revision", folder, "none.bin", "", "", row.sha256, true, 4, "The speech model small q5_1 has no fixed revision: it is not downloaded.", false},
      {"upper-case revision", folder, "none.bin", "", std::string(40, 'C'), row.sha256, true, 4, "no fixed revision", false},
      {"bad mirror", folder, "none.bin", "https://m.example/path", rev, row.sha256, true, 5, "The studio mirror of the speech models is not an http(s)://host[:port] address: nothing is downloaded.", false},
      {"bad mirror, wrong file", folder, "changed.bin", "https://m.example/path", rev, row.sha256, true, 5, "studio mirror", false},
      {"no folder", "", "good.bin", "", rev, row.sha256, true, 6, "Dictated notes have no folder for their speech models on this computer.", false},
  };
  for (const Case& c : cases) {
    ModelEntry r = row;
    r.file = c.file;
    r.revision = c.revision;
    r.sha256 = c.sha;
    std::vector<DictationNeeded> needed;
    std::string error;
    const auto o = DictationReady::CheckModel(r, c.folder, error, stop, c.mirror, c.with_list ? &needed : nullptr);
    EXPECT_EQ(o.state, c.state) << c.name;
    std::string again;
    // The short form must agree with CheckModel: it returns an empty path exactly when the state
    // is not 0.
    EXPECT_EQ(DictationModelReady(r, c.folder, again, stop, c.mirror, nullptr).empty(), c.state != 0) << c.name;
    if (c.error_part.empty()) {
      EXPECT_EQ(error, "") << c.name;
    } else {
      EXPECT_NE(error.find(c.error_part), std::string::npos) << c.name << ": " << error;
    }
    EXPECT_EQ(!needed.empty(), c.listed) << c.name;
    if (c.listed) {
      EXPECT_EQ(needed[0].path, folder + "/" + c.file);
      EXPECT_EQ(needed[0].url, "https://huggingface.co/owner/repo/resolve/" + rev + "/" + c.file);
    }
  }
  // Nothing is deleted.
  EXPECT_TRUE(fs::exists(d.dir / "short.bin"));
  EXPECT_TRUE(fs::exists(d.dir / "changed.bin"));

  // A hash that cannot finish (the stop flag, as for a read error): state 3,
  // the " yet." sentence, not listed.
  std::atomic<bool> stopped{true};
  ModelEntry other = row;
  other.file = "changed.bin";
  std::vector<DictationNeeded> needed;
  std::string error;
  // The file has the expected size, so only its digest could decide, and with the stop flag
  // already set that digest is never obtained. An unfinished hash must not be reported as a wrong
  // file.
  const auto o = DictationReady::CheckModel(other, folder, error, stopped, "", &needed);
  EXPECT_EQ(o.state, 3);
  EXPECT_TRUE(needed.empty());
  EXPECT_NE(error.find(" yet."), std::string::npos) << error;
}

TEST(ModelReady, HashesOnceUntilTheFileChanges) {
  const ModelDir d("cache");
  const std::string path = d.Write("m.bin", std::string(3 << 20, 'x'));
  ModelEntry row = RowFor("m.bin", std::string(3 << 20, 'x'));
  row.sha256 = DictationReady::FileSha256(path, nullptr);
  std::atomic<bool> stop{false};
  std::string error;
  // Taken after the pin has been computed, so only hashes made by the readiness calls below are
  // counted.
  const auto h0 = DictationReady::HashesDone();
  EXPECT_EQ(DictationModelReady(row, d.dir.string(), error, stop, "", nullptr), path);
  EXPECT_EQ(DictationReady::HashesDone(), h0 + 1);
  EXPECT_EQ(DictationModelReady(row, d.dir.string(), error, stop, "", nullptr), path);
  EXPECT_EQ(DictationReady::HashesDone(), h0 + 1);
  // Moving the time alone, with the content untouched, is enough to force a second hash; the file
  // then passes again.
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
  EXPECT_EQ(DictationModelReady(row, d.dir.string(), error, stop, "", nullptr), path);
  EXPECT_EQ(DictationReady::HashesDone(), h0 + 2);
  // A changed byte with the same size and time is still refused once the time moves.
  {
    // Opening for both input and output keeps the content, where output alone would truncate it.
    // The block closes the stream before the time is set, since a later flush would stamp the file
    // again.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(100);
    f.put('y');
  }
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
  EXPECT_EQ(DictationModelReady(row, d.dir.string(), error, stop, "", nullptr), "");
}

TEST(ModelReady, FileSha256MatchesAKnownDigest) {
  const ModelDir d("digest");
  const std::string path = d.Write("abc", "abc");
  EXPECT_EQ(DictationReady::FileSha256(path, nullptr),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Failure is reported as an empty string, which is not a valid digest.
  EXPECT_EQ(DictationReady::FileSha256((d.dir / "none").string(), nullptr), "");
  EXPECT_EQ(DictationReady::FileSha256(d.dir.string(), nullptr), "");  // a folder reads as an error
}

TEST(ModelReady, QuestionOfTheNeededList) {
  EXPECT_EQ(DictationDownloadQuestion({}), "");
  // The second entry has no URL, so the host comes from the first, while names and sizes are
  // looked up by id.
  const std::string q = DictationDownloadQuestion({{0, "https://models.example/a", "/p/0"}, {2, "", "/p/2"}});
  EXPECT_NE(q.find("large-v3-turbo q5_0 and Silero VAD v6.2.0 (575 MB) from models.example."), std::string::npos) << q;
  // Id 9 is not in the catalogue and is named as the first row, the same fallback as Entry.
  EXPECT_NE(DictationDownloadQuestion({{9, "https://h/x", ""}}).find(": large-v3-turbo q5_0 ("), std::string::npos);
}
