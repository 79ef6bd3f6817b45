// The last laser pointer sample of every remote sender of the live session,
// which senders are recent for "laser-status", and laser sizes in picture
// pixels. A laser size is expressed for a picture 1,080 pixels high.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct RemoteLaserSample {
  float x = 0.0f;  // normalised to the picture
  float y = 0.0f;
  bool active = false;
  float size = 0.0f;        // in local picture pixels
  std::uint32_t color = 0;  // 8 bits per channel, as the message carries it
  double time = 0.0;        // arrival, seconds on the interface clock
  std::uint64_t samples = 0;
};

// By sender id, in byte order.
using RemoteLaserSamples = std::map<std::string, RemoteLaserSample>;

struct LaserStatusRow {
  std::string senderId;
  std::string name;  // empty when the participant is unknown
  float x = 0.0f;
  float y = 0.0f;
  bool active = false;
  float size = 0.0f;
  std::uint32_t color = 0;
  std::int32_t ageMs = 0;
  std::uint64_t samples = 0;
};

// A sample of another session than the table's empties the table first.
void RecordLaserSample(RemoteLaserSamples& table, std::string& table_session, const std::string& session,
                       const std::string& sender, float x, float y, bool active, float size, std::uint32_t color,
                       double time);

// The senders heard at most `max_age_ms` ago (ages rounded to the
// millisecond, a sample from the clock's future counting as 0); nothing when
// the table belongs to another session.
std::vector<LaserStatusRow> BuildLaserStatus(const RemoteLaserSamples& table, const std::string& table_session,
                                             const std::string& session,
                                             const std::map<std::string, std::string>& names, double now,
                                             std::int64_t max_age_ms);

// One row of the "lasers" list of the "laser-status" reply.
nlohmann::json LaserStatusRowJson(const LaserStatusRow& row);

// A laser size in pixels of a picture `height` high (1,080 when the height
// is not a finite number of at least 1); never below 0.25.
float PaintLaserPicturePx(float size, float height);

// A received size (in the sender's picture pixels) in local picture pixels;
// unchanged when either height cannot be trusted.
float LaserSizeOnReceipt(float size, float sender_height, float local_height);

// The player's table and the session its samples belong to, both guarded by
// the remote-laser lock (which also guards the drawn trails).
extern RemoteLaserSamples g_remote_laser_samples;
extern std::string g_remote_laser_samples_session;
extern std::mutex g_remote_lasers_mut;
