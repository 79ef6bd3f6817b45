/*
 * Turns automation requests into pointer, button, key and pen input for Dear ImGui.
 * DebugMouseIpcReply updates the held state in InjectedInput and queues one event per change;
 * FeedInjectedInput then lets StepInjectedInput take from the queue what one frame can show and
 * writes the result into ImGuiIO. The held state is what automation wants, the applied state is
 * what the interface has been given, and the queue between them keeps the order. Events that do
 * not fit stay queued, and another redraw is requested for them.
 */
#include "app/shell/debug_input.h"

#include <imgui.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "media/redraw.h"

using nlohmann::json;

InjectedInput g_injected_input;
// These names are references into `g_injected_input`, so a write through either one is seen by
// both.
bool& g_debug_mouse_active = g_injected_input.active;
float& g_debug_mouse_x = g_injected_input.x;
float& g_debug_mouse_y = g_injected_input.y;
bool& g_debug_mouse_down = g_injected_input.down;
bool& g_debug_mouse_alt = g_injected_input.alt;
IpcPen& g_ipc_pen = g_injected_input.pen;
PenSample g_pen_sample;
int g_ipc_input_injected_frame = -1;

namespace {

// A member that must be true or false when present.
bool Flag(const json& v, const char* key) {
  if (!v.is_boolean()) throw std::invalid_argument(std::string("'") + key + "' must be true or false");
  return v.get<bool>();
}

float Number(const json& v, const char* key) {
  if (!v.is_number()) throw std::invalid_argument(std::string("'") + key + "' must be a number");
  return v.get<float>();
}

void PushPos(InjectedInput& in) {
  InjectedEvent e;
  e.kind = InjectedEvent::Pos;
  e.x = in.x;
  e.y = in.y;
  in.queue.push_back(e);
}

void PushButton(InjectedInput& in, int button, bool down) {
  InjectedEvent e;
  e.kind = InjectedEvent::Button;
  e.button = button;
  e.down = down;
  in.queue.push_back(e);
}

void PushKey(InjectedInput& in, int key, bool down) {
  InjectedEvent e;
  e.kind = InjectedEvent::Key;
  e.key = key;
  e.down = down;
  in.queue.push_back(e);
}

// The left button's event once the pointer is active and its state differs
// from the last one queued. Queued with the request rather than compared once
// a frame, so that a press and release served in one pass stay a click.
void QueueLeftIfChanged(InjectedInput& in) {
  if (in.active && in.down != in.last_down_sent) {
    PushButton(in, 0, in.down);
    in.last_down_sent = in.down;
  }
}

}  // namespace

std::string NoteIpcPen(const json& value, IpcPen& pen) {
  if (value.is_boolean() && !value.get<bool>()) {
    pen = IpcPen();
    return "";
  }
  if (!value.is_object())
    return "'pen' must be false or an object {\"pressure\": 0..1, \"eraser\": bool, \"barrel\": bool}";
  // Built aside and copied only at the end, so a refusal halfway changes nothing. Members left out
  // fall back to their defaults: {"eraser": true} also drops a pressure set earlier.
  IpcPen next;
  next.on = true;
  if (const auto it = value.find("pressure"); it != value.end()) {
    // The -1 keeps `get` from being called on a value that is not a number.
    const double p = it->is_number() ? it->get<double>() : -1.0;
    if (!it->is_number() || !std::isfinite(p) || p < 0.0 || p > 1.0)
      return "'pen.pressure' must be a number from 0 to 1";
    next.has_pressure = true;
    next.pressure = static_cast<float>(p);
  }
  for (const char* key : {"eraser", "barrel"}) {
    const auto it = value.find(key);
    if (it == value.end()) continue;
    if (!it->is_boolean()) return std::string("'pen.") + key + "' must be true or false";
    (key[0] == 'e' ? next.eraser : next.barrel) = it->get<bool>();
  }
  pen = next;
  return "";
}

