// Input injected by automation ("debug-mouse"): a synthetic pointer with its
// three buttons, the Ctrl, Shift and Alt modifiers and a pen. Requests queue
// events in order; once per frame, after the window back end has read the
// real mouse and before the interface frame begins, the queue is fed to
// Dear ImGui. This ImGui has no input queue of its own, so a button or key
// changes at most once a frame: a press and its release sent together reach
// the interface in two frames, as a real click does.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include <nlohmann/json.hpp>

struct InjectedEvent {
  enum Kind : std::uint8_t { Pos, Button, Wheel, Key };
  Kind kind = Pos;
  float x = 0.0f, y = 0.0f;  // Pos
  int button = 0;            // Button: 0 left, 1 right, 2 middle
  int key = 0;               // Key: 0 Alt, 1 Ctrl, 2 Shift
  bool down = false;         // Button, Key
  float wheel = 0.0f;        // Wheel (vertical)
};

// The automation pen as the last "debug-mouse" left it.
struct IpcPen {
  bool on = false;
  bool eraser = false;
  bool barrel = false;
  bool has_pressure = false;
  float pressure = 1.0f;
};

// The pen sample the paint tools read each frame.
struct PenSample {
  bool present = false;
  bool contact = false;
  bool eraser = false;
  bool barrel = false;
  bool has_pressure = false;
  float pressure = 1.0f;
  bool operator==(const PenSample&) const = default;
};

struct InjectedInput {
  // What the command holds.
  bool active = false;
  float x = 0.0f, y = 0.0f;
  bool down = false;  // left button
  bool alt = false;
  bool right = false, middle = false, ctrl = false, shift = false;
  // The last left-button and Alt states queued for the interface.
  bool last_down_sent = false;
  bool last_alt_sent = false;
  std::deque<InjectedEvent> queue;
  // What the interface has been given so far (held from frame to frame,
  // since the back end rewrites the mouse state every frame).
  bool applied_button[3] = {false, false, false};
  bool applied_key[3] = {false, false, false};  // Alt, Ctrl, Shift
  float applied_x = 0.0f, applied_y = 0.0f;
  bool applied_pos = false;
  IpcPen pen;
  bool pen_sampled = false;  // the last frame gave a live sample
};

// The process's injected input (UI thread only) and the names the rest of
// the player reads.
extern InjectedInput g_injected_input;
extern bool& g_debug_mouse_active;
extern float& g_debug_mouse_x;
extern float& g_debug_mouse_y;
extern bool& g_debug_mouse_down;
extern bool& g_debug_mouse_alt;
extern IpcPen& g_ipc_pen;
extern PenSample g_pen_sample;
// The interface frame at which automation last injected input; -1 never.
extern int g_ipc_input_injected_frame;

// Reads a "pen" value into `pen`; the refusal text, empty when accepted (a
// refusal leaves the pen as it was).
std::string NoteIpcPen(const nlohmann::json& value, IpcPen& pen);

// Applies one "debug-mouse" request to `in` at interface frame `frame` and
// returns the reply line. A member of the wrong type throws (the dispatcher
// answers it as a failed request).
std::string DebugMouseIpcReply(InjectedInput& in, const nlohmann::json& request, int frame);

// What one frame hands to the interface.
struct InjectedFrame {
  bool pointer = false;  // the injected pointer replaces the real one
  bool has_pos = false;
  float x = 0.0f, y = 0.0f;
  bool buttons[3] = {false, false, false};
  bool keys[3] = {false, false, false};  // Alt, Ctrl, Shift
  float wheel = 0.0f;
  bool more = false;  // events wait for the next frame
};

// One frame of the feed: the loop's own events (Alt while held, the pointer
// position, the left button), then as many queued events as the frame can
// take; and the pen sample of the frame.
InjectedFrame StepInjectedInput(InjectedInput& in, PenSample& sample);

// Nothing to feed: no pointer, no event waiting, nothing held, no pen (a
// pen left on while no pointer is injected still needs its frame to end).
bool InjectedInputIdle(const InjectedInput& in);

// Once per frame between the back end's NewFrame and ImGui::NewFrame.
void FeedInjectedInput();
