// The CDL a playlist row carries, its one-line text, its JSON form and the
// viewer's choice of which CDL each track shows.
#pragma once

#include "color/cdl.h"

#include <nlohmann/json.hpp>

#include <string>

namespace CdlLogic {

struct RowCdl {
  bool present = false;
  bool on = true;
  Cdl cdl;
  std::string id;
  std::string source;
  std::string refused;
  nlohmann::json refused_json;  // null
};

std::string RowCdlLine(const RowCdl& r);

nlohmann::json CdlValuesToJson(const Cdl& cdl);
nlohmann::json RowCdlToJson(const RowCdl& r);
// Empty on success; `out` is left as it was on failure.
std::string CdlValuesFromJson(const nlohmann::json& j, Cdl& out);
std::string RowCdlFromJson(const nlohmann::json& j, RowCdl& out);

// Whether a row's stored CDL is a change from another (refused_json aside).
bool RowCdlChanged(const RowCdl& before, const RowCdl& after);

// The viewer's CDLs for one draw, from the rows of tracks A and B (null when
// a track has no row) and the session pilot's CDLs while following.
struct ViewerCdls {
  bool a_on = false;
  Cdl a;
  bool b_on = false;
  Cdl b;
};
ViewerCdls DecideViewerCdls(const RowCdl* row_a, const RowCdl* row_b, bool b_compared, bool following,
                            bool pilot_has_a, const Cdl& pilot_a, bool pilot_has_b, const Cdl& pilot_b);

}  // namespace CdlLogic
