/*
 * Turns the technical check's facts into JSON, fetching them through one stored callback that the
 * registered builder looks up each time it runs, so the callback may be installed or replaced
 * after registration.
 */
#include "app/status/status_technical_check.h"

#include "app/status/status_reply.h"

using nlohmann::json;

namespace {

std::function<TechnicalCheckFacts()>& Source() {
  // A function-local static is constructed on first use, so the setter works however early it is
  // called.
  static std::function<TechnicalCheckFacts()> source;
  return source;
}

}  // namespace

json TechnicalCheckStatusJson(const TechnicalCheckFacts& f) {
  json j = json::object();
  j["analysed"] = f.analysed;
  j["frames"] = f.frames;
  j["idle"] = f.idle;
  j["dismissed"] = f.dismissed;
  json lines = json::array();
  for (const TcProblem& p : f.lines) {
    lines.push_back({{"first_number", p.first_number},
                     {"frame", p.frame},
                     {"kind", p.kind},
                     {"last_number", p.last_number},
                     {"text", p.text}});
  }
  j["lines"] = lines;
  // The key is absent, not null, when there is no banner.
  if (!f.banner.is_null()) j["banner"] = f.banner;
  return j;
}

void SetTechnicalCheckSource(std::function<TechnicalCheckFacts()> source) { Source() = std::move(source); }

void RegisterTechnicalCheckStatus(StatusBlockBuilders& builders) {
  builders.Set("technical_check", [] {
    const auto& source = Source();
    return source ? TechnicalCheckStatusJson(source()) : json(nullptr);
  });
}
