// With A/B compare on and nothing on track B, the B side of the picture
// invites the user to put a plate there; a click on the invitation opens the
// chooser of a version for B.
#pragma once

#include <functional>
#include <string>

struct CompareInvitationFacts {
  bool ab_mode = false;
  bool track_b_empty = false;
  bool presentation = false;
  float wipe_position = 0.5f, wipe_angle = 0.0f;
  bool flip_h = false, flip_v = false;
  int rotation = 0;
  float picture_x = 0, picture_y = 0, picture_w = 0, picture_h = 0;
  bool picture_hovered = false;
};

struct CompareInvitationBox {
  bool shown = false;
  float x = 0, y = 0;  // the text's top-left
};

// Where the text of `text_w` x `text_h` goes: centred on B's side, kept
// `inset` inside the picture on every side.
CompareInvitationBox PlaceCompareInvitation(const CompareInvitationFacts& f, float text_w, float text_h,
                                            float inset);

// Draws the invitation and registers it as an overlay control; `choose` runs
// on a single click on it. Call before the overlay controls are hit-tested.
void DrawCompareInvitation(const CompareInvitationFacts& f, const std::function<void()>& choose);

// Opens the chooser titled "Load Version B"; the picked file goes to
// `put_on_b` on the interface thread.
void ChooseVersionBFile(std::function<void(const std::string& path)> put_on_b);
