// Earlier reviews' notes: the answer's strict reading and its messages, the
// store taking pages in, the events, the date check, the text builders and
// the ruler marks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "review/earlier_notes.h"

using nlohmann::json;
namespace en = earlier_notes;

namespace {

// Builds the smallest card the tests treat as sound, an id and a kind. Members of extra are
// written afterwards, so they can replace these two: an extra kind of "Note" wins over the default
// "note".
json CardJson(const std::string& id, json extra = json::object()) {
  json c = {{"id", id}, {"kind", "note"}};
  for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
  return c;
}

// An empty cursor or next is left out instead of written as "". Without "cursor" the page stands
// for the first one, and without "next_cursor" for the last. With no ids, cards is still an empty
// array, because it starts as json::array() and not as null.
json Page(const std::string& key, const std::vector<std::string>& ids, const std::string& cursor = "",
          const std::string& next = "") {
  json cards = json::array();
  for (const std::string& id : ids) cards.push_back(CardJson(id));
  json a = {{"cmd", "earlier-notes"}, {"key", key}, {"row", 0}, {"cards", cards}};
  if (!cursor.empty()) a["cursor"] = cursor;
  if (!next.empty()) a["next_cursor"] = next;
  return a;
}

// Keeps the order and any repeats, so comparing the result checks merge order and duplicate
// handling at once.
std::vector<std::string> Ids(const en::RowNotes& r) {
  std::vector<std::string> out;
  for (const en::Card& c : r.cards) out.push_back(c.id);
  return out;
}

// Both ends are included: 'D' to 'J' gives seven one-letter ids. The end must lie below the
// largest char value, or the loop condition could not turn false.
std::vector<std::string> Range(char from, char to) {
  std::vector<std::string> out;
  for (char c = from; c <= to; ++c) out.push_back(std::string(1, c));
  return out;
}

// A store with one open row "/shots/a.mov" under key "en-1", a first-page
// request in flight.
en::Store OpenStore() {
  // The store is filled by hand, without sending a request, so the row, the key map and the
  // counter must be set to agree with each other. Tests that start another request later have to
  // do the same.
  en::Store s;
  en::RowNotes& r = s.rows["/shots/a.mov"];
  r.key = "en-1";
  r.open = true;
  r.in_flight = true;
  // Answers name a row by key and not by path, so without this entry TakeAnswer would treat "en-1"
  // as unknown.
  s.path_by_key["en-1"] = "/shots/a.mov";
  // Counts the rows whose in_flight is set. The tests expect it back at 0 once the single request
  // has ended, whether by an answer, a failure, a time-out or a replaced list.
  s.open_requests = 1;
  return s;
}

// Every case spoils a sound answer and compares the whole message, so the member path, the
// measured size and the limit in the text are all part of what is checked. Rewording a message in
// the parser means changing it here.
TEST(EarlierNotesAnswer, RefusedAnswersGiveTheirExactProblem) {
  const json good = Page("en-1", {"a"});
  // Works on a copy of good, so one case cannot leak into the next. It adds the member when good
  // has none, as with "error" or "total", and overwrites it otherwise.
  const auto with = [&](const char* key, json v) {
    json a = good;
    a[key] = v;
    return a;
  };
  const auto without = [&](const char* key) {
    json a = good;
    a.erase(key);
    return a;
  };
  // The card is the only one in the list, so the problems of these cases start with cards[0]. The
  // explicit json::array is needed because braces around a single json value can be read as a copy
  // instead of a one-element array.
  const auto card = [&](json c) {
    json a = good;
    a["cards"] = json::array({c});
    return a;
  };
  // One above the limit of 20. The ids c0 to c20 differ, so the repeated-id check cannot be the
  // one that answers.
  json twenty_one = json::array();
  for (int i = 0; i < 21; ++i) twenty_one.push_back(CardJson("c" + std::to_string(i)));
  // One above the limit of 8, with paths that are acceptable in themselves, so only the count is
  // wrong.
  json nine = json::array();
  for (int i = 0; i < 9; ++i) nine.push_back({{"path", "/p/" + std::to_string(i) + ".png"}});
  // Two sound cards come before the one without a kind, which shows that the index in the message
  // counts from 0 and points at the faulty card: cards[2].
  json three = json::array({CardJson("a"), CardJson("b"), json{{"id", "c"}}});
  struct Case {
    json answer;
    std::string problem;
  };
  // Null counts as absent: a null row is "missing", and in the last case the null author is passed
  // over so that the text 3 is reported. Limits are tried one step beyond: 65 bytes for 64,
  // 2147483648 for the largest 32-bit int. A total of 7.0 is refused for its type although its
  // value is whole. The key with a NUL needs the explicit length 4, since a plain literal would
  // end at "en".
  const std::vector<Case> cases = {
      {json::array(), "the answer must be a JSON object"},
      {without("key"), "key is missing"},
      {with("key", std::string(65, 'k')), "key is 65 bytes, more than 64"},
      {with("key", ""), "key is empty"},
      {with("key", 7), "key must be a string"},
      {with("key", std::string("en\0x", 4)), "key holds a NUL byte"},
      {with("row", nullptr), "row is missing"},
      {without("row"), "row is missing"},
      {with("row", -1), "row must be an integer from 0"},
      {with("row", 2147483648LL), "row must be an integer from 0"},
      {with("row", 3.5), "row must be an integer from 0"},
      {with("cursor", std::string(257, 'c')), "cursor is 257 bytes, more than 256"},
      {with("error", "down"), "cards and error: one or the other"},
      {without("cards"), "cards is missing (or error, when the notes could not be read)"},
      {with("cards", "x"), "cards must be an array"},
      {with("cards", twenty_one), "cards holds 21, more than 20"},
      {with("total", 1000001), "total must be from 0 to 1000000"},
      {with("total", -1), "total must be from 0 to 1000000"},
      {with("total", 7.0), "total must be an integer"},
      {with("cards", three), "cards[2].kind is missing"},
      {with("cards", json::array({CardJson("a"), CardJson("a")})), "cards[1].id repeats an earlier card's"},
      {with("cards", json::array({5})), "cards[0] must be an object"},
      {card(CardJson("a", {{"kind", "Note"}})), "cards[0].kind must be \"note\" or \"correction\""},
      {card(CardJson("")), "cards[0].id is empty"},
      {card(CardJson("a", {{"verdict", "approved"}})),
       "cards[0].verdict must be \"Approved\", \"Not Approved\", \"Pending\" or \"\""},
      {card(CardJson("a", {{"category_color", "#12345"}})), "cards[0].category_color must be \"#rrggbb\""},
      {card(CardJson("a", {{"category_color", "123456"}})), "cards[0].category_color must be \"#rrggbb\""},
      {card(CardJson("a", {{"category_color", "#12345g"}})), "cards[0].category_color must be \"#rrggbb\""},
      {card(CardJson("a", {{"done", "yes"}})), "cards[0].done must be true or false"},
      {card(CardJson("a", {{"created_at", "2024-13-01"}})), "cards[0].created_at must be an ISO 8601 date"},
      {card(CardJson("a", {{"text", std::string(16385, 't')}})), "cards[0].text is 16385 bytes, more than 16384"},
      {card(CardJson("a", {{"thumbnails", json::object()}})), "cards[0].thumbnails must be an array"},
      {card(CardJson("a", {{"thumbnails", nine}})), "cards[0].thumbnails holds 9, more than 8"},
      {card(CardJson("a", {{"thumbnails", {1}}})), "cards[0].thumbnails[0] must be an object"},
      {card(CardJson("a", {{"thumbnails", {json::object()}}})), "cards[0].thumbnails[0].path is missing"},
      {card(CardJson("a", {{"thumbnails", {{{"path", "/pics/a.gif"}}}}})),
       "cards[0].thumbnails[0].path must name a .png, .jpg or .jpeg"},
      {card(CardJson("a", {{"thumbnails", {{{"path", "pics/a.png"}}}}})),
       "cards[0].thumbnails[0].path must be an absolute path on this computer"},
      {card(CardJson("a", {{"thumbnails", {{{"path", "//server/a.png"}}}}})),
       "cards[0].thumbnails[0].path must be an absolute path on this computer"},
      {card(CardJson("a", {{"thumbnails", {{{"path", "/"}}}}})),
       "cards[0].thumbnails[0].path must be an absolute path on this computer"},
      {card(CardJson("a", {{"thumbnails", {{{"path", "/a.png"}, {"frame", 2147483648LL}}}}})),
       "cards[0].thumbnails[0].frame is out of range"},
      {card(CardJson("a", {{"thumbnails", {{{"path", "/a.png"}, {"frame", 1.5}}}}})),
       "cards[0].thumbnails[0].frame must be an integer"},
      {card(CardJson("a", {{"replies", json::object()}})), "cards[0].replies must be an array"},
      {card(CardJson("a", {{"replies", {"x"}}})), "cards[0].replies[0] must be an object"},
      {card(CardJson("a", {{"replies", {{{"created_at", "yesterday"}}}}})),
       "cards[0].replies[0].created_at must be an ISO 8601 date"},
      {card(CardJson("a", {{"replies", {{{"author", nullptr}, {"text", 3}}}}})),
       "cards[0].replies[0].text must be a string"},
  };
  for (const Case& c : cases) {
    en::Answer a;
    // A new Answer for each case keeps leftovers out. The dump is cut to 200 characters so that a
    // failing case with a 16385-byte text does not flood the log.
    EXPECT_EQ(en::ParseAnswer(c.answer, a), c.problem) << c.answer.dump().substr(0, 200);
  }
}

// One Answer is reused for all parses here, so the test also shows that a parse does not add to
// what an earlier one left behind.
TEST(EarlierNotesAnswer, SoundAnswersAreReadWhole) {
  en::Answer a;
  // "error" null with cards reads as cards; a key of the command is ignored.
  json cards = Page("en-1", {"a"});
  cards["error"] = nullptr;
  ASSERT_EQ(en::ParseAnswer(cards, a), "");
  EXPECT_FALSE(a.failed);
  EXPECT_EQ(a.cards.size(), 1u);
  // An error answer does not read its next cursor.
  ASSERT_EQ(en::ParseAnswer({{"key", "en-1"}, {"row", 2}, {"error", "tracker down"}, {"next_cursor", std::string(300, 'n')}},
                            a),
            "");
  EXPECT_TRUE(a.failed);
  EXPECT_EQ(a.error, "tracker down");
  EXPECT_EQ(a.row, 2);

  // Fills every optional member once. The odd values are deliberate: a drive-letter path counts as
  // absolute, the extension may be in capitals, a frame may be negative and the colour mixes
  // letter cases. The second reply carries a bad date, so this value is refused until that date is
  // taken out.
  const json full = {{"key", "en-3"},
                     {"row", 4},
                     {"cursor", "p2"},
                     {"next_cursor", "p3"},
                     {"total", 42},
                     {"cards",
                      {{{"id", "n1"},
                        {"kind", "correction"},
                        {"version", "V12"},
                        {"verdict", "Not Approved"},
                        {"category", "Comp"},
                        {"category_color", "#12ABef"},
                        {"done", true},
                        {"author", "Ann"},
                        {"created_at", "2024-03-01T14:05:07Z"},
                        {"text", "Fix the sky"},
                        {"thumbnails", {{{"path", "C:/pics/a.JPG"}, {"frame", -12}}, {{"path", "/p/b.jpeg"}}}},
                        {"replies",
                         {{{"author", "Bo"}, {"created_at", "2024-03-02"}, {"text", "done"}},
                          {{"author", "Cy"}, {"created_at", "nope-but-empty-ok"}}}}}}}};
  json bad_reply_date = full;
  // The second reply's date is not ISO: refused.
  EXPECT_EQ(en::ParseAnswer(bad_reply_date, a), "cards[0].replies[1].created_at must be an ISO 8601 date");
  json sound = full;
  // What is left is a reply with an author alone, which is accepted: date and text are both
  // optional.
  sound["cards"][0]["replies"][1].erase("created_at");
  ASSERT_EQ(en::ParseAnswer(sound, a), "");
  // Still one card, although the first parse in this test had also stored one: the list is
  // refilled and not appended to.
  ASSERT_EQ(a.cards.size(), 1u);
  const en::Card& c = a.cards[0];
  EXPECT_EQ(a.key, "en-3");
  EXPECT_EQ(a.cursor, "p2");
  EXPECT_EQ(a.next_cursor, "p3");
  EXPECT_TRUE(a.has_total);
  EXPECT_EQ(a.total, 42);
  // Kind 1 is "correction", and verdict 2 below is "Not Approved". The parser turns the words into
  // numbers, and the other code compares only the numbers.
  EXPECT_EQ(c.kind, 1);
  EXPECT_EQ(c.verdict, 2);
  EXPECT_TRUE(c.has_color);
  // "#12ABef" splits into the pairs 12, AB and ef: 1*16+2 = 18, 10*16+11 = 171 and 14*16+15 = 239.
  EXPECT_EQ(int(c.red), 18);
  EXPECT_EQ(int(c.green), 171);
  EXPECT_EQ(int(c.blue), 239);
  EXPECT_TRUE(c.done);
  // The parser fills the display texts itself. The bytes C2 B7 are the middle dot in UTF-8. The
  // date loses its T, seconds and zone. In such literals the character after an escape must not be
  // a hex digit, or the compiler would take it into the escape.
  EXPECT_EQ(c.meta_line, "V12 \xC2\xB7 Ann \xC2\xB7 2024-03-01 14:05");
  ASSERT_EQ(c.thumbnails.size(), 2u);
  EXPECT_EQ(c.thumbnails[0].caption, "frame -12");
  // The second thumbnail gave no frame, so it gets no caption rather than "frame 0".
  EXPECT_EQ(c.thumbnails[1].caption, "");
  ASSERT_EQ(c.replies.size(), 2u);
  EXPECT_EQ(c.replies[0].head, "Bo \xC2\xB7 2024-03-02");
  EXPECT_EQ(c.replies[1].head, "Cy");
  EXPECT_EQ(c.replies_label, "2 replies");
}

TEST(EarlierNotesDates, IsoDateTimeAndTextBuilders) {
  // The time may be absent, may stop at the minutes, and may carry a fraction and a zone. Second
  // 60 is accepted as a leap second, and the year 0000 passes.
  for (const char* yes : {"2024-03-01", "2024-03-01T14:05", "2024-03-01T14:05:60.5Z", "2024-03-01T14:05+01:00",
                          "2024-03-31T23:59:59.123-23:59", "0000-01-01T00:00:00"})
    EXPECT_TRUE(en::IsIsoDateTime(yes)) << yes;
  // Each string breaks one rule: month 13, hour 24, a trailing space, a dot without digits, day 0,
  // an hour without minutes, a space in place of T, a two-digit year, a one-digit offset hour,
  // second 61, a zone without a time, and offset hour 24.
  for (const char* no : {"2024-13-01", "2024-03-01T24:00", "2024-03-01T14:05Z ", "2024-03-01T14:05:07.", "2024-03-00",
                         "2024-03-01T14", "2024-03-01 14:05", "24-03-01", "2024-03-01T14:05+1:00",
                         "2024-03-01T14:05:61", "2024-03-01Z", "2024-03-01T14:05+24:00"})
    EXPECT_FALSE(en::IsIsoDateTime(no)) << no;
  // The form is right throughout: 19 characters, a dot and 60 digits make 80. It is the length
  // alone that gets it refused.
  EXPECT_FALSE(en::IsIsoDateTime(std::string("2024-03-01T14:05:07.") + std::string(60, '1')));

  en::Card c;
  c.version = "V12";
  c.author = "Ann";
  c.created_at = "2024-03-01T14:05:07Z";
  EXPECT_EQ(en::CardMetaLine(c), "V12 \xC2\xB7 Ann \xC2\xB7 2024-03-01 14:05");
  c.author.clear();
  c.created_at = "not a date";
  // Empty parts and a date that does not parse are left out together with their separator, so no
  // stray dot remains. CardMetaLine has to cope with a bad date itself, because a Card can be
  // filled without the parser.
  EXPECT_EQ(en::CardMetaLine(c), "V12");
  en::Reply r;
  r.created_at = "2024-03-01";
  EXPECT_EQ(en::ReplyHead(r), "2024-03-01");

  for (const char* yes : {"/a/b.png", "/a/b.JPEG", "C:/x/y.Jpg"}) EXPECT_TRUE(en::HasPictureExtension(yes)) << yes;
  // Only the ending of the last path part counts: "/a.png/b" has its dot in a folder name, and
  // "/a/b.png.txt" ends in another extension.
  for (const char* no : {"/a.png/b", "/a/b.gif", "/a/b", "/a/b.png.txt"}) EXPECT_FALSE(en::HasPictureExtension(no)) << no;

  // The expected text can be compared byte for byte because nlohmann::json keeps object members
  // sorted by name, whatever order the builder sets them in. The limit of 20 equals the number of
  // cards the parser takes in one answer.
  EXPECT_EQ(en::RequestEvent("en-2", 3, "p2", {{"shot_id", "S1"}}).dump(),
            R"({"cursor":"p2","event":"earlier-notes-request","key":"en-2","limit":20,"row":3,"x_tracking":{"shot_id":"S1"}})");
  // The array keeps the order of the keys passed in and does not sort them.
  EXPECT_EQ(en::ClosedEvent({"en-2", "en-1"}).dump(), R"({"event":"earlier-notes-closed","keys":["en-2","en-1"]})");
}

TEST(EarlierNotesStore, PagesAreMatchedToTheirRequestAndMerged) {
  // Unknown key: ok, not kept.
  {
    // An unknown key is not an error to the sender: the status stays ok, and kept false tells that
    // nothing was stored.
    en::Store s = OpenStore();
    const json reply = s.TakeAnswer(Page("en-9", {"a"}));
    EXPECT_EQ(reply.dump(), R"({"cards":0,"cmd":"earlier-notes","kept":false,"key":"en-9","status":"ok"})");
  }
  // A later page while the first is awaited is left, and the first is kept.
  {
    en::Store s = OpenStore();
    // The waiting request asked for the first page, so an answer with cursor "p2" does not belong
    // to it and must not end it.
    EXPECT_EQ(s.TakeAnswer(Page("en-1", {"a"}, "p2"))["kept"], false);
    EXPECT_TRUE(s.rows["/shots/a.mov"].in_flight);
    const json reply = s.TakeAnswer(Page("en-1", {"a", "b"}, "", "p2"));
    EXPECT_EQ(reply.dump(), R"({"cards":2,"cmd":"earlier-notes","kept":true,"key":"en-1","status":"ok"})");
    const en::RowNotes& r = s.rows["/shots/a.mov"];
    EXPECT_FALSE(r.in_flight);
    EXPECT_EQ(s.open_requests, 0);
    EXPECT_TRUE(r.answered);
    // The revision goes up by one for a kept page: 1 here, 2 after a second page. A failed answer
    // leaves it alone, since the cards are the same.
    EXPECT_EQ(r.revision, 1u);
    EXPECT_EQ(r.next_cursor, "p2");
    EXPECT_TRUE(en::CanShowOlder(r));
  }
  // 195 cards plus a later page of 20 new ones stop at 200.
  {
    en::Store s = OpenStore();
    en::RowNotes& r = s.rows["/shots/a.mov"];
    // The "old" ids differ from the "new" ones below, so the cap and not the duplicate check
    // decides how many are added.
    for (int i = 0; i < 195; ++i) {
      en::Card c;
      c.id = "old" + std::to_string(i);
      r.cards.push_back(c);
    }
    r.answered = true;
    // Turns the request that OpenStore left waiting into one for a later page, so the answer with
    // cursor "p9" matches it.
    r.asked_cursor = "p9";
    json page = Page("en-1", {}, "p9", "p10");
    for (int i = 0; i < 20; ++i) page["cards"].push_back(CardJson("new" + std::to_string(i)));
    // The reply gives the number of cards now held, not the number in the page. Of the 20 new ones
    // only 200 - 195 = 5 fit, new0 to new4. Older notes are no longer offered, although the page
    // named "p10" as its next.
    EXPECT_EQ(s.TakeAnswer(page)["cards"], 200);
    EXPECT_EQ(r.cards.back().id, "new4");
    EXPECT_FALSE(en::CanShowOlder(r));
  }
  // A later page appends without repeating ids and keeps the total unless given.
  {
    en::Store s = OpenStore();
    en::RowNotes& r = s.rows["/shots/a.mov"];
    s.TakeAnswer([] {
      json p = Page("en-1", {"a", "b"}, "", "p2");
      p["total"] = 3;
      return p;
    }());
    // Stands in for sending the next request: the flag, the cursor and the counter change
    // together, or the answer below would not match or the counter would be wrong.
    r.in_flight = true;
    r.asked_cursor = "p2";
    ++s.open_requests;
    s.TakeAnswer(Page("en-1", {"b", "c"}, "p2"));
    // "b" is already held, so only "c" is added. The page has no total, so 3 stays; it has no next
    // cursor either, which does clear the old one and marks the end of the list.
    EXPECT_EQ(Ids(r), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(r.has_total);
    EXPECT_EQ(r.total, 3);
    EXPECT_EQ(r.next_cursor, "");
    EXPECT_EQ(r.revision, 2u);
  }
  // An unrequested first page on an open row: merged when its last card is
  // held before the end, else it replaces the list.
  for (const bool with_next : {true, false}) {
    en::Store s = OpenStore();
    en::RowNotes& r = s.rows["/shots/a.mov"];
    s.TakeAnswer(Page("en-1", Range('A', 'J'), "", "old"));
    // If the first request were still waiting, the next page would count as its answer and the
    // unrequested path would not be tested.
    ASSERT_FALSE(r.in_flight);
    s.TakeAnswer(Page("en-1", {"X", "Y", "C"}, "", with_next ? "fresh" : ""));
    if (with_next) {
      // The page's last card, C, is found in the held list A to J. The page takes the place of
      // everything up to C, so A and B go, and D to J stay behind it. The tail still ends where it
      // did, so the cursor "old" remains valid and "fresh" is not used.
      std::vector<std::string> want = {"X", "Y", "C"};
      for (const std::string& id : Range('D', 'J')) want.push_back(id);
      EXPECT_EQ(Ids(r), want);
      EXPECT_EQ(r.next_cursor, "old");
    } else {
      // Without a next cursor the page is the complete list, so D to J must not survive even
      // though C is held.
      EXPECT_EQ(Ids(r), (std::vector<std::string>{"X", "Y", "C"}));
      EXPECT_EQ(r.next_cursor, "");
    }
  }
  // A replacing first page drops an older page asked before it came.
  {
    en::Store s = OpenStore();
    en::RowNotes& r = s.rows["/shots/a.mov"];
    s.TakeAnswer(Page("en-1", {"a"}, "", "p2"));
    r.in_flight = true;
    // Cursor "p2" continues the list that began with "a". Once "z" has replaced that list, a page
    // from there would no longer fit, so the request is given up and its count released.
    r.asked_cursor = "p2";
    s.open_requests = 1;
    s.TakeAnswer(Page("en-1", {"z"}));
    EXPECT_FALSE(r.in_flight);
    EXPECT_EQ(s.open_requests, 0);
  }
  // A closed row takes no unrequested first page.
  {
    en::Store s = OpenStore();
    en::RowNotes& r = s.rows["/shots/a.mov"];
    s.TakeAnswer(Page("en-1", {"a"}));
    // The first page was kept while the row was open; closing it is the only change before the
    // second, so that alone explains kept false.
    r.open = false;
    EXPECT_EQ(s.TakeAnswer(Page("en-1", {"b"}))["kept"], false);
    EXPECT_EQ(Ids(r), (std::vector<std::string>{"a"}));
  }
}

TEST(EarlierNotesStore, FailuresSetTheirStateAndAreRetried) {
  // A client error keeps the cards; the next good answer clears it.
  en::Store s = OpenStore();
  en::RowNotes& r = s.rows["/shots/a.mov"];
  s.TakeAnswer(Page("en-1", {"a"}, "", "p2"));
  r.in_flight = true;
  r.asked_cursor = "p2";
  s.open_requests = 1;
  const json failed = s.TakeAnswer({{"key", "en-1"}, {"row", 0}, {"cursor", "p2"}, {"error", "tracker down"}});
  EXPECT_EQ(failed["kept"], true);
  // The state tells how the last request ended: 0 without a problem, 1 no answer in time, 2 an
  // error reported by the client, 3 an answer that could not be read.
  EXPECT_EQ(r.state, 2);
  EXPECT_EQ(r.retry_cursor, "p2");
  EXPECT_EQ(r.error_text, "tracker down");
  EXPECT_EQ(r.revision, 1u);
  EXPECT_EQ(Ids(r), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(en::CanRetry(r));
  // While a retry is on offer, showing older notes is not, although the first page gave a next
  // cursor. The two do not compete for the same request.
  EXPECT_FALSE(en::CanShowOlder(r));
  // A failed answer with no request waiting changes nothing.
  EXPECT_EQ(s.TakeAnswer({{"key", "en-1"}, {"row", 0}, {"error", "again"}})["kept"], false);
  EXPECT_EQ(r.error_text, "tracker down");
  r.in_flight = true;
  r.asked_cursor = "p2";
  s.open_requests = 1;
  s.TakeAnswer(Page("en-1", {"b"}, "p2"));
  EXPECT_EQ(r.state, 0);
  EXPECT_EQ(r.retry_cursor, "");
  EXPECT_EQ(r.error_text, "");

  // An unreadable answer ends a waiting request as state 3; with none
  // waiting it changes nothing; both are error replies.
  r.in_flight = true;
  r.asked_cursor = "";
  s.open_requests = 1;
  json bad = Page("en-1", {"a"});
  // The key stays readable, so the store can still find the row whose request this answer ends,
  // although the answer as a whole is refused.
  bad["row"] = -1;
  EXPECT_EQ(s.TakeAnswer(bad).dump(),
            R"({"cmd":"earlier-notes","reason":"row must be an integer from 0","status":"error"})");
  EXPECT_EQ(r.state, 3);
  EXPECT_FALSE(r.in_flight);
  EXPECT_EQ(s.open_requests, 0);
  EXPECT_EQ(r.error_text, "row must be an integer from 0");
  // Reset by hand, so that a state of 3 after the next bad answer could only come from that
  // answer.
  r.state = 0;
  EXPECT_EQ(s.TakeAnswer(bad)["status"], "error");
  EXPECT_EQ(r.state, 0);
  EXPECT_EQ(Ids(r), (std::vector<std::string>{"a", "b"}));

  // No answer within 30 seconds: state 1 with the cursor to ask again.
  r.in_flight = true;
  r.asked_cursor = "p3";
  r.asked_at = 100.0;
  s.open_requests = 1;
  // 129 - 100 is 29 seconds, still within the limit; 130.5 - 100 is 30.5, over it. The result is
  // the number of requests given up in this call.
  EXPECT_EQ(en::TimeOutRequests(s, 129.0), 0);
  EXPECT_EQ(en::TimeOutRequests(s, 130.5), 1);
  EXPECT_EQ(r.state, 1);
  EXPECT_EQ(r.retry_cursor, "p3");
  EXPECT_FALSE(r.in_flight);
  EXPECT_EQ(s.open_requests, 0);
}

// Gives the card one thumbnail for each entry of frames, so a repeated number makes two thumbnails
// on the same frame. The true marks the frame as present; the path plays no part in the marks.
en::Card MarkCard(const std::string& id, const std::string& version, std::vector<int> frames, int kind = 0,
                  const std::string& text = "") {
  en::Card c;
  c.id = id;
  c.version = version;
  c.kind = kind;
  c.text = text;
  for (int f : frames) c.thumbnails.push_back(en::Thumb{"/p.png", true, f, ""});
  return c;
}

TEST(EarlierNotesMarks, CardsOfEarlierVersionsMarkTheirFrames) {
  const auto frames = [](const std::vector<en::RulerMark>& m) {
    std::vector<int> out;
    for (const auto& x : m) out.push_back(x.frame);
    return out;
  };
  struct Case {
    std::string card, shown;
    bool marks;
  };
  // A card marks unless its version equals the shown one or has a higher number. The letter case
  // of the v is ignored. Names that are not numbered only have to differ, and an empty version on
  // either side marks. v1000000001 marks under v2 because a number that large is not compared as
  // one.
  for (const Case& c : std::vector<Case>{{"v2", "v3", true},
                                         {"v3", "v3", false},
                                         {"v4", "v3", false},
                                         {"v2", "V3", true},
                                         {"final", "final", false},
                                         {"layout", "final", true},
                                         {"v1000000001", "v2", true},
                                         {"", "v3", true},
                                         {"v9", "", true}})
    EXPECT_EQ(en::RulerMarksOf({MarkCard("a", c.card, {5})}, c.shown, nullptr).size(), c.marks ? 1u : 0u)
        << c.card << " on " << c.shown;

  en::Card done = MarkCard("d", "v1", {3});
  done.done = true;
  const std::set<std::string> fixed = {"f"};
  en::Card no_frame = MarkCard("n", "v1", {});
  no_frame.thumbnails.push_back(en::Thumb{"/p.png", false, 0, ""});
  // These v1 cards would mark under v3 by their version, so each drops out for its own reason:
  // done, its id in the fixed set, or no thumbnail with a frame. A null set, as used elsewhere
  // here, means no ids are fixed.
  EXPECT_TRUE(en::RulerMarksOf({done, MarkCard("f", "v1", {4}), no_frame}, "v3", &fixed).empty());

  // Two cards at frame 40, one with two thumbnails there: one mark, ordered by frame.
  const auto m = en::RulerMarksOf({MarkCard("a", "v2", {40, 40, 90}, 1, "Fix the sky\nmore"), MarkCard("b", "", {40, -3})},
                                  "v3", nullptr);
  EXPECT_EQ(frames(m), (std::vector<int>{-3, 40, 90}));
  EXPECT_EQ(m[0].tip, "Earlier note \xC2\xB7 frame -3");
  // Frame 40 is named by card a twice and by card b once. Cards are counted, not thumbnails, so
  // the tip describes a and adds "1 more", not 2. Only the first line of a's text is used.
  EXPECT_EQ(m[1].tip, "Earlier correction \xC2\xB7 v2 \xC2\xB7 frame 40\nFix the sky\nand 1 more on this frame");
  EXPECT_EQ(m[2].tip, "Earlier correction \xC2\xB7 v2 \xC2\xB7 frame 90\nFix the sky");

  // Long first lines are cut on a character boundary.
  EXPECT_EQ(en::RulerMarksOf({MarkCard("a", "", {1}, 0, std::string(200, 'x'))}, "", nullptr)[0].tip,
            "Earlier note \xC2\xB7 frame 1\n" + std::string(120, 'x') + "...");
  // The limit is 120 bytes, and here byte 120 is the first half of a two-byte character. Cutting
  // there would leave broken UTF-8, so the whole character goes and 119 letters remain.
  EXPECT_EQ(en::RulerMarksOf({MarkCard("a", "", {1}, 0, std::string(119, 'x') + "\xC3\xA9tail")}, "", nullptr)[0].tip,
            "Earlier note \xC2\xB7 frame 1\n" + std::string(119, 'x') + "...");
  // An empty first line adds nothing to the tip; the text after it is not moved up.
  EXPECT_EQ(en::RulerMarksOf({MarkCard("a", "", {1}, 0, "\nhidden")}, "", nullptr)[0].tip,
            "Earlier note \xC2\xB7 frame 1");
}

}  // namespace