std::string DebugMouseIpcReply(InjectedInput& in, const json& request, int frame) {
  g_ipc_input_injected_frame = frame;
  static const json kEmpty = json::object();
  // A request that is not an object counts as one without members.
  const json& r = request.is_object() ? request : kEmpty;
  const auto get = [&r](const char* key) -> const json* {
    const auto it = r.find(key);
    return it == r.end() ? nullptr : &*it;
  };

  bool release = false;
  if (const json* v = get("release")) release = Flag(*v, "release");
  // Releases are queued only for what is held, and the flags are then cleared so that none is sent
  // twice. The position stays, and `x` and `y` of the same request are not read. The middle button
  // is let go further down.
  if (release) {
    if (in.down || in.last_down_sent) PushButton(in, 0, false);
    if (in.right) PushButton(in, 1, false);
    if (in.alt || in.last_alt_sent) PushKey(in, 0, false);
    if (in.ctrl) PushKey(in, 1, false);
    if (in.shift) PushKey(in, 2, false);
    in.active = false;
    in.down = in.right = in.alt = in.ctrl = in.shift = false;
    in.last_down_sent = in.last_alt_sent = false;
  } else {
    const json* x = get("x");
    const json* y = get("y");
    // The pointer becomes active only when both coordinates are given; one alone is ignored.
    if (x && y) {
      in.x = Number(*x, "x");
      in.y = Number(*y, "y");
      in.active = true;
      PushPos(in);
    }
  }
  if (const json* v = get("down")) {
    in.down = Flag(*v, "down");
  }
  // Comes after the position, so a press sent with `x` and `y` acts at the new place. A `down`
  // that arrives before the pointer is active is remembered and queued once it is.
  QueueLeftIfChanged(in);
  // A wheel of the wrong type is ignored, while a wrong `down` or `alt` throws.
  if (const json* v = get("wheel"); v && v->is_number()) {
    InjectedEvent e;
    e.kind = InjectedEvent::Wheel;
    e.wheel = v->get<float>();
    in.queue.push_back(e);
  }
  if (const json* v = get("alt")) {
    in.alt = Flag(*v, "alt");
    if (in.active && in.alt != in.last_alt_sent) {
      PushKey(in, 0, in.alt);
      in.last_alt_sent = in.alt;
    }
  }
  if (const json* v = get("right"); v && v->is_boolean() && in.active && v->get<bool>() != in.right) {
    in.right = v->get<bool>();
    // The position goes in again ahead of the button, so the press is tied to the place held now.
    PushPos(in);
    PushButton(in, 1, in.right);
  }
  if (const json* v = get("ctrl"); v && v->is_boolean() && v->get<bool>() != in.ctrl) {
    in.ctrl = v->get<bool>();
    PushKey(in, 1, in.ctrl);
  }
  if (const json* v = get("shift"); v && v->is_boolean() && v->get<bool>() != in.shift) {
    in.shift = v->get<bool>();
    PushKey(in, 2, in.shift);
  }
  bool wanted_middle = in.middle;
  if (const json* v = get("middle"); v && v->is_boolean()) wanted_middle = v->get<bool>();
  if (release) wanted_middle = false;
  // Letting go passes even without an active pointer, because "release" has already cleared
  // `active` by this point.
  if (wanted_middle != in.middle && (in.active || !wanted_middle)) {
    in.middle = wanted_middle;
    PushPos(in);
    PushButton(in, 2, in.middle);
  }
  if (const json* v = get("pen")) {
    // The pen is read last: a refusal changes the reply, while the events queued above stay
    // queued.
    const std::string refusal = NoteIpcPen(*v, in.pen);
    if (!refusal.empty()) {
      json reply = {{"status", "error"}, {"cmd", "debug-mouse"}, {"reason", refusal}};
      return reply.dump();
    }
  }
  return std::string("{\"status\":\"ok\",\"cmd\":\"debug-mouse\",\"active\":") + (in.active ? "true" : "false") +
         ",\"alt\":" + (in.alt ? "true" : "false") + "}";
}

