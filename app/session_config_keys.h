// Writing a few settings of the session configuration ("session_config.json"
// of the profile folder) without losing the others: the file is read, the
// given members replace theirs and the whole is written atomically.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// `members` must be an object. A file that is missing or not a JSON object
// starts empty. False (with a sentence in `error`) when it cannot be written.
bool SaveSessionConfigMembers(const std::string& path, const nlohmann::json& members, std::string* error);

// The same for the profile's own file; a failure is logged.
void SaveSessionConfigMembers(const nlohmann::json& members);
