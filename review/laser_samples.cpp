/*
 * Keeps the last sample of each remote sender in a table tied to one session. RecordLaserSample
 * fills it, BuildLaserStatus filters it by age and joins the names, and LaserStatusRowJson writes
 * one row out. None of them takes the lock, so a caller passing the shared globals must hold it.
 */
#include "review/laser_samples.h"

#include <algorithm>
#include <cmath>

RemoteLaserSamples g_remote_laser_samples;
std::string g_remote_laser_samples_session;
std::mutex g_remote_lasers_mut;

void RecordLaserSample(RemoteLaserSamples& table, std::string& table_session, const std::string& session,
                       const std::string& sender, float x, float y, bool active, float size, std::uint32_t color,
                       double time) {
  if (table_session != session) {
    table.clear();
    table_session = session;
  }
  // A new sender gets a zeroed entry here, so its count starts at 1; later samples overwrite
  // everything but the count.
  RemoteLaserSample& s = table[sender];
  ++s.samples;
  s.x = x;
  s.y = y;
  s.active = active;
  s.size = size;
  s.color = color;
  s.time = time;
}

std::vector<LaserStatusRow> BuildLaserStatus(const RemoteLaserSamples& table, const std::string& table_session,
                                             const std::string& session,
                                             const std::map<std::string, std::string>& names, double now,
                                             std::int64_t max_age_ms) {
  std::vector<LaserStatusRow> rows;
  if (table_session != session) return rows;
  for (const auto& [sender, s] : table) {
    const double ms = std::round((now - s.time) * 1000.0);
    // NaN fails both comparisons and ends as 0.
    const double age = ms > 0.0 ? std::min(ms, 2000000000.0) : 0.0;
    // The capped age fits the 32-bit ageMs. With now at 10.0 and a sample at 9.75 it is 250, kept
    // by a limit of 250 and dropped by 249.
    if (age > static_cast<double>(max_age_ms)) continue;
    LaserStatusRow r;
    r.senderId = sender;
    const auto name = names.find(sender);
    if (name != names.end()) r.name = name->second;
    r.x = s.x;
    r.y = s.y;
    r.active = s.active;
    r.size = s.size;
    r.color = s.color;
    r.ageMs = static_cast<std::int32_t>(age);
    r.samples = s.samples;
    rows.push_back(std::move(r));
  }
  return rows;
}

nlohmann::json LaserStatusRowJson(const LaserStatusRow& r) {
  return {{"sender_id", r.senderId},
          {"name", r.name},
          {"x", static_cast<double>(r.x)},
          {"y", static_cast<double>(r.y)},
          {"is_active", r.active},
          {"size", static_cast<double>(r.size)},
          {"color", r.color},
          {"age_ms", r.ageMs},
          {"samples", r.samples}};
}

float PaintLaserPicturePx(float size, float height) {
  const float h = std::isfinite(height) && height >= 1.0f ? height : 1080.0f;
  // A size that is not finite or not positive gets the floor; otherwise size 10 at height 540
  // gives 5.
  if (!std::isfinite(size) || size <= 0.0f) return 0.25f;
  return std::max(0.25f, size * h / 1080.0f);
}

float LaserSizeOnReceipt(float size, float sender_height, float local_height) {
  // A NaN sender height fails the comparison as well.
  if (!(sender_height >= 1.0f) || !std::isfinite(local_height) || local_height < 1.0f) return size;
  // A size of 10 from a picture 2,160 high becomes 5 on one 1,080 high, the same share of the
  // picture.
  return size * local_height / sender_height;
}
