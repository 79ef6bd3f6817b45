// The remote laser sample table, its status rows and laser sizes in pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "review/laser_samples.h"

using nlohmann::json;

// Checks a table that holds the newest laser sample of each remote sender, keyed by sender id and
// bound to one session whose id is kept beside it. Recording replaces a sender's sample and raises
// its count; the status rows are then built from that table with ages in milliseconds. Laser sizes
// are tested separately, as they scale with the picture's height.
TEST(LaserSamples, RecordingKeepsTheLastSampleAndCountsPerSession) {
  RemoteLaserSamples table;
  std::string table_session;
  // The session id is passed along with the table and updated by the call, so the two must stay
  // together.
  RecordLaserSample(table, table_session, "s1", "bob", 0.1f, 0.2f, true, 6.0f, 0xff0000ffu, 10.0);
  RecordLaserSample(table, table_session, "s1", "bob", 0.7f, 0.8f, false, 9.0f, 0x00ff00ffu, 11.0);
  RecordLaserSample(table, table_session, "s1", "amy", 0.5f, 0.5f, true, 3.0f, 1u, 11.5);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table_session, "s1");
  const RemoteLaserSample& bob = table.at("bob");
  // Only the count adds up; position, size, colour, active flag and time are those of the second
  // sample.
  EXPECT_EQ(bob.samples, 2u);
  EXPECT_FLOAT_EQ(bob.x, 0.7f);
  EXPECT_FLOAT_EQ(bob.y, 0.8f);
  EXPECT_FALSE(bob.active);
  EXPECT_FLOAT_EQ(bob.size, 9.0f);
  EXPECT_EQ(bob.color, 0x00ff00ffu);
  EXPECT_EQ(bob.time, 11.0);

  // A sample of a new session drops the old senders and starts counting anew.
  RecordLaserSample(table, table_session, "s2", "bob", 0.3f, 0.3f, true, 1.0f, 2u, 12.0);
  // amy is gone too, although only bob sent something in the new session.
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table_session, "s2");
  EXPECT_EQ(table.at("bob").samples, 1u);
}

TEST(LaserSamples, StatusListsRecentSendersInIdOrder) {
  RemoteLaserSamples table;
  std::string ts;
  const double now = 1000.0;
  RecordLaserSample(table, ts, "s", "zed", 0.1f, 0.1f, true, 2.0f, 7u, now - 2.0004);   // 2,000 ms: listed
  RecordLaserSample(table, ts, "s", "old", 0.2f, 0.2f, true, 2.0f, 7u, now - 2.0006);   // 2,001 ms: not
  RecordLaserSample(table, ts, "s", "amy", 0.3f, 0.4f, false, 5.5f, 9u, now + 3.0);     // future: age 0
  RecordLaserSample(table, ts, "s", "amy", 0.3f, 0.4f, false, 5.5f, 9u, now + 3.0);
  RecordLaserSample(table, ts, "s", "mid", 0.5f, 0.5f, true, 1.0f, 1u, now - 0.25);
  const std::map<std::string, std::string> names = {{"amy", "Amy A."}, {"zed", "Zed"}};

  // The last argument is the greatest age in milliseconds, inclusive. Ages are rounded before the
  // comparison, which is why 2.0004 s passes as 2,000.
  const std::vector<LaserStatusRow> rows = BuildLaserStatus(table, ts, "s", names, now, 2000);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].senderId, "amy");
  EXPECT_EQ(rows[0].name, "Amy A.");
  EXPECT_EQ(rows[0].ageMs, 0);
  EXPECT_EQ(rows[0].samples, 2u);
  EXPECT_EQ(rows[1].senderId, "mid");
  EXPECT_EQ(rows[1].name, "");  // not among the participants
  EXPECT_EQ(rows[1].ageMs, 250);
  EXPECT_EQ(rows[2].senderId, "zed");
  EXPECT_EQ(rows[2].ageMs, 2000);

  // The long decimals are 0.3f and 0.4f widened to double, so the comparison can be exact.
  const json j = LaserStatusRowJson(rows[0]);
  EXPECT_EQ(j, json::parse(R"({"sender_id":"amy","name":"Amy A.","x":0.30000001192092896,"y":0.4000000059604645,
                               "is_active":false,"size":5.5,"color":9,"age_ms":0,"samples":2})"));

  // Another session, or after leaving, lists nothing.
  EXPECT_TRUE(BuildLaserStatus(table, ts, "other", names, now, 2000).empty());
  EXPECT_TRUE(BuildLaserStatus(table, ts, "", names, now, 2000).empty());
}

TEST(LaserSamples, AgeRoundingAndLimits) {
  RemoteLaserSamples table;
  std::string ts;
  const double now = 50.0;
  RecordLaserSample(table, ts, "s", "a", 0, 0, true, 1, 0, now - 0.0004);  // rounds to 0
  RecordLaserSample(table, ts, "s", "b", 0, 0, true, 1, 0, now - 0.0006);  // rounds to 1
  RecordLaserSample(table, ts, "s", "c", 0, 0, true, 1, 0, now - 1e9);      // capped
  RecordLaserSample(table, ts, "s", "d", 0, 0, true, 1, 0, std::numeric_limits<double>::quiet_NaN());
  // With a limit of 0 only ages that round to 0 remain, which leaves out b at 1 ms.
  const auto zero = BuildLaserStatus(table, ts, "s", {}, now, 0);
  ASSERT_EQ(zero.size(), 2u);
  EXPECT_EQ(zero[0].senderId, "a");
  EXPECT_EQ(zero[1].senderId, "d");  // an age that is not a number counts as 0
  // The limit lies above the cap of 2,000,000,000 ms, so the sender that is 1e9 seconds old is
  // still listed, with the capped age. It does not fit in 32 bits, hence the LL.
  const auto all = BuildLaserStatus(table, ts, "s", {}, now, 3600000000LL);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1].ageMs, 1);
  EXPECT_EQ(all[2].ageMs, 2000000000);
}

TEST(LaserSamples, SizesInPicturePixels) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct Case {
    // Sizes are meant for a picture 1080 high: 10 on 2160 gives 20, and 27 on 540 gives 13.5. A
    // size that is too small, negative or not finite becomes 0.25, while an unusable height leaves
    // the size unscaled.
    float size, height, want;
  } cases[] = {
      {10, 2160, 20},  {10, 0, 10},     {0.1f, 1080, 0.25f}, {-3, 1080, 0.25f}, {0, 1080, 0.25f},
      {nan, 1080, 0.25f}, {inf, 1080, 0.25f}, {10, nan, 10},  {10, inf, 10},     {10, 0.5f, 10},
      {27, 540, 13.5f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(PaintLaserPicturePx(c.size, c.height), c.want) << c.size << " on " << c.height;

  // The arguments are the size, the sender's picture height and the receiver's: 12 * 2160 / 1080 =
  // 24.
  EXPECT_FLOAT_EQ(LaserSizeOnReceipt(12, 1080, 2160), 24);
  EXPECT_FLOAT_EQ(LaserSizeOnReceipt(12, 0.5f, 2160), 12);   // the sender's height cannot be trusted
  EXPECT_FLOAT_EQ(LaserSizeOnReceipt(12, nan, 2160), 12);
  // The receiver's own height must be usable as well, or the size is kept as sent.
  EXPECT_FLOAT_EQ(LaserSizeOnReceipt(12, 1080, inf), 12);
  EXPECT_FLOAT_EQ(LaserSizeOnReceipt(12, 1080, 0), 12);
}
