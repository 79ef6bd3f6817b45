// Writing a few settings of the session configuration ("session_config.json"
// of the profile folder) without losing the others: under the profile file's
// lock the file is read, the given members replace theirs and the whole is
// written atomically.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// `members` must be an object. A file that is missing starts empty; one that
// is not a JSON object is kept aside as ".corrupt" first. False (with a
// sentence in `error`) when it cannot be written.
bool SaveSessionConfigMembers(const std::string& path, const nlohmann::json& members, std::string* error);

// For the profile's own file: a whole save (every registered owner's keys)
// in which `members` replace theirs; a failure is logged.
bool SaveSessionConfigMembers(const nlohmann::json& members, std::string* error = nullptr);
