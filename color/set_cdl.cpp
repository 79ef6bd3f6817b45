/*
 * Checks a "set-cdl" request into a SetCdlRequest and writes the JSON lines that answer it.
 * ParseSetCdl first reads the keys that can go with several kinds, then lets the remaining keys
 * decide on exactly one kind, and hands the numbers to CdlValuesFromJson. It changes no row
 * itself; carrying out the request and choosing the reply is left to the caller.
 */
#include "color/set_cdl.h"

#include "color/cdl_file.h"
#include "color/space_names.h"

namespace CdlLogic {

namespace {

using nlohmann::json;

std::string Line(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

constexpr const char* kSeveral = "give the values, a file or clear, not several";

}  // namespace

std::string ParseSetCdl(const json& j, SetCdlRequest& out) {
  if (!j.is_object()) return "not an object";
  SetCdlRequest r;
  // Each j[...] below relies on this test, since operator[] on a const json must not be given a
  // missing key.
  auto has = [&j](const char* key) { return j.contains(key); };
  if (has("row")) {
    const json& v = j["row"];
    const bool integer = v.is_number_integer() || v.is_number_unsigned();
    if (!integer) return "row is not a row number";
    // Unsigned values are compared as unsigned, because one above the int64 range could turn
    // negative in the conversion and slip under the limit. 1000000 passes, 1000001 and -1 are
    // refused, and so is 1.0, which is not an integer type.
    if (v.is_number_unsigned() ? v.get<uint64_t>() > uint64_t(kSetCdlMaxRow)
                               : (v.get<int64_t>() < 0 || v.get<int64_t>() > kSetCdlMaxRow))
      return "row is not a row number";
    r.row = static_cast<int32_t>(v.get<int64_t>());
  }
  if (has("on")) {
    if (!j["on"].is_boolean()) return "on is not true or false";
    r.on = j["on"].get<bool>();
    r.on_given = true;
  }
  if (has("id")) {
    if (!j["id"].is_string()) return "id is not a string";
    r.id = j["id"].get<std::string>();
    const std::string p = IdProblem(r.id);
    if (!p.empty()) return "id " + p;
  }
  // Saturation is left out here because it needs its own cases below: alone it makes a Values
  // request, beside a file or clear it is a conflict.
  const bool values = has("slope") || has("offset") || has("power");
  if (values) {
    if (has("file") || has("clear")) return kSeveral;
    r.kind = SetCdlKind::Values;
  } else if (has("clear")) {
    if (has("file") || has("saturation")) return kSeveral;
    if (!j["clear"].is_boolean() || !j["clear"].get<bool>()) return "clear is not true";
    if (has("on") || has("id")) return "clear takes no other key";
    r.kind = SetCdlKind::Clear;
  } else if (has("file") && has("saturation")) {
    return kSeveral;
  } else if (has("file")) {
    const json& f = j["file"];
    if (!f.is_string() || f.get<std::string>().empty()) return "file is not a path";
    r.file = f.get<std::string>();
    if (r.file.size() > kSetCdlMaxPath) return "file is longer than " + std::to_string(kSetCdlMaxPath) + " bytes";
    for (unsigned char c : r.file)
      if (c < 32) return "file has a control character";
    if (!ColorSpaceNames::IsUtf8(r.file)) return "file is not UTF-8";
    r.kind = SetCdlKind::File;
  } else if (has("saturation")) {
    // "on" may accompany values or a file, where on_given tells the caller it was sent; it becomes
    // a request of its own only when neither is there.
    r.kind = SetCdlKind::Values;
  } else if (has("on")) {
    if (has("id")) return "id goes with values or a file";
    r.kind = SetCdlKind::On;
  } else {
    return "give slope / offset / power / saturation, file, clear or on";
  }
  if (r.kind == SetCdlKind::Values) {
    // The whole request can be passed because CdlValuesFromJson looks up only its own four keys
    // and ignores the rest.
    const std::string p = CdlValuesFromJson(j, r.cdl);
    if (!p.empty()) return p;
  }
  out = r;
  return {};
}

std::string SetCdlErrorReply(const std::string& reason, int32_t row) {
  json j = {{"status", "error"}, {"cmd", "set-cdl"}, {"reason", reason}};
  // A negative row, such as the -1 of a request that named none, is left out of the reply.
  if (row >= 0) j["row"] = row;
  return Line(j);
}

std::string SetCdlOkReply(int32_t row, const RowCdl& cdl) {
  // "cdl" is null when the record holds no CDL.
  return Line({{"status", "ok"}, {"cmd", "set-cdl"}, {"row", row}, {"cdl", RowCdlToJson(cdl)}});
}

std::string SetCdlPendingReply(int32_t row, const std::string& path) {
  // Here "ok" means only that the load is under way; its result comes with CdlLoadedEvent.
  return Line({{"status", "ok"}, {"cmd", "set-cdl"}, {"row", row}, {"pending", true}, {"file", FileNameOf(path)}});
}

std::string CdlLoadedEvent(int32_t row, bool ok, const RowCdl& cdl, const std::string& reason) {
  json j = {{"event", "cdl-loaded"}, {"row", row}, {"ok", ok}};
  if (ok)
    j["cdl"] = RowCdlToJson(cdl);
  else
    j["reason"] = reason;
  return Line(j);
}

}  // namespace CdlLogic
