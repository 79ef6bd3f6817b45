/*
 * Carries out the "contact-sheet" command: the request is parsed, applied to the contact sheet's
 * globals and answered with their state. Parsing comes first, so a refused request changes
 * nothing. The reply is built right after the changes and before another frame is drawn, so
 * settings show their new values while the drawing figures come from earlier frames. The handler
 * keeps the LoopState pointer, which must stay valid as long as the handler does, or be null.
 */
#include "app/ipc/contact_sheet_commands.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>

#include "app/essential/contact_sheet.h"
#include "app/core/session_config_file.h"
#include "app/ipc/ipc_dispatch.h"
#include "app/loop_state.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/main_menus.h"
#include "app/keymap/key_actions.h"
#include "app/playback_globals.h"
#include "app/status/status_reply.h"
#include "media/redraw.h"

namespace {

using nlohmann::json;

// Each setting has its own flag, so whatever the request leaves out keeps its value. The reset is
// handled before the trace, so one request can clear the counters and arm a new trace.
void ApplyContactSheetRequest(const ContactSheetRequest& r) {
  if (r.has_layout_clean) {
    g_cs_layout_clean = r.layout_clean;
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Ipc);
  }
  if (r.has_open) {
    g_show_contact_sheet = r.open;
    // At the essential level the reply calls the sheet open only when this mark is set as well, so
    // opening it from here has to set it.
    if (r.open && g_ui_level.load() <= 0) g_ui_level_book.opened_contact_sheet = true;
  }
  if (r.has_layout_view) SetContactSheetLayoutView(r.layout_view);
  if (r.press_layout_key) PressActionChord(Act::ToggleContactSheet);
  if (!r.type_text.empty()) {
    for (const char c : r.type_text) ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Ipc);
  }
  if (r.has_mode) g_cs_multi_play_sync = r.synced;
  if (r.has_card_w) g_cs_card_base_w = r.card_w;
  if (r.has_reflow) g_cs_reflow_grid = r.reflow;
  if (r.has_zoom) {
    g_cs_ipc_zoom = r.zoom;
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Ipc);
  }
  if (r.has_size) {
    g_cs_ipc_place_frames = 3;
    g_cs_ipc_window_size[0] = r.width;
    g_cs_ipc_window_size[1] = r.height;
  }
  if (r.reset) {
    ResetContactSheetCounters();
    g_cs_trace.events.clear();
    ++g_cs_trace.epoch;
    g_cs_trace.dropped = 0;
  }
  // 1 starts a trace with an empty event list, 2 stops it but keeps the events for a later read,
  // and other values leave it alone.
  if (r.trace == 1) {
    g_cs_trace.points = r.trace_points;
    g_cs_trace.max_events = r.trace_max_events;
    g_cs_trace.events.clear();
    ++g_cs_trace.epoch;
    g_cs_trace.dropped = 0;
    g_cs_trace.active = true;
  } else if (r.trace == 2) {
    g_cs_trace.active = false;
  }
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Ipc);
}

json CellJson(const ContactSheetRing& ring) {
  json o;
  o["index"] = ring.card_index;
  o["path"] = ring.path;
  o["label"] = ring.label;
  o["duration"] = ring.frame_count;
  o["tier"] = ring.tier;
  o["tier_w"] = ring.target_w;
  o["tier_h"] = ring.target_h;
  o["item_tier"] = ring.tier;
  o["wanted"] = ring.last_wanted;
  o["drawn"] = ring.last_frame;
  o["state"] = CsCardStateName(ring.last_state);
  // The lag is given only if the last draw was late; otherwise an old lag could pass for a current
  // one.
  o["late_by"] = ring.last_state == kCsLate ? ring.last_lag : 0;
  o["source"] = ring.last_texture ? "ring" : "none";
  o["displayed_frames"] = ring.new_frames;
  // The number of entries in ring.recent, not a division by elapsed time.
  o["displayed_fps"] = ring.recent.size();
  o["draws"] = ring.draws;
  o["exact_draws"] = ring.exact;
  o["late_draws"] = ring.late;
  o["missing_draws"] = ring.missing;
  o["unreadable_draws"] = ring.unreadable;
  o["waiting_draws"] = ring.waiting;
  o["max_late"] = ring.max_late;
  o["from_ram"] = ring.uploads_ram;
  o["decoded"] = ring.uploads_decoded;
  o["failed"] = ring.failed_results;
  std::vector<int> frames;
  // A negative frame marks a slot without a picture, which must not show up as a held frame.
  for (const ContactSheetSlot& s : ring.slots)
    if (s.frame >= 0) frames.push_back(s.frame);
  // The gap search below compares neighbours, so it depends on this order.
  std::sort(frames.begin(), frames.end());
  o["ring_frames"] = frames;
  std::vector<int> bad;
  for (const auto& [f, v] : ring.failed_frames) bad.push_back(f);
  o["unreadable_frames"] = bad;
  json gaps = json::array();
  // Held frames 10, 11 and 15 give the one gap [12, 14], both ends included. Starting at 1 means
  // an empty list or a single frame gives none.
  for (std::size_t i = 1; i < frames.size(); ++i)
    if (frames[i] > frames[i - 1] + 1) gaps.push_back({frames[i - 1] + 1, frames[i] - 1});
  o["gaps"] = gaps;
  return o;
}

