/*
 * Turns the JSON fields of one request into a checked Request, or stops at the first fault with a
 * text that says what was expected. FieldsOf picks the known keys out of the raw object, and Parse
 * puts them back into a small object, finds the action and reads just the arguments that action
 * uses. The readers in detail share one pattern: false means refused with the error set, true
 * means the value is good or was allowed to be absent. No stack is at hand here, so limits that
 * depend on its contents are not checked.
 */
#include "compare/steps/steps_ipc.h"

#include <algorithm>
#include <array>
#include <utility>

#include "compare/steps/steps_stack.h"

using nlohmann::json;

namespace StepsIpc {

namespace {

// A value that is not an object is treated like an object without the key. The pointer leads into
// `o`, so it is good only while `o` lives unchanged.
const json* Member(const json& o, const char* key) {
  if (!o.is_object()) return nullptr;
  const auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

// A request made of the parsed fields only, so the readers see one object.
json FieldObject(const Fields& f) {
  json o = json::object();
  const std::array<std::pair<const char*, const json*>, 8> all = {{{"action", f.action},
                                                                   {"steps", f.steps},
                                                                   {"step", f.step},
                                                                   {"current", f.current},
                                                                   {"name", f.name},
                                                                   {"by", f.by},
                                                                   {"value", f.value},
                                                                   {"lines", f.lines}}};
  // Absent fields are left out instead of being stored as null, so Member can still tell absent
  // from given. A null that the request itself holds is copied and then fails the type checks.
  for (const auto& [k, v] : all)
    if (v) o[k] = *v;
  return o;
}

}  // namespace

Fields FieldsOf(const json& r) {
  return {Member(r, "action"), Member(r, "steps"), Member(r, "step"), Member(r, "current"),
          Member(r, "name"),   Member(r, "by"),    Member(r, "value"), Member(r, "lines")};
}

namespace detail {

// An absent key is a success that leaves `text` alone, so whatever the caller put there serves as
// the default; `given` tells the two cases apart. On a refusal `text` is also unchanged. The limit
// counts bytes, not characters.
bool StringField(const json& object, const char* key, std::size_t most, std::string& text, bool& given,
                 std::string& error) {
  given = false;
  const json* v = Member(object, key);
  if (!v) return true;
  given = true;
  if (!v->is_string()) {
    error = std::string(key) + " must be a string";
    return false;
  }
  const std::string& s = v->get_ref<const std::string&>();
  if (s.size() > most) {
    error = std::string(key) + " is longer than " + std::to_string(most) + " bytes";
    return false;
  }
  text = s;
  return true;
}

// `value` is written only once the number has passed the range test, so an optional key that is
// absent keeps the caller's default, such as the -1 in Request::current.
bool IntField(const json& object, const char* key, std::int64_t lowest, std::int64_t highest, bool required,
              std::int32_t& value, std::string& error) {
  const json* v = Member(object, key);
  if (!v) {
    if (!required) return true;
    error = std::string("give \"") + key + "\"";
    return false;
  }
  std::int64_t n = 0;
  // The unsigned test must come first, because is_number_integer is true for unsigned numbers as
  // well. The cap at 1073741824 keeps huge values from turning negative in the cast:
  // 18446744073709551615 would become -1 and pass as a valid "by", but capped it lies above each
  // upper limit used here and is refused.
  if (v->is_number_unsigned()) {
    n = static_cast<std::int64_t>(std::min<std::uint64_t>(v->get<std::uint64_t>(), 1073741824ull));
  } else if (v->is_number_integer()) {
    n = v->get<std::int64_t>();
  } else {
    error = std::string(key) + " must be an integer";
    return false;
  }
  if (n < lowest || n > highest) {
    error = std::string(key) + " " + std::to_string(n) + " is not in " + std::to_string(lowest) + ".." +
            std::to_string(highest);
    return false;
  }
  value = static_cast<std::int32_t>(n);
  return true;
}

// Reads one step, which must name exactly one source for its rows. `out` is reset first but may be
// partly filled when the result is false.
bool ReadStep(const json& value, StepSpec& out, std::string& error) {
  out = StepSpec{};
  if (!value.is_object()) {
    error = "a step must be an object";
    return false;
  }
  bool given = false;
  if (!StringField(value, "name", 64, out.name, given, error)) return false;
  int kinds = 0;
  if (const json* c = Member(value, "current")) {
    // {"current": false} is refused instead of being read as absent, so the key's presence alone
    // can count as a source.
    if (!c->is_boolean() || !c->get<bool>()) {
      error = "current must be true";
      return false;
    }
    out.current = true;
    ++kinds;
  }
  if (!StringField(value, "playlist", 4096, out.playlist, given, error)) return false;
  // StringField sets `given` anew on each call, so here it speaks of "playlist" and no longer of
  // "name".
  if (given) {
    if (out.playlist.empty()) {
      error = "playlist is empty";
      return false;
    }
    ++kinds;
  }
  if (const json* rows = Member(value, "rows")) {
    if (!rows->is_array() || rows->empty() || rows->size() > 5000) {
      error = "rows must be an array of 1 to 5000 media paths";
      return false;
    }
    for (const json& r : *rows) {
      if (!r.is_string() || r.get_ref<const std::string&>().empty() || r.get_ref<const std::string&>().size() > 4096) {
        error = "each row must be a media path of 1 to 4096 bytes";
        return false;
      }
      out.rows.push_back(r.get<std::string>());
    }
    ++kinds;
  }
  // An empty object counts 0 sources and {"current": true, "rows": ["a.mov"]} counts 2; both are
  // refused here.
  if (kinds != 1) {
    error = "a step is one of {\"current\": true}, {\"playlist\": \"<file>\"} or {\"rows\": [...]}";
    return false;
  }
  return true;
}

}  // namespace detail

// `out` starts from defaults and is filled as the reading goes on, so after a false result it may
// hold half a request and must not be applied.
bool Parse(const Fields& fields, Request& out, std::string& error) {
  using namespace detail;
  out = Request{};
  const json o = FieldObject(fields);
  // A request without an action is a status request, since StringField leaves this default in
  // place.
  std::string action = "status";
  bool given = false;
  if (!StringField(o, "action", 32, action, given, error)) return false;
  static const std::array<std::pair<const char*, Action>, 13> kNames = {{{"status", Action::kStatus},
                                                                         {"build", Action::kBuild},
                                                                         {"add", Action::kAdd},
                                                                         {"find-by-name", Action::kFindByName},
                                                                         {"set-current", Action::kSetCurrent},
                                                                         {"look", Action::kLook},
                                                                         {"rename", Action::kRename},
                                                                         {"remove", Action::kRemove},
                                                                         {"move", Action::kMove},
                                                                         {"clear", Action::kClear},
                                                                         {"display", Action::kDisplay},
                                                                         {"send", Action::kSend},
                                                                         {"undo", Action::kUndo}}};
  bool known = false;
  for (const auto& [n, a] : kNames)
    if (action == n) {
      out.action = a;
      known = true;
    }
  if (!known) {
    error = "unknown action \"" + action +
            "\" (status, build, add, find-by-name, set-current, look, rename, remove, move, clear, display, send, "
            "undo)";
    return false;
  }
  switch (out.action) {
    case Action::kStatus:
    case Action::kFindByName:
    case Action::kClear:
    case Action::kUndo: return true;
    case Action::kBuild: {
      const json* steps = Member(o, "steps");
      if (!steps || !steps->is_array() || steps->empty() || steps->size() > 6) {
        error = "steps must be an array of 1 to 6 steps";
        return false;
      }
      int currents = 0;
      for (const json& s : *steps) {
        StepSpec spec;
        if (!ReadStep(s, spec, error)) return false;
        currents += spec.current ? 1 : 0;
        out.steps.push_back(std::move(spec));
      }
      // The stack keeps a single clock index for the playlist on screen, so two steps cannot both
      // stand for it.
      if (currents > 1) {
        error = "the playlist on screen can be one step only";
        return false;
      }
      // The limit comes from the steps just read: with three of them "current" may be 0 to 2. When
      // it is absent, out.current stays -1.
      return IntField(o, "current", 0, static_cast<std::int64_t>(out.steps.size()) - 1, false, out.current, error);
    }
    case Action::kAdd: {
      const json* step = Member(o, "step");
      if (!step) {
        error = "give \"step\"";
        return false;
      }
      StepSpec spec;
      if (!ReadStep(*step, spec, error)) return false;
      out.steps.push_back(std::move(spec));
      return true;
    }
    case Action::kSetCurrent:
    // Only the fixed range 0 to 5 is tested; whether the stack has a step at that index is left to
    // whoever applies the request.
    case Action::kRemove: return IntField(o, "step", 0, 5, true, out.step, error);
    case Action::kLook:
    case Action::kDisplay: {
      std::string value;
      // An absent value passes this call, matches none of the words below and is refused there, so
      // both actions in effect require it.
      if (!StringField(o, "value", 32, value, given, error)) return false;
      if (out.action == Action::kLook) {
        if (value == "stack") out.look = 0;
        else if (value == "wipe") out.look = 1;
        else if (value == "difference") out.look = 2;
        else {
          error = "value must be \"stack\", \"wipe\" or \"difference\"";
          return false;
        }
      } else {
        if (value == "stack") out.display = 0;
        else if (value == "layout") out.display = 1;
        else {
          error = "value must be \"stack\" or \"layout\"";
          return false;
        }
      }
      return true;
    }
    case Action::kRename: {
      if (!IntField(o, "step", 0, 5, true, out.step, error)) return false;
      if (!StringField(o, "name", 64, out.name, given, error)) return false;
      // The test runs on the cleaned name, so one made of spaces or control characters is refused,
      // while out.name keeps the text as it was sent.
      if (!given || StepsStack::CleanName(out.name).empty()) {
        error = "give a \"name\" that is not empty";
        return false;
      }
      return true;
    }
    case Action::kMove: {
      if (!IntField(o, "step", 0, 5, true, out.step, error)) return false;
      if (!IntField(o, "by", -1, 1, true, out.by, error)) return false;
      // The range -1 to 1 lets 0 through, which would be a move to the same place.
      if (out.by == 0) {
        error = "by must be -1 or 1";
        return false;
      }
      return true;
    }
    case Action::kSend: {
      const json* lines = Member(o, "lines");
      if (!lines || !lines->is_array() || lines->empty() || lines->size() > 5000) {
        error = "lines must be an array of 1 to 5000 line numbers";
        return false;
      }
      for (const json& l : *lines) {
        const bool integer = l.is_number_integer();
        // A value that is not an integer becomes -1 without being read as a number, and unsigned
        // values are capped before the cast as in IntField. Lines count from 0, so 4999 is the
        // last one accepted, and 3.0 is refused for being a float.
        const std::int64_t v = !integer ? -1 : l.is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(l.get<std::uint64_t>(), 1u << 30)) : l.get<std::int64_t>();
        if (!integer || v < 0 || v > 4999) {
          error = "each line must be an integer in 0..4999";
          return false;
        }
        out.lines.push_back(static_cast<std::int32_t>(v));
      }
      std::string value;
      bool value_given = false;
      if (!StringField(o, "value", 32, value, value_given, error)) return false;
      // Two targets are possible: value "new" makes a step and takes an optional name, while no
      // value means an existing step, whose index is then required. Giving both is refused so that
      // the target is never ambiguous.
      if (value_given) {
        if (value != "new") {
          error = "value must be \"new\" (a new step) or absent (step)";
          return false;
        }
        if (Member(o, "step")) {
          error = "give step or value \"new\", not both";
          return false;
        }
        out.new_step = true;
        return StringField(o, "name", 64, out.name, given, error);
      }
      return IntField(o, "step", 0, 5, true, out.step, error);
    }
  }
  return true;
}

}  // namespace StepsIpc
