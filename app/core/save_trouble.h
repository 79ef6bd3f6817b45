// Folders that stopped taking the player's files (a full disk, a read-only
// or vanished profile): the interface is told once when a folder starts
// failing, not at every retry, and again only after it has worked once more.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// Where the one sentence goes (the viewer's notice); none: the log only.
using SaveTroubleSink = void (*)(const std::string& text);
void SetSaveTroubleSink(SaveTroubleSink sink);

// The outcome of one write of `path`; `error` is the writer's sentence.
// Any thread.
void NoteWriteOutcome(bool ok, const std::string& path, const std::string& error);

// The sentence shown for a folder and the writer's sentence.
std::string SaveTroubleText(const std::string& folder, const std::string& error);

// {"failing": [{"folder", "reason", "failures"}...], "told": n}.
nlohmann::json SaveTroubleStatusJson();

namespace save_trouble_detail {
void ForgetForTests();
}
