/*
 * Checks that picture attachments on review notes are read from playlist JSON with one bad element
 * dropped rather than the whole list, and that their files are found on disk by digest. The
 * reading tests build an element with Element and Sha, alter it and compare what FromVplJson,
 * VplCandidates and the NoteRange readers return. The store tests hand paths to a
 * NoteAttachmentStore through Remember and then ask Locate or PlacesOf for them. Order matters in
 * the store tests, since files are written, damaged and removed between calls to the same store.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "review/note_attachment.h"
#include "review/review_notes.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string Sha(char c) { return std::string(64, c); }

// Valid as it stands when given a good digest, so a test that changes one member knows that this
// member decided the outcome. There is no "file" member, which shows that it is optional.
json Element(const std::string& sha, const std::string& name = "a.png") {
  return {{"sha256", sha}, {"name", name}, {"content_type", "image/png"}, {"bytes", 10}, {"width", 4}, {"height", 3}};
}

}  // namespace

TEST(NoteVplReading, ElementRules) {
  struct Case {
    const char* what;
    // Takes the element by reference so that a case can also replace the whole value, as "not an
    // object" does.
    std::function<void(json&)> change;
    bool kept;
  };
  // Limits are tested on both sides: 16777216 bytes (16 * 1024 * 1024), 8192 pixels and 128 name
  // bytes are kept, one more is refused. A height of 3.0 is refused although it is whole, because
  // JSON holds it as a floating number. A bad "file" drops the element itself, not just the path.
  const Case cases[] = {
      {"valid", [](json&) {}, true},
      {"upper-case digest", [](json& e) { e["sha256"] = std::string(64, 'A'); }, false},
      {"63 digits", [](json& e) { e["sha256"] = std::string(63, 'a'); }, false},
      {"65 digits", [](json& e) { e["sha256"] = std::string(65, 'a'); }, false},
      {"unknown type", [](json& e) { e["content_type"] = "image/gif"; }, false},
      {"type case", [](json& e) { e["content_type"] = "image/PNG"; }, false},
      {"bytes 0", [](json& e) { e["bytes"] = 0; }, false},
      {"bytes 16 MiB", [](json& e) { e["bytes"] = 16777216; }, true},
      {"bytes 16 MiB + 1", [](json& e) { e["bytes"] = 16777217; }, false},
      {"bytes as text", [](json& e) { e["bytes"] = "10"; }, false},
      {"width 8193", [](json& e) { e["width"] = 8193; }, false},
      {"width 8192", [](json& e) { e["width"] = 8192; }, true},
      {"height with a fraction", [](json& e) { e["height"] = 3.0; }, false},
      {"no height", [](json& e) { e.erase("height"); }, false},
      {"no name", [](json& e) { e.erase("name"); }, false},
      {"name 129 bytes", [](json& e) { e["name"] = std::string(129, 'n'); }, false},
      {"name 128 bytes", [](json& e) { e["name"] = std::string(128, 'n'); }, true},
      {"file climbing out", [](json& e) { e["file"] = "x_attachments/../../etc/passwd"; }, false},
      {"absolute file", [](json& e) { e["file"] = "/etc/passwd"; }, false},
      {"drive colon", [](json& e) { e["file"] = "C:pic.png"; }, false},
      {"file 513 bytes", [](json& e) { e["file"] = std::string(513, 'f'); }, false},
      {"file a number", [](json& e) { e["file"] = 5; }, false},
      {"relative file", [](json& e) { e["file"] = "sub/pic.png"; }, true},
      {"not an object", [](json& e) { e = "text"; }, false},
  };
  for (const Case& c : cases) {
    // Built anew for each case, otherwise one case's change would carry over into the next.
    json e = Element(Sha('a'));
    c.change(e);
    EXPECT_EQ(NoteAttachments::FromVplJson(json::array({e})).size(), c.kept ? 1u : 0u) << c.what;
  }
  // A value that is no array reads as an empty list.
  EXPECT_TRUE(NoteAttachments::FromVplJson(json::object()).empty());
}

// Thirteen elements go in. The bad digest and the repeated '0' fall out, leaving eleven; the limit
// of eight then keeps digests '0' to '7' and cuts '8', '9' and 'b'.
TEST(NoteVplReading, AtMostEightFirstDigestWinsNamesCleaned) {
  json arr = json::array();
  // Placed first to show that a refused element uses up none of the eight places; if it did, entry
  // 7 would be '6'.
  arr.push_back(Element("bad"));
  arr.push_back(Element(Sha('0'), "C:\\shots\\ref.png"));
  arr.push_back(Element(Sha('0'), "second.png"));  // same digest: dropped
  // An empty name is accepted and replaced by "image" plus the extension for the content type,
  // whereas a missing name drops the element.
  arr.push_back(Element(Sha('1'), ""));
  arr.back()["content_type"] = "image/jpeg";
  arr.push_back(Element(Sha('2'), "tab\there.png"));
  for (char c : std::string("3456789b")) arr.push_back(Element(Sha(c)));
  const auto entries = NoteAttachments::FromVplJson(arr);
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[0].image.name, "ref.png");
  EXPECT_EQ(entries[1].image.name, "image.jpg");
  EXPECT_EQ(entries[2].image.name, "tabhere.png");
  EXPECT_EQ(entries[7].image.sha256, Sha('7'));
  const auto images = NoteAttachments::AttachmentsOf(entries);
  ASSERT_EQ(images.size(), 8u);
  EXPECT_EQ(images[0].width, 4);
  EXPECT_TRUE(images[0].relay_id.empty());
  // A written record of width 0 does not come back.
  NoteAttachment zero = images[0];
  zero.width = 0;
  EXPECT_TRUE(NoteAttachments::FromVplJson(NoteAttachments::ToVplJson({zero})).empty());
  EXPECT_EQ(NoteAttachments::FromVplJson(NoteAttachments::ToVplJson(images)).size(), 8u);
}

TEST(NoteVplReading, CandidatesHandOverPathsWithoutReadingThem) {
  json beside = Element(Sha('a'));
  beside["file"] = "rev_attachments/" + Sha('a') + ".png";
  json elsewhere = Element(Sha('b'));
  elsewhere["file"] = "pics/b.png";
  json bare = Element(Sha('c'));
  // The element beside occurs twice, once directly and once under guest_notes, so four elements
  // give three candidates, in the order first met.
  json guest_doc = {{"playlist", json::array({{{"attachments", json::array({beside, elsewhere})},
                                               {"guest_notes", json::array({{{"attachments", json::array({bare, beside})}}})}}})}};
  const auto c = NoteAttachments::VplCandidates(guest_doc, "/p/rev.vpl");
  ASSERT_EQ(c.size(), 3u);
  // The named file and the default place, the document's stem plus "_attachments" and the digest,
  // are the same path here, so it is listed once.
  EXPECT_EQ(c[0].files, (std::vector<std::string>{"/p/rev_attachments/" + Sha('a') + ".png"}));
  // The path named by the element comes before the default place.
  EXPECT_EQ(c[1].files, (std::vector<std::string>{"/p/pics/b.png", "/p/rev_attachments/" + Sha('b') + ".png"}));
  EXPECT_EQ(c[2].files, (std::vector<std::string>{"/p/rev_attachments/" + Sha('c') + ".png"}));
  // Without a document path there is no folder to resolve against: the pictures are still listed,
  // but the first has no paths.
  const auto none = NoteAttachments::VplCandidates(guest_doc, "");
  ASSERT_EQ(none.size(), 3u);
  EXPECT_TRUE(none[0].files.empty());
}

TEST(NoteVplReading, FrameIndexReader) {
  const std::pair<json, bool> cases[] = {
      {json::array(), false},           {json::object(), false},
      {{{"k", "12"}}, false},           {{{"k", -3}}, false},
      {{{"k", 10000001}}, false},       {{{"k", 12.0}}, false},
      {{{"k", 10000000}}, true},        {{{"k", 0}}, true},
  };
  for (const auto& [v, ok] : cases) {
    // A value that occurs in none of the cases, so a failed read that wrote to out would show.
    int32_t out = 77;
    EXPECT_EQ(NoteRange::detail::ReadIndex(v, "k", out), ok) << v.dump();
    if (!ok) {
      EXPECT_EQ(out, 77) << v.dump();
    }
  }
  // A missing note_out means a single frame, but one that is null or lies before note_in voids the
  // whole range.
  EXPECT_EQ(NoteRange::FromVplJson({{"note_in", 12}}), (NoteRange{12, 12}));
  EXPECT_EQ(NoteRange::FromVplJson({{"note_in", 12}, {"note_out", 10}}), NoteRange{});
  EXPECT_EQ(NoteRange::FromVplJson({{"note_in", 12}, {"note_out", nullptr}}), NoteRange{});
}

TEST(NoteStoreLocate, ProvesRememberedCopiesAndKeepsThem) {
  const fs::path d = fs::path(::testing::TempDir()) / "note_locate";
  // A picture kept in the store by an earlier run would answer the first Locate below, which must
  // find nothing.
  fs::remove_all(d);
  fs::create_directories(d);
  NoteAttachmentStore store;
  store.SetFolderProvider([d] { return (d / "store").string(); });
  const std::string bytes = "the picture's own bytes";
  NoteAttachment a;
  // Taken from the real bytes, so the impostor matches in size but not in digest.
  a.sha256 = Sha256OfBytes(bytes.data(), bytes.size());
  a.content_type = "image/png";
  a.bytes = static_cast<int64_t>(bytes.size());
  std::ofstream(d / "impostor.png", std::ios::binary) << std::string(bytes.size(), 'x');  // same size, other bytes
  std::ofstream(d / "real.png", std::ios::binary) << bytes;
  // Leads to the right bytes, so being a link is the one reason left to refuse it.
  fs::create_symlink(d / "real.png", d / "link.png");
  store.Remember(a.sha256, {(d / "impostor.png").string(), (d / "link.png").string()});
  EXPECT_EQ(store.Locate(a), "");  // neither the impostor nor a link is answered
  const uint64_t gen = store.WriteGeneration();
  store.Remember(a.sha256, {(d / "real.png").string()});
  EXPECT_GT(store.WriteGeneration(), gen);
  const std::string own = (d / "store" / (a.sha256 + ".png")).string();
  EXPECT_EQ(store.Locate(a), own);  // found, proven and kept into the store
  EXPECT_TRUE(NoteAttachmentStore::SizeIs(own, a.bytes));

  // A store file damaged in place, same size: copies leaving the machine
  // do not take it, and the proven copy replaces it.
  { std::ofstream(own, std::ios::binary | std::ios::trunc) << std::string(bytes.size(), 'y'); }
  EXPECT_EQ(store.Locate(a), own);  // a tile keeps the size check
  fs::remove(d / "real.png");
  // With true the store's own file must match the digest as well. It is damaged and the real file
  // is gone, so nothing is left to answer.
  EXPECT_EQ(store.Locate(a, true), "");
  std::ofstream(d / "real.png", std::ios::binary) << bytes;
  EXPECT_EQ(store.Locate(a, true), (d / "real.png").string());  // Keep saw the right size and left it
  // Bad digests are never located or remembered.
  NoteAttachment upper = a;
  for (char& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(store.Locate(upper), "");
  store.Remember(upper.sha256, {(d / "real.png").string()});
  EXPECT_TRUE(store.PlacesOf(upper.sha256).empty());
}

// Two limits hold: eight places for a digest, and a number of digests that 4101 exceeds. Newcomers
// are turned away when full; the first digest still has its eight places at the end.
TEST(NoteStoreLocate, RememberIsBounded) {
  NoteAttachmentStore store;
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i) ten.push_back("/p/" + std::to_string(i));
  store.Remember(Sha('a'), ten);
  EXPECT_EQ(store.PlacesOf(Sha('a')).size(), 8u);
  for (int i = 0; i < 4100; ++i) {
    // Room for 64 digits and the terminating zero. Counting from 1 with leading zeros gives
    // distinct digests, none equal to Sha('a').
    char hex[65];
    std::snprintf(hex, sizeof hex, "%064x", i + 1);
    store.Remember(hex, {"/q"});
  }
  char last[65];
  std::snprintf(last, sizeof last, "%064x", 4100);
  EXPECT_TRUE(store.PlacesOf(last).empty());
  store.Remember(Sha('a'), {"/new"});  // a full list takes no more
  EXPECT_EQ(store.PlacesOf(Sha('a')).size(), 8u);
}