json ContactSheetReply(const LoopState* st, bool trace_read) {
  json r;
  r["status"] = "ok";
  r["cmd"] = "contact-sheet";
  r["align_start_frames"] = g_align_start_frames.load();
  r["budget_bytes"] = ContactSheetBudgetBytes();
  r["card_w"] = g_cs_card_base_w;
  const double now = glfwGetTime();
  std::vector<const ContactSheetRing*> used;
  // Only rings used within the last second count as cells. The pointers lead into g_cs_rings, so
  // nothing may be removed from it before the cells are built.
  for (const auto& [key, ring] : g_cs_rings)
    if (now - ring.last_used <= 1.0) used.push_back(&ring);
  std::sort(used.begin(), used.end(), [](auto* a, auto* b) { return a->card_index < b->card_index; });
  json cells = json::array();
  for (const ContactSheetRing* ring : used) cells.push_back(CellJson(*ring));
  r["cells"] = std::move(cells);
  // With no start time set, the whole GLFW clock is given; a start of 12 s read at 20 s gives 8.
  r["elapsed"] = g_cs_counters_t0 > 0 ? now - g_cs_counters_t0 : now;
  r["layout_clean"] = g_cs_layout_clean;
  r["layout_moved"] = false;
  r["layout_zoom"] = 1.0;
  r["mode"] = g_cs_multi_play_sync ? "synced" : "free";
  // Above the essential level the show flag alone decides; at that level the sheet must also have
  // been marked as opened.
  r["open"] = g_show_contact_sheet && (g_ui_level.load() > 0 || g_ui_level_book.opened_contact_sheet);
  // A null loop state is reported as stopped at frame 0.
  r["playhead"] = st ? st->playhead : 0;
  r["playing"] = st ? st->playing : false;
  r["produced"] = {{"from_ram", g_csp.from_ram.load()}, {"decoded", g_csp.decoded.load()}, {"failed", g_csp.failed.load()}};
  r["ring_bytes"] = ContactSheetRingBytesHeld();
  r["trace_armed"] = g_cs_trace.active;
  // Counted before the events are handed over and cleared below, so it matches the length of the
  // trace in the same reply.
  r["trace_events"] = g_cs_trace.events.size();
  r["ui_frames"] = ImGui::GetFrameCount() - g_cs_counters_ui0;
  r["workers"] = g_csp.workers;
  r["active_workers"] = g_csp.active_workers;
  r["demand"] = g_csp.demand;
  if (trace_read) {
    json events = json::array();
    for (const ContactSheetTraceEvent& e : g_cs_trace.events) {
      json ev = json::array({e.time, e.ui_frame, e.card, e.wanted, e.shown, e.playhead, e.state});
      // An event has 7 entries, or 10 when pixels were sampled, so readers can tell the two apart
      // by length.
      if (e.sampled) {
        ev.push_back(e.samples);
        ev.push_back(e.tex_w);
        ev.push_back(e.tex_h);
      }
      events.push_back(std::move(ev));
    }
    r["trace"] = std::move(events);
    r["trace_dropped"] = g_cs_trace.dropped;
    // Reading hands the events over once. The epoch, the dropped count and the armed state are
    // left alone, so an active trace goes on.
    g_cs_trace.events.clear();
  }
  return r;
}

}  // namespace

void RegisterContactSheetCommands(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks, const LoopState* st) {
  // The kept view is read before the handler exists, so it cannot overwrite what a request has
  // set.
  ReadContactSheetKeptView(SessionConfigAtStart());
  handlers.Set("contact-sheet", [st](IpcCall& call) {
    ContactSheetRequest req;
    std::string error;
    if (!ParseContactSheetRequest(call.request(), req, error)) {
      call.Reply(json{{"cmd", "contact-sheet"}, {"reason", error}, {"status", "error"}});
      return;
    }
    ApplyContactSheetRequest(req);
    call.Reply(ContactSheetReply(st, req.trace_read));
  });
  blocks.Set("contact_sheet_ui", [] { return ContactSheetUiStatusBlock(); });
}
