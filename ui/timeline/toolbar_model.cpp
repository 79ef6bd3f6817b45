/*
 * Maps a toolbar control to its key and default label through one table indexed by the enum value;
 * a value outside the table gives an empty string, not null.
 */
#include "ui/timeline/toolbar_model.h"

namespace {

struct ControlNames {
  const char* key;
  const char* label;
};

// The rows follow the order of TlControl's values, because the lookups use the value as the index.
// Inserting a control in the enum without its row here would shift the names after it.
constexpr ControlNames kNames[kTlControlCount] = {
    {"fps", "FPS"},
    {"px", "Pixel Aspect Ratio"},
    {"ab", "A/B Mode"},
    {"draw", "Brush"},
    {"text", "Text"},
    {"arrow", "Arrow"},
    {"shape", "Shape"},
    {"skip_back", "Previous Media / Go to Start"},
    {"step_back", "Step Backward (1 Frame)"},
    {"play_reverse", "Play Reverse"},
    {"play", "Play / Pause"},
    {"step_forward", "Step Forward (1 Frame)"},
    {"skip_forward", "Next Media / Go to End"},
    {"loop", "Loop Mode"},
    {"mute", "Mute Audio"},
    {"laser", "Laser Pointer"},
    {"selection", "Select"},
    {"zoom", "Zoom Mode"},
    {"flip", "Flip & Rotate Image"},
    {"reset_pan", "Reset Pan"},
    {"fullscreen", "Enter Fullscreen"},
    {"watermark", "Toggle Watermark"},
    {"ab_view", "A | A/B | B | Diff"},
    {"counter", "Counter"},
    {"paint_bar", "Paint Bar"},
    {"status", "Status"},
};

}  // namespace

const char* TlControlKey(TlControl c) {
  const int i = static_cast<int>(c);
  return i >= 0 && i < kTlControlCount ? kNames[i].key : "";
}

const char* TlControlDefaultLabel(TlControl c) {
  const int i = static_cast<int>(c);
  return i >= 0 && i < kTlControlCount ? kNames[i].label : "";
}
