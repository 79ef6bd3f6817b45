/*
 * Checks how saved session settings are read from JSON and written back, on documents built in
 * memory. The readers lay the usable keys over a base record, so a missing key or one of the wrong
 * type leaves the base value; the writers put a record into a document, and several tests join the
 * two to see values survive the trip. The other tests cover the one-time change of the slow decode
 * tier, the dismissed notices, and the choice between the running session and the one still on
 * offer.
 */
#include "app/prefs/session_config_load.h"

#include <gtest/gtest.h>

#include "media/decode_speed.h"

using nlohmann::json;
using namespace session_config_detail;

namespace {

TEST(SessionConfigKeys, MemoryKeysReadWithTheirLimits) {
  struct Case {
    const char* name;
    json doc;
    std::int32_t ram, lookahead, vram, disk_gb;
    // The file stores the opposite of clear_on_exit, a key for keeping the disk cache, so the
    // reader and the writer each have to invert it.
    bool chosen, clear_on_exit, hardware;
  };
  // The limits don't all treat low values alike: a RAM limit of -4 is raised to 1 and a look-ahead
  // of -2 to 0, but a disk size of 0 is refused and leaves 50.
  const MemoryKeys base;  // 16, not chosen, 48, 0, 50, keep, hardware on
  const Case cases[] = {
      {"absent keys keep the base", json::object(), 16, 48, 0, 50, false, false, true},
      {"a RAM limit of 0 or less becomes 1", {{"ram_limit_gb", -4}}, 1, 48, 0, 50, false, false, true},
      {"limits are clamped", {{"video_lookahead_frames", 700}, {"vram_ring_manual_gb", 300}}, 16, 600, 256, 50,
       false, false, true},
      {"floating numbers convert", {{"ram_limit_gb", 3.0}, {"video_lookahead_frames", -2}}, 3, 0, 0, 50, false,
       false, true},
      {"a disk size of 0 is not kept", {{"disk_cache_max_gb", 0}}, 16, 48, 0, 50, false, false, true},
      {"not kept across sessions clears on exit", {{"disk_cache_keep_across_sessions", false}}, 16, 48, 0, 50,
       false, true, true},
      {"wrong types are passed over",
       {{"ram_limit_gb", "8"}, {"ram_limit_chosen", 1}, {"hardware_decode_enabled", "no"}}, 16, 48, 0, 50, false,
       false, true},
      {"chosen limit and decoding", {{"ram_limit_gb", 8}, {"ram_limit_chosen", true}, {"hardware_decode_enabled", false},
                                     {"disk_cache_max_gb", 20}}, 8, 48, 0, 20, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MemoryKeys k = MemoryKeysFrom(c.doc, base);
    EXPECT_EQ(k.ram_limit_gb, c.ram);
    EXPECT_EQ(k.video_lookahead_frames, c.lookahead);
    EXPECT_EQ(k.vram_ring_manual_gb, c.vram);
    EXPECT_EQ(k.disk_cache_max_gb, c.disk_gb);
    EXPECT_EQ(k.ram_limit_chosen, c.chosen);
    EXPECT_EQ(k.disk_cache_clear_on_exit, c.clear_on_exit);
    EXPECT_EQ(k.hardware_decode_enabled, c.hardware);
  }
}

// The depth is a choice among 8, 16 and 32, not a range, so 12 comes out as 8 and is not rounded
// to 16. A floating 32.0 still counts as 32, while the two switches accept a real bool and nothing
// else.
TEST(SessionConfigKeys, CacheFormatKeysKeepOnlyTheirDepths) {
  struct Case {
    json doc;
    std::int32_t depth;
    bool save_ram, bc6h;
  } const cases[] = {
      {json::object(), 8, false, false},
      {{{"cache_bit_depth", 16}}, 16, false, false},
      {{{"cache_bit_depth", 32}, {"cache_8bit_save_ram", true}}, 32, true, false},
      {{{"cache_bit_depth", 12}}, 8, false, false},
      {{{"cache_bit_depth", "32"}, {"kvfx_bc6h_vram", true}}, 8, false, true},
      {{{"cache_bit_depth", 32.0}, {"kvfx_bc6h_vram", 1}}, 32, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc.dump());
    const MemoryKeys k = MemoryKeysFrom(c.doc, MemoryKeys{});
    EXPECT_EQ(k.cache_bit_depth, c.depth);
    EXPECT_EQ(k.cache_8bit_save_ram, c.save_ram);
    EXPECT_EQ(k.kvfx_bc6h_vram, c.bc6h);
    // The document starts as null, and the writer turns it into an object by adding keys.
    json out;
    MemoryKeysInto(out, k, 64);
    // Reading over a fresh record means that a depth or switch the writer left out would return as
    // its default.
    const MemoryKeys back = MemoryKeysFrom(out, MemoryKeys{});
    EXPECT_EQ(back.cache_bit_depth, c.depth);
    EXPECT_EQ(back.cache_8bit_save_ram, c.save_ram);
    EXPECT_EQ(back.kvfx_bc6h_vram, c.bc6h);
  }
}

TEST(SessionConfigKeys, MemoryKeysRoundTripAndChosenOnlyBelowTheMachine) {
  MemoryKeys k;
  k.ram_limit_gb = 6;
  k.ram_limit_chosen = true;
  k.vram_ring_manual_gb = 4;
  k.disk_cache_clear_on_exit = true;
  k.hardware_decode_enabled = false;
  json doc;
  // The last argument is the machine's whole RAM. A limit of 6 is below 12, so the chosen mark is
  // written as true.
  MemoryKeysInto(doc, k, 12);
  EXPECT_EQ(doc["ram_limit_chosen"], true);
  EXPECT_EQ(doc["disk_cache_keep_across_sessions"], false);
  const MemoryKeys back = MemoryKeysFrom(doc, MemoryKeys{});
  EXPECT_EQ(back.ram_limit_gb, 6);
  EXPECT_EQ(back.vram_ring_manual_gb, 4);
  EXPECT_TRUE(back.disk_cache_clear_on_exit);
  EXPECT_FALSE(back.hardware_decode_enabled);
  // A limit at the machine's whole amount is no choice worth keeping.
  MemoryKeysInto(doc, k, 6);
  // The same record is written over the same document, this time with 6 as the whole. The limit is
  // no longer below it, so the earlier true must be replaced by false.
  EXPECT_EQ(doc["ram_limit_chosen"], false);
}

TEST(SessionConfigKeys, SlowDecodeTierMigratesAnOldAutoOnce) {
  struct Case {
    json doc;
    std::int32_t tier;
    bool migrated;
  };
  // A stored "auto" counts only beside a migrated mark that is really true. Without one, or with
  // text such as "yes", the tier is turned off and the change is reported. The tier's own text is
  // read in either case, so "AUTO" works too.
  const Case cases[] = {
      {json::object(), kSlowDecodeTierOff, false},
      {{{"slow_decode_tier", "auto"}, {"slow_decode_tier_migrated", true}}, kSlowDecodeTierAuto, false},
      {{{"slow_decode_tier", "AUTO"}, {"slow_decode_tier_migrated", true}}, kSlowDecodeTierAuto, false},
      {{{"slow_decode_tier", "auto"}}, kSlowDecodeTierOff, true},
      {{{"slow_decode_tier", "auto"}, {"slow_decode_tier_migrated", "yes"}}, kSlowDecodeTierOff, true},
      {{{"slow_decode_tier", "off"}, {"slow_decode_tier_migrated", true}}, kSlowDecodeTierOff, false},
      {{{"slow_decode_tier", 0}}, kSlowDecodeTierOff, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc.dump());
    // Starts as the opposite of the expected answer, so the function has to set the flag both ways
    // and can't just leave it.
    bool migrated = !c.migrated;
    EXPECT_EQ(SlowDecodeTierFrom(c.doc, &migrated), c.tier);
    EXPECT_EQ(migrated, c.migrated);
  }
}

TEST(SessionConfigKeys, PlainKeysReadOnlyTheirOwnTypes) {
  PlainKeys base;
  // The number 1 is an integer but not a value the setting keeps; 2 is the one taken here, and 1
  // reads as 0.
  EXPECT_EQ(PlainKeysFrom({{"startup_behavior", 1}}, base).startup_behavior, 0);
  EXPECT_EQ(PlainKeysFrom({{"startup_behavior", 2}}, base).startup_behavior, 2);
  // A floating 2.0 is not an integer: the value stays as it was.
  EXPECT_EQ(PlainKeysFrom({{"startup_behavior", 2.0}}, PlainKeys{}).startup_behavior, 0);
  const PlainKeys k = PlainKeysFrom({{"left_panel_pinned", true}, {"top_bar_pinned", "yes"},
                                     {"timecode_drop_frame", true}, {"enable_chat_notifications", false}},
                                    PlainKeys{});
  EXPECT_TRUE(k.left_panel_pinned);
  // The text "yes" is not a bool, so the pin keeps its default of false.
  EXPECT_FALSE(k.top_bar_pinned);
  EXPECT_TRUE(k.timecode_drop_frame);
  EXPECT_FALSE(k.enable_chat_notifications);
  json doc;
  PlainKeysInto(doc, k);
  const PlainKeys back = PlainKeysFrom(doc, PlainKeys{});
  EXPECT_EQ(back.left_panel_pinned, k.left_panel_pinned);
  EXPECT_EQ(back.enable_chat_notifications, k.enable_chat_notifications);
  EXPECT_EQ(back.timecode_drop_frame, k.timecode_drop_frame);
}

TEST(SessionConfigKeys, NotifyEventsAndDismissedNoticesReadBack) {
  const PlainKeys k = PlainKeysFrom({{"notify_hand_raises", false}, {"notify_reactions", 0}}, PlainKeys{});
  EXPECT_FALSE(k.notify_hand_raises);
  EXPECT_TRUE(k.notify_reactions);  // not a bool: the default stays
  EXPECT_TRUE(k.notify_chat_messages);
  json doc;
  PlainKeysInto(doc, k);
  // Looking at the key itself catches a reader and a writer that share the same misspelt name,
  // which the round trip alone would miss.
  EXPECT_EQ(doc["notify_hand_raises"], false);
  EXPECT_FALSE(PlainKeysFrom(doc, PlainKeys{}).notify_hand_raises);

  // Of the five entries, the empty text and the number are skipped and the repeated "alpha" merges
  // in the set, which leaves two.
  EXPECT_EQ(DismissedNoticesFrom(json::parse(R"({"dismissed_notices": ["alpha", "", 3, "layers", "alpha"]})")),
            (std::set<std::string>{"alpha", "layers"}));
  // A single text in place of the list is not taken as a list of one, and a document that is an
  // array gives an empty set too.
  EXPECT_TRUE(DismissedNoticesFrom(json::parse(R"({"dismissed_notices": "alpha"})")).empty());
  EXPECT_TRUE(DismissedNoticesFrom(json::parse("[]")).empty());
}

TEST(SessionConfigKeys, AnEmptyRunKeepsTheSessionStillOnOffer) {
  const json offered = {{"playlist", json::array({{{"path", "/m/a.mov"}, {"notes", "keep me"}}})}, {"playhead", 7}};
  // The playlist is empty while the session is on offer: written back unchanged.
  EXPECT_EQ(LastSessionToWrite(json::array(), -1, 0, json(), 100, true, offered), offered);
  // Rows arrived: they are the session now.
  const json rows = json::array({{{"path", "/m/b.mov"}}});
  // The session is still marked as on offer here, so it is the rows that decide: once the playlist
  // has any, the offered session is no longer written.
  const json s = LastSessionToWrite(rows, 0, 12, json{{"/m/b.mov", {{"notes", "n"}}}}, 100, true, offered);
  EXPECT_EQ(s["playlist"], rows);
  EXPECT_EQ(s["current_index"], 0);
  EXPECT_EQ(s["playhead"], 12);
  EXPECT_EQ(s["saved_at"], 100);
  // The notes passed in are stored under this member, which is left out when there are none.
  EXPECT_TRUE(s.contains("clip_annotations"));
  // Nothing on offer and nothing open: an empty session, no negative playhead.
  const json none = LastSessionToWrite(json::array(), -1, -5, json::object(), 100, false, offered);
  // An offered session is passed in here as well, but with the flag false it must not be written.
  EXPECT_EQ(none["playlist"], json::array());
  EXPECT_EQ(none["playhead"], 0);
  EXPECT_FALSE(none.contains("clip_annotations"));
}

}  // namespace
