// The "set-cdl" automation request: its checking into a request record, its
// replies and the "cdl-loaded" event that reports a file load it started.
#pragma once

#include "color/row_cdl.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace CdlLogic {

enum class SetCdlKind : int { Values = 0, File = 1, Clear = 2, On = 3 };

struct SetCdlRequest {
  SetCdlKind kind = SetCdlKind::Values;
  int32_t row = -1;  // -1: the row on screen
  Cdl cdl;
  std::string id;
  std::string file;
  bool on = true;
  bool on_given = false;
};

constexpr int32_t kSetCdlMaxRow = 1000000;
constexpr size_t kSetCdlMaxPath = 4096;

// Empty on success (and `out` filled), else the reason; `out` is left as it
// was on a refusal.
std::string ParseSetCdl(const nlohmann::json& j, SetCdlRequest& out);

// Each returns one compact JSON line; bad UTF-8 in a text becomes U+FFFD.
std::string SetCdlErrorReply(const std::string& reason, int32_t row);
std::string SetCdlOkReply(int32_t row, const RowCdl& cdl);
std::string SetCdlPendingReply(int32_t row, const std::string& path);
std::string CdlLoadedEvent(int32_t row, bool ok, const RowCdl& cdl, const std::string& reason);

}  // namespace CdlLogic
