/*
 * Reports what the drawing of the timeline's track rows left in globals. Heads, waveforms and
 * strips are pairs, slot 0 going out as "a" and slot 1 as "b", and each turns null once its frame
 * stamp is more than three frames old. Drop rows go by their drawn flag alone, and the audio hover
 * is passed on as it stands. TimelineRowsStatusPortion calls the separate builders and puts their
 * results under one object.
 */
#include "app/status/status_timeline_rows.h"

#include <imgui.h>

#include <mutex>

#include "app/timeline/timeline_track_switches.h"
#include "app/timeline/track_audio_row.h"
#include "app/timeline/track_thumb_strip.h"
#include "playlist/drops.h"
#include "playlist/strip_textures.h"
#include "ui/shell/theme_palette.h"

using nlohmann::json;

namespace {

int Now() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0; }

// With `within` at 3, a stamp of 120 passes up to frame 123 and fails at 124. A negative stamp
// fails at any frame.
bool Recent(int frame, int within) { return frame >= 0 && Now() - frame <= within; }

json Rect(const SessionUiRect& r) {
  if (!r.drawn) return nullptr;
  return json::array({r.x0, r.y0, r.x1, r.y1});
}

json Head(const TrackHeaderOut& h) {
  json more = json::array();
  for (TrackHeaderItem i : h.more_items) more.push_back(HeadControlName(int(i)));
  json items = json::object();
  // Several keys differ from the fields: "tag" is h.box, "layers" is h.layer and "hear" is h.solo.
  // The outer "box" below is h.header, not h.box.
  items["eye"] = Rect(h.eye);
  items["tag"] = Rect(h.box);
  items["expand"] = Rect(h.expand);
  items["version"] = Rect(h.version);
  items["layers"] = Rect(h.layer);
  items["hear"] = Rect(h.solo);
  items["equalizer"] = Rect(h.equalizer);
  items["pin"] = Rect(h.pin);
  items["replace"] = Rect(h.replace);
  items["clear"] = Rect(h.clear);
  return json{{"box", Rect(h.header)}, {"row2", h.row2},         {"row3", h.row3},
              {"more", more},          {"more_button", Rect(h.more_button)}, {"more_open", h.more_open},
              {"items", items}};
}

}  // namespace

const char* HeadControlName(int id) {
  // Head passes the numeric value of a TrackHeaderItem as the id, so the order here has to follow
  // that enum. The 7 in the range test is the table's length: a name added without raising it
  // would still come out as "".
  static const char* kNames[] = {"version", "layers", "hear", "equalizer", "pin", "replace", "clear"};
  return id >= 0 && id < 7 ? kNames[id] : "";
}

json TimelineUiHeadsJson() {
  // The classic theme gives null for both tracks, even when a head's stamp is recent.
  const bool skinned = CurrentThemeMode() != ThemeMode::Classic;
  json t = json::object();
  for (int k = 0; k < 2; ++k)
    t[k == 0 ? "a" : "b"] =
        skinned && Recent(g_timeline_ui_heads_frame[k], 3) ? Head(g_timeline_ui_heads[k]) : json(nullptr);
  return t;
}

json TimelineUiAudioHoverJson() { return json::array({g_timeline_audio_hover[0], g_timeline_audio_hover[1]}); }

json TimelineUiWaveformJson() {
  json w = json::object();
  for (int k = 0; k < 2; ++k) {
    const TimelineWaveLast& r = g_timeline_wave[k];
    json v = nullptr;
    // A stale record leaves `v` null, so both keys are present in every reply.
    if (Recent(r.frame, 3)) {
      // The label's text is null unless its rectangle was drawn, which keeps an old text from
      // being reported.
      v = json{{"row", Rect(r.row)},       {"peak", r.peak},       {"gain", r.gain},
               {"half_h", r.half_h},       {"drawn_l", r.drawn_l}, {"drawn_r", r.drawn_r},
               {"label", r.label_rect.drawn ? json(r.label) : json(nullptr)},
               {"label_rect", Rect(r.label_rect)}};
    }
    w[k == 0 ? "a" : "b"] = v;
  }
  return w;
}

json TimelineUiDropRowsJson() {
  auto one = [](const DropRowRect& r) {
    return r.drawn ? json::array({r.x0, r.y0, r.x1, r.y1}) : json(nullptr);
  };
  return json{{"a", one(g_drop_row_a)}, {"b", one(g_drop_row_b)}};
}

json TimelineUiStripsJson() {
  json s = json::object();
  for (int k = 0; k < 2; ++k) {
    const StripLast& r = g_strip_last[k];
    json v = nullptr;
    // A strip needs its drawn flag and a recent stamp. A waveform differs: it needs only the
    // stamp, and its "row" may be null inside an object that is not.
    if (r.drawn && Recent(r.frame, 3))
      v = json{{"rect", json::array({r.x0, r.y0, r.x1, r.y1})},
               {"slots", r.slots},
               {"with_picture", r.with_picture},
               {"requested", r.requested}};
    s[k == 0 ? "a" : "b"] = v;
  }
  return s;
}

json TimelineUiThumbnailsAJson() {
  // The returned json is built from the size before the lock is released, so the count is read
  // entirely under the mutex.
  std::lock_guard<std::mutex> lk(g_thumbnails_mut_a);
  return g_thumbnails_a.size();
}

json TimelineRowsStatusPortion() {
  return json{{"tracks", TimelineUiHeadsJson()},   {"audio_hover", TimelineUiAudioHoverJson()},
              {"waveform", TimelineUiWaveformJson()}, {"drop_rows", TimelineUiDropRowsJson()},
              {"strips", TimelineUiStripsJson()},  {"thumbnails_a", TimelineUiThumbnailsAJson()}};
}
