// The automation command "steps": its request read into one action with
// its arguments, or one refusal text. Pure; the player applies the result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace StepsIpc {

enum class Action {
  kStatus,
  kBuild,
  kAdd,
  kFindByName,
  kSetCurrent,
  kLook,
  kRename,
  kRemove,
  kMove,
  kClear,
  kDisplay,
  kSend,
  kUndo
};

struct Fields {
  const nlohmann::json* action = nullptr;
  const nlohmann::json* steps = nullptr;
  const nlohmann::json* step = nullptr;
  const nlohmann::json* current = nullptr;
  const nlohmann::json* name = nullptr;
  const nlohmann::json* by = nullptr;
  const nlohmann::json* value = nullptr;
  const nlohmann::json* lines = nullptr;
};
// The eight fields of a request object; none of them for anything else.
Fields FieldsOf(const nlohmann::json& request);

struct StepSpec {
  std::string name;
  bool current = false;
  std::string playlist;
  std::vector<std::string> rows;
};

struct Request {
  Action action = Action::kStatus;
  std::vector<StepSpec> steps;
  std::int32_t current = -1;
  std::int32_t step = -1;
  std::int32_t by = 0;
  std::string name;
  int look = 0;     // 0 stack, 1 wipe, 2 difference
  int display = 0;  // 0 stack, 1 layout
  std::vector<std::int32_t> lines;
  bool new_step = false;
};

bool Parse(const Fields& fields, Request& out, std::string& error);

namespace detail {
bool ReadStep(const nlohmann::json& value, StepSpec& out, std::string& error);
bool StringField(const nlohmann::json& object, const char* key, std::size_t most, std::string& text, bool& given,
                 std::string& error);
bool IntField(const nlohmann::json& object, const char* key, std::int64_t lowest, std::int64_t highest,
              bool required, std::int32_t& value, std::string& error);
}  // namespace detail

}  // namespace StepsIpc
