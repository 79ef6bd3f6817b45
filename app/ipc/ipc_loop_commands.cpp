/*
 * Answers the main loop's small commands by writing to the shared LoopState and calling
 * LoopServices for the rest. Each handler reads its fields, changes the state and then replies.
 * Many return without replying when a required field cannot be read, which leaves the answer to
 * the dispatcher. The state is captured by reference and the services by copy.
 */
#include "app/ipc/ipc_loop_commands.h"

#include <algorithm>
#include <limits>

#include "app/core/log.h"
#include "app/ipc/ipc_commands.h"
#include "app/ipc/ipc_request.h"
#include "app/playback_globals.h"
#include "app/review/paint_input.h"

using nlohmann::json;

namespace {

const char* Bool(bool v) { return v ? "true" : "false"; }

// Saturates instead of wrapping: a request for frame 3000000000 becomes 2147483647.
std::int32_t ToFrame(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int64_t FrameCount(const LoopServices& sv) { return sv.frame_count ? sv.frame_count() : 0; }

// Finds the track A clip record for the playhead by handing the frame spans to IpcClipRecordFor; a
// negative index gives null. The pointer refers into clips_a, so use it before that vector
// changes.
LoopClipView* ChosenClip(LoopState& st) {
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  spans.reserve(st.clips_a.size());
  for (const LoopClipView& c : st.clips_a) spans.emplace_back(c.first_frame, c.end_frame);
  const int i = IpcClipRecordFor(spans, st.playhead);
  return i < 0 ? nullptr : &st.clips_a[static_cast<std::size_t>(i)];
}

void Seek(LoopState& st, const LoopServices& sv, std::int32_t frame) { LoopSeek(st, sv, frame); }

// No row is on screen and no frames are known: a play would only claim to
// run. A row whose first frames are still opening counts as media.
bool NothingToPlay(const LoopServices& sv) {
  // Without a current_row service the row counts as -1, so the frame count alone decides.
  const std::int32_t row = sv.current_row ? sv.current_row() : -1;
  return row < 0 && FrameCount(sv) <= 0;
}
constexpr const char* kNothingToPlay = "no media to play: open a clip or pick a row first";

}  // namespace

void RegisterLoopCommands(IpcCommandHandlers& h, LoopState& st, const LoopServices& sv) {
  // Transport.
  h.Set("play", [&st, sv](IpcCall& c) {
    // A refused play also clears the playing flag, so the state cannot go on claiming to run.
    if (NothingToPlay(sv)) {
      st.playing = false;
      c.Reply(json{{"status", "error"}, {"cmd", "play"}, {"reason", kNothingToPlay}});
      return;
    }
    st.playing = true;
    // Direction is a separate flag, so a play after "reverse-play" has to clear it to run forward.
    st.reverse = false;
    c.Reply(IpcOkReply("play"));
  });
  h.Set("pause", [&st](IpcCall& c) {
    st.playing = false;
    c.Reply(IpcOkReply("pause"));
  });
  h.Set("reverse-play", [&st, sv](IpcCall& c) {
    if (NothingToPlay(sv)) {
      st.playing = false;
      c.Reply(json{{"status", "error"}, {"cmd", "reverse-play"}, {"reason", kNothingToPlay}});
      return;
    }
    st.reverse = true;
    st.playing = true;
    c.Reply(IpcOkReply("reverse-play"));
  });
  h.Set("toggle-loop", [&st](IpcCall& c) {
    st.loop = !st.loop;
    c.Reply(IpcOkReplyWith("toggle-loop", "value", Bool(st.loop)));
  });
  h.Set("set-fps", [&st](IpcCall& c) {
    double v = 0;
    if (!IpcReadNumber(c.request(), "value", v)) return;
    // The index and the custom rate are written together, and only after the value has been read,
    // so a bad request leaves both as they were.
    st.fps_idx = 6;
    st.custom_fps = static_cast<float>(v);
    c.Reply(IpcOkReply("set-fps"));
  });

  // Frame.
  h.Set("seek", [&st, sv](IpcCall& c) {
    std::int64_t frame = 0;
    // "frame" takes precedence; "display_frame" is looked at only when no integer "frame" can be
    // read. The reply reports the saturated frame, the same number that was passed to the seek.
    if (IpcReadInt(c.request(), "frame", frame)) {
      Seek(st, sv, ToFrame(frame));
      c.Reply(IpcSeekReply(ToFrame(frame)));
      return;
    }
    if (!c.request().is_object() || !c.request().contains("display_frame")) return;
    const std::int32_t row = sv.current_row ? sv.current_row() : -1;
    const std::int32_t rows = sv.row_count ? sv.row_count() : 0;
    // A row outside 0..rows-1 is never passed to row_frame_count; it counts as having 0 frames.
    const std::int64_t count = (row >= 0 && row < rows && sv.row_frame_count) ? sv.row_frame_count(row) : 0;
    const std::int64_t first = sv.shot_first_number ? sv.shot_first_number() : 0;
    const IpcDisplaySeek s = IpcSeekByDisplayFrame(c.request()["display_frame"], first, count);
    // The reply is sent either way, but the playhead moves only when the conversion succeeded.
    if (s.ok) Seek(st, sv, s.frame);
    c.Reply(s.reply);
  });
  h.Set("step-frame", [&st, sv](IpcCall& c) {
    // Without a "delta" the step is one frame forward. The reply reads the playhead after the
    // step, so it does not simply echo the request.
    std::int64_t delta = 1;
    IpcReadInt(c.request(), "delta", delta);
    LoopStepTo(st, sv, IpcStepFrame(st.playhead, delta, FrameCount(sv)));
    c.Reply(IpcOkReplyWith("step-frame", "frame", std::to_string(st.playhead)));
  });
  for (const char* name : {"set-in", "set-out"}) {
    // Index 4 is the first letter after "set-": 'i' for "set-in", 'o' for "set-out". The handler
    // keeps the name pointer, which stays valid because it points to a string literal.
    const bool in = name[4] == 'i';
    h.Set(name, [&st, in, name](IpcCall& c) {
      // The playhead is the default, so a request without "frame" marks the current position.
      std::int64_t frame = st.playhead;
      IpcReadInt(c.request(), "frame", frame);
      (in ? st.in_point : st.out_point) = frame;
      c.Reply(IpcOkReplyWith(name, "frame", std::to_string(frame)));
    });
  }
  h.Set("clear-in-out", [&st, sv](IpcCall& c) {
    st.in_point = 0;
    st.out_point = IpcLastFrame(FrameCount(sv));
    c.Reply(IpcOkReply("clear-in-out"));
  });
  h.Set("set-in-out-lock", [](IpcCall& c) {
    bool v = false;
    // A request without a readable value changes nothing and works as a query, since the reply
    // gives the current lock.
    if (IpcReadBool(c.request(), "value", v)) g_lock_in_out = v;
    c.Reply(IpcOkReplyWith("set-in-out-lock", "value", Bool(g_lock_in_out)));
  });

  // View.
  h.Set("zoom", [&st](IpcCall& c) {
    double v = 0;
    if (!IpcReadNumber(c.request(), "value", v)) return;
    st.zoom = IpcClampZoom(v);
    st.fit = false;
    st.initial_fit = false;
    // The new zoom is also written to the clip's own record, so that record and the loop state
    // agree for the clip under the playhead.
    if (LoopClipView* clip = ChosenClip(st)) {
      clip->zoom = st.zoom;
      clip->fit = false;
    }
    c.Reply(IpcOkReply("zoom"));
  });
  h.Set("pan", [&st](IpcCall& c) {
    // Each axis starts from its present value, so a request with only "x" leaves the vertical
    // position alone.
    double x = st.pan_x, y = st.pan_y;
    IpcReadNumber(c.request(), "x", x);
    IpcReadNumber(c.request(), "y", y);
    st.fit = false;
    st.initial_fit = false;
    st.pan_x = static_cast<float>(x);
    st.pan_y = static_cast<float>(y);
    if (LoopClipView* clip = ChosenClip(st)) {
      clip->pan_x = st.pan_x;
      clip->pan_y = st.pan_y;
    }
    c.Reply(IpcOkReply("pan"));
  });
  h.Set("fit", [&st](IpcCall& c) {
    st.fit = true;
    st.initial_fit = false;
    // Fitting also drops the pan, both in the loop state and in the clip record.
    st.pan_x = st.pan_y = 0.0f;
    if (LoopClipView* clip = ChosenClip(st)) {
      clip->fit = true;
      clip->pan_x = clip->pan_y = 0.0f;
    }
    c.Reply(IpcOkReply("fit"));
  });
  h.Set("flip", [&st](IpcCall& c) {
    st.flip_h = !st.flip_h;
    c.Reply(IpcOkReply("flip"));
  });

  // A/B.
  h.Set("set-ab-mode", [&st](IpcCall& c) {
    bool v = false;
    if (!IpcReadBool(c.request(), "value", v)) return;
    st.ab_mode = v;
    c.Reply(IpcOkReplyWith("set-ab-mode", "value", Bool(v)));
  });
  h.Set("toggle-ab", [&st](IpcCall& c) {
    st.ab_mode = !st.ab_mode;
    c.Reply(IpcOkReplyWith("toggle-ab", "value", Bool(st.ab_mode)));
  });

  if (sv.align_start_frames) {
    h.Set("set-align-start-frames", [sv](IpcCall& c) {
      const json& req = c.request();
      const auto it = req.is_object() ? req.find("value") : req.end();
      // Stricter than the other switches: a missing or non-boolean value gets its own refusal,
      // which also reports the setting still in force.
      if (!req.is_object() || it == req.end() || !it->is_boolean()) {
        c.Reply(json{{"status", "error"},
                     {"cmd", "set-align-start-frames"},
                     {"reason", "value must be true or false"},
                     {"value", sv.align_start_frames->load()}});
        return;
      }
      sv.align_start_frames->store(it->get<bool>());
      if (sv.save_settings) sv.save_settings(json{{"align_start_frames", it->get<bool>()}});
      c.Reply(json{{"status", "ok"}, {"cmd", "set-align-start-frames"}, {"value", sv.align_start_frames->load()}});
    });
  }

  // Audio.
  h.Set("set-volume", [&st](IpcCall& c) {
    double v = 0;
    if (!IpcReadNumber(c.request(), "value", v)) return;
    st.volume = IpcClampVolume(v);
    c.Reply(IpcVolumeReply(st.volume));
  });
  h.Set("set-mute", [&st](IpcCall& c) {
    bool v = false;
    if (!IpcReadBool(c.request(), "value", v)) return;
    // The state stores the opposite of mute, so the value is inverted here while the reply repeats
    // what was asked.
    st.audio_enabled = !v;
    c.Reply(IpcOkReplyWith("set-mute", "value", Bool(v)));
  });
  // The same shared mute as the toolbar's volume button.
  h.Set("toggle-mute", [&st](IpcCall& c) {
    const bool muted = LoopToggleMute(st);
    c.Reply(IpcOkReplyWith("toggle-mute", "mute", Bool(muted)));
  });

  // Window and presentation.
  h.Set("set-fullscreen", [&st](IpcCall& c) {
    bool v = false;
    if (!IpcReadBool(c.request(), "value", v)) return;
    // Only a request is recorded here, 1 to enter and 0 to leave; the handler makes no window call
    // itself.
    st.pending_fullscreen = v ? 1 : 0;
    c.Reply(IpcOkReplyWith("set-fullscreen", "value", Bool(v)));
  });
  h.Set("set-presentation", [&st](IpcCall& c) {
    bool v = false;
    if (!IpcReadBool(c.request(), "value", v)) return;
    st.presentation_request = v ? 1 : 0;
    c.Reply(IpcOkReplyWith("set-presentation", "value", Bool(v)));
  });
  if (sv.reset_layout) {
    h.Set("reset-layout", [sv](IpcCall& c) {
      sv.reset_layout();
      c.Reply(IpcOkReply("reset-layout"));
    });
  }

  // Paint tool.
  h.Set("set-tool", [&st](IpcCall& c) {
    std::string name;
    if (!IpcReadString(c.request(), "tool", name)) return;
    const IpcTool tool = IpcToolFromName(name);
    if (!tool.known) {
      c.Reply(IpcErrorReply("set-tool", "unknown tool " + json(name).dump() + "; the tools are " + IpcToolNames() +
                                            ". The tool stays as it was."));
      return;
    }
    // This must come before the assignment: it is given both the old and the new tool, and
    // afterwards the two would be equal.
    NotePaintToolChosen(st.active_tool, tool.tool);
    st.active_tool = tool.tool;
    // The flag is only raised here; choosing a tool without keep_selection does not clear it.
    if (tool.keep_selection) st.paint_keep_selection = true;
    c.Reply(IpcOkReplyWith("set-tool", "tool", json(name).dump()));
  });

  // Layers and proxies.
  if (sv.switch_active_layer) {
    h.Set("set-layer", [sv](IpcCall& c) {
      // The layer is required, while a missing track means track 0.
      std::int64_t layer = 0, track = 0;
      if (!IpcReadInt(c.request(), "layer_idx", layer)) return;
      IpcReadInt(c.request(), "track_idx", track);
      sv.switch_active_layer(layer, track);
      c.Reply(IpcOkReplyWith("set-layer", {{"track_idx", std::to_string(track)}, {"layer_idx", std::to_string(layer)}}));
    });
  }
  h.Set("set-proxy", [&st, sv](IpcCall& c) {
    std::int64_t idx = 0;
    if (!IpcReadInt(c.request(), "proxy_idx", idx)) return;
    LoopChooseProxyTier(st, sv, idx);
    c.Reply(IpcOkReplyWith("set-proxy", "proxy_idx", std::to_string(idx)));
  });

  // Export, laser, quit.
  if (sv.export_cancel) {
    h.Set("export-cancel", [sv](IpcCall& c) {
      sv.export_cancel->store(true);
      c.Reply(IpcOkReply("export-cancel"));
    });
  }
  if (sv.send_laser) {
    h.Set("laser", [sv](IpcCall& c) {
      // Missing fields leave the laser active at 0.5, 0.5, so an empty request is still sent.
      bool active = true;
      double x = 0.5, y = 0.5;
      IpcReadBool(c.request(), "active", active);
      IpcReadNumber(c.request(), "x", x);
      IpcReadNumber(c.request(), "y", y);
      sv.send_laser(x, y, active);
      c.Reply(IpcOkReply("laser"));
    });
  }
  h.Set("quit", [&st](IpcCall& c) {
    // The reply is handed over before quit_requested is raised, so the quit command is itself
    // answered.
    c.Reply(IpcOkReply("quit"));
    LogMsg(kIpcQuitLogLine);
    st.quit_requested = true;
  });
}
