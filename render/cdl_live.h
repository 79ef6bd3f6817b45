// Every change of a row's CDL goes through SetRowCdl; CdlRefreshLive decides
// which CDL the viewer applies to each track. UI thread only.
#pragma once

#include "color/row_cdl.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What these need of the playlist and the session; the playlist fills it.
struct CdlRowAccess {
  std::function<int32_t()> row_count;
  std::function<int32_t()> current_row;
  std::function<uint64_t()> rows_generation;
  std::function<std::string(int32_t)> row_path;
  std::function<CdlLogic::RowCdl(int32_t)> row_cdl;
  // Stores the CDL into the row under the playlist's lock.
  std::function<void(int32_t, const CdlLogic::RowCdl&)> store_row_cdl;
  std::function<std::vector<int32_t>()> current_pick;
  std::function<void()> autosave;
  std::function<void(int32_t)> regrade_thumbnails;
  std::function<void()> request_redraw;
  // Session: whether one is active, locked, and whether this seat is the pilot.
  std::function<bool()> session_active;
  std::function<bool()> session_locked;
  std::function<bool()> am_pilot;
  // The row's shot for picking a correction of a file: its tracking shot
  // name, else its shot id.
  std::function<std::string(int32_t)> row_shot;
  // Runs the function with the playlist's lock held, so rows cannot move
  // between finding and setting them.
  std::function<void(const std::function<void()>&)> with_rows_locked;
  // Where the outcome of a CDL file load goes: an automation event line, or a
  // notice for the user.
  std::function<void(const std::string&)> send_event;
  std::function<void(const std::string&)> notice;
};
extern CdlRowAccess g_cdl_rows;

extern uint64_t g_cdl_generation;
extern bool g_cdl_following;
extern CdlLogic::Cdl g_cdl_driver[2];
extern bool g_cdl_driver_has[2];

void SetRowCdl(int32_t row, const CdlLogic::RowCdl& cdl, uint64_t tag);
void ToggleShownCdl();
std::vector<int32_t> CdlMenuRows();
void CdlRefreshLive();