// Takes events in order until one has to wait for the next frame. With a move, a press and a
// release in one request, the first frame applies the move and the press and stops at the release;
// the second applies the release.
InjectedFrame StepInjectedInput(InjectedInput& in, PenSample& sample) {
  if (in.active) {
    // Alt is queued again on each active frame while it is held; a repeat equal to the applied
    // state is taken off the queue without effect.
    if (in.alt || in.last_alt_sent) {
      PushKey(in, 0, in.alt);
      in.last_alt_sent = in.alt;
    }
    PushPos(in);
    QueueLeftIfChanged(in);
  }
  InjectedFrame out;
  const bool had_events = !in.queue.empty();
  bool button_changed[3] = {false, false, false};
  bool key_changed[3] = {false, false, false};
  bool any_button_changed = false;
  bool moved = false;
  while (!in.queue.empty()) {
    const InjectedEvent& e = in.queue.front();
    if (e.kind == InjectedEvent::Pos) {
      const bool moves = !in.applied_pos || e.x != in.applied_x || e.y != in.applied_y;
      // A move after a press or release waits, so that the button acts
      // where it was pressed.
      if (moves && any_button_changed) break;
      // The first position ever given is no movement, since there was no earlier place to move
      // from, so it does not hold back a release.
      moved = moved || (moves && in.applied_pos);
      in.applied_x = e.x;
      in.applied_y = e.y;
      in.applied_pos = true;
    } else if (e.kind == InjectedEvent::Button) {
      // Keeps the index inside the three-element arrays.
      const int b = std::clamp(e.button, 0, 2);
      if (in.applied_button[b] != e.down) {
        // A release after a move waits a frame: requests that piled up
        // while a frame was slow would otherwise end a drag in the frame
        // that moves it, and the interface never sees the move.
        if (button_changed[b] || (moved && !e.down)) break;
        button_changed[b] = true;
        any_button_changed = true;
        in.applied_button[b] = e.down;
      }
    } else if (e.kind == InjectedEvent::Key) {
      const int k = std::clamp(e.key, 0, 2);
      if (in.applied_key[k] != e.down) {
        if (key_changed[k]) break;
        key_changed[k] = true;
        in.applied_key[k] = e.down;
      }
    } else {
      // Wheel steps never wait on each other; two events of 1 in the same frame give 2.
      out.wheel += e.wheel;
    }
    in.queue.pop_front();
  }
  // Events queued before a "release" still act where the pointer was, so a
  // click released in the same pass lands on what it pressed.
  out.pointer = in.active || had_events || !in.queue.empty();
  out.has_pos = in.applied_pos;
  out.x = in.applied_x;
  out.y = in.applied_y;
  for (int i = 0; i < 3; ++i) {
    out.buttons[i] = in.applied_button[i];
    out.keys[i] = in.applied_key[i];
  }
  out.more = !in.queue.empty();

  // The pen lives only while the pointer is active.
  if (!in.active) in.pen = IpcPen();
  if (in.active && in.pen.on) {
    sample.present = true;
    sample.contact = in.down;
    sample.eraser = in.pen.eraser;
    sample.barrel = in.pen.barrel;
    sample.has_pressure = in.pen.has_pressure;
    // Rounded to steps of 1/1024: 0.3 becomes 307/1024, about 0.2998. A pen without pressure
    // counts as full pressure.
    sample.pressure =
        in.pen.has_pressure ? std::min(1024.0f, std::round(1024.0f * in.pen.pressure)) / 1024.0f : 1.0f;
    in.pen_sampled = true;
  } else if (in.pen_sampled) {
    // Cleared once, in the frame after the last live sample; later frames leave `sample` alone.
    sample = PenSample();
    in.pen_sampled = false;
  }
  return out;
}

bool InjectedInputIdle(const InjectedInput& in) {
  // A button or key still applied keeps the feed running, as its state has to be written again
  // each frame.
  for (int i = 0; i < 3; ++i)
    if (in.applied_button[i] || in.applied_key[i]) return false;
  return !in.active && in.queue.empty() && !in.pen_sampled && !in.pen.on;
}

void FeedInjectedInput() {
  InjectedInput& in = g_injected_input;
  if (InjectedInputIdle(in)) return;
  const InjectedFrame f = StepInjectedInput(in, g_pen_sample);
  ImGuiIO& io = ImGui::GetIO();
  if (f.pointer) {
    // The injected pointer replaces the real one.
    if (f.has_pos) io.MousePos = ImVec2(f.x, f.y);
    for (int i = 0; i < 3; ++i) io.MouseDown[i] = f.buttons[i];
  } else {
    // Buttons still held by the injection (a release on its way) add to the real ones.
    for (int i = 0; i < 3; ++i) io.MouseDown[i] = io.MouseDown[i] || f.buttons[i];
  }
  io.MouseWheel += f.wheel;
  // Each modifier is rebuilt from the injected state and both real keys, so an injected release
  // does not drop a key the user is holding.
  io.KeyAlt = f.keys[0] || io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
  io.KeyCtrl = f.keys[1] || io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
  io.KeyShift = f.keys[2] || io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
  // Without this the waiting events, such as the release of a click, would depend on something
  // else to cause a frame.
  if (f.more) RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Input);
}
