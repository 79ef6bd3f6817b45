// How sending the rows' thumbnails to a live session's web guests went: the
// sender's counters (kept for the whole run) and the rows still waiting.
// UI thread.
#pragma once

#include <cstdint>
#include <deque>

#include <nlohmann/json.hpp>

extern int g_thumbs_sent;
extern int g_thumbs_skipped;
extern int g_thumbs_unready;
// Rows waiting for their thumbnail to be sent; emptied when no session is hosted.
extern std::deque<std::int32_t> g_thumbs_queue;

// {"sent", "skipped", "unready", "queued"}: the "thumbs" member of "session-status".
nlohmann::json PlaylistThumbsStatusJson();
