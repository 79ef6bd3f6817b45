// The "A" and "B" labels over the picture of an A/B comparison: the wipe
// coordinate that says which side of the wipe a point is on, where each label
// box goes, the label texts, and how the labels fade after the last
// interaction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The wipe coordinate of a point (u, v) of the displayed picture normalised
// to the unit square: a point shows B when it is above the wipe position.
float ViewportWipeT(float u, float v, float angle_degrees, bool flip_h, bool flip_v, int rotation);

// The centre (cx, cy), in the displayed picture's unit square, of the part
// that shows B; false when too little of it does (fewer than 32 of a 32 x 32
// grid of samples).
bool ViewportBSideCentre(float wipe_position, float angle_degrees, bool flip_h, bool flip_v, int rotation,
                         float* cx, float* cy);

struct AbLabelInput {
  bool ab_mode = false;
  int view = 1;  // 0 "a", 1 "wipe", 2 "b"
  float wipe_position = 0.5f;
  float wipe_angle = 0.0f;
  bool flip_h = false, flip_v = false;
  int rotation = 0;
  float picture_w = 0, picture_h = 0;
  // Relative to the picture's top-left corner.
  float viewport_left = 0, viewport_top = 0, viewport_right = 0, viewport_bottom = 0;
  float a_w = 0, a_h = 0, b_w = 0, b_h = 0;
  float margin = 10;
  // Controls drawn over the picture (the view switch), relative to the
  // picture's top-left: a corner whose box would touch one is not taken.
  struct Keep {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  std::vector<Keep> keep_clear;
};

struct AbLabelPlace {
  bool placed = false;
  float x = 0, y = 0;  // top-left, relative to the picture's top-left
};

struct AbLabelPlacement {
  AbLabelPlace a, b;
};

AbLabelPlacement PlaceAbLabels(const AbLabelInput& in);

// "A" (any track but 1) or "B", then two spaces and the name (cut to
// max_length - 3 bytes and "..." when longer) when shown and not empty.
std::string AbLabelText(int track, const std::string& name, bool show_name, int max_length);
// The same with " " and the version after the letter when there is one.
std::string AbTrackLabelText(int track, const std::string& version, const std::string& name, bool show_name,
                             int max_length);

// The labels' settings, which the Preferences edit too: 0 "always",
// 1 "interaction", 2 "never", and whether the clip's name shows.
extern int g_ab_label_mode;
extern bool g_ab_label_show_clip_name;
// Clock times (seconds) of the last wipe move and of the last change of what
// is compared.
extern double g_ab_wipe_interaction_time;
extern double g_ab_label_interaction_time;

// 0 "always", 1 "interaction", 2 "never".
const char* AbLabelModeName(int mode);
// Case-insensitive; false for any other word.
bool ParseAbLabelMode(const std::string& word, int* mode);

// The labels' opacity in `mode`, `idle` seconds after the last interaction;
// `near_wipe` holds them while the pointer is near the wipe line.
float AbLabelAlpha(int mode, bool near_wipe, double idle);

// "a" 0, "wipe" 1, "b" 2, in any letter case; false for any other word.
bool ParseAbView(const std::string& word, int* view);

// Where a label box was drawn over the picture, kept from frame to frame for
// the labels' click menus, the viewer's corner notices and the viewport block
// of "status".
struct AbLabelScreen {
  bool drawn = false;
  bool enabled = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float opacity = 0;
  std::string text;
};
// Track A's record, then track B's.
extern AbLabelScreen g_ab_label_screen[2];
