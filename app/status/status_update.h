// The "update", "release_notes", "send_log", "identity" and
// "classique_mode_button" blocks of "status", and the reply of "send-log".
// They read the records the notices and windows fill while they draw, so a
// block describes the last frame drawn. UI thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

struct SendLogIpcAsk;
struct StatusBlockBuilders;

nlohmann::json UpdateStatusJson();
nlohmann::json ReleaseNotesStatusJson();
nlohmann::json SendLogStatusJson();
nlohmann::json IdentityStatusJson();
nlohmann::json ClassiqueModeButtonStatusJson();
// {"cmd": "send-log", "status": "ok", "send_log": ...} after the ask is applied.
nlohmann::json SendLogIpcReply(const SendLogIpcAsk& ask);

// "a***@example.com": the first character, "***", then the rest from the "@".
std::string MaskedEmail(const std::string& email);

void RegisterUpdateStatusBlocks(StatusBlockBuilders& blocks);
