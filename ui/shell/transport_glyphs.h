// The transport controls' vector glyphs (previous, step, play, pause, next,
// first and last frame, loop, volume, A/B): a pure geometry per glyph kind,
// its painting into a box, and the themed transport button.
#pragma once

#include <string>
#include <vector>

#include <imgui.h>

// 0 filled triangle (three points), 1 filled rectangle (top-left and
// bottom-right), 2 polyline (two or more points, not closed).
struct TransportIconPart {
  int kind = 0;
  std::vector<ImVec2> points;
};

// Points from the box centre in half-extents (y down).
struct TransportIconShape {
  std::vector<TransportIconPart> parts;
  std::string label;  // only "A|B" (kind 15)
};

// `flag` matters to the volume glyph (14) only: set shows the sound arc,
// clear the mute slash.
TransportIconShape TransportIconGeometry(int glyph, bool flag);

// Paints the glyph into [min, max]; the mute slash takes `alt_colour` when
// that is not 0.
void DrawTransportIconIn(ImDrawList* dl, int glyph, ImVec2 min, ImVec2 max, ImU32 colour, float thickness, bool flag,
                         ImU32 alt_colour);

// The face every square tool button shares: fill, optional second fill
// (0 none) and glyph colour by state.
struct TransportFace {
  ImU32 fill = 0;
  ImU32 fill2 = 0;
  ImU32 glyph = 0;
};
TransportFace TransportFaceFor(bool lit, bool hovered, bool disabled);

// The size a transport button takes for a requested size at a scale.
ImVec2 TransportButtonSize(ImVec2 size, float scale);

// A transport button: round face for play (pause while `on`), square themed
// face for the others, with an optional menu marker. True when clicked.
bool TransportButton(const char* id, int glyph, ImVec2 size, bool on, bool arrow, float scale);

// A diagnostic hook, normally empty: called once per button with
// (0, glyph, item min, item max).
extern void (*g_transport_face_probe)(int, int, ImVec2, ImVec2);
