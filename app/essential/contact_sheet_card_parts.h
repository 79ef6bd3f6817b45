// The card parts of the skinned look: frame, status pill, state tag, grade
// button and the name/version labels. The layout is a pure plan so it can be
// checked without a window; the drawer submits the buttons and draws it.
// UI thread only for the drawer.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "app/essential/contact_sheet_model.h"

struct ImFont;

struct CsPartRect {
  bool drawn = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct ContactSheetCardModel {
  ImFont* regular_font = nullptr;  // not used by the drawer
  ImFont* label_font = nullptr;    // the current font when null
  CsRect card;                     // screen pixels
  float zoom = 1;
  float ui_scale = 1;
  int status = 0;
  bool current = false;
  bool selected = false;
  bool graded = false;
  bool show_badges = true;
  bool show_labels = true;
  int tag_kind = 0;  // 0 none, 1 late, 2 missing, 3 unreadable
  std::string tag_text;
  std::string name;
  std::string version;
  std::string grade_id;  // "##grade_btn_<row>"
};

// Width of a text at a pixel size, in the label font or the current font.
using CsTextWidth = std::function<float(const std::string& text, float size, bool label_font)>;

struct ContactSheetCardLayout {
  float s = 1, fs = 10, button_fs = 11, label_fs = 12, m = 6, q = 4, e = 8;
  CsPartRect frame;
  bool frame_accent = false;  // current row; else the selected look
  float frame_thickness = 2;
  CsPartRect pill;
  CsPartRect tag;
  CsPartRect grade;
  bool grade_compact = false;
  const char* grade_text = "Grade";
  float grade_dot_space = 0;  // d: room for the graded dot
  float grade_text_x = 0, grade_text_y = 0, grade_text_w = 0;
  float dot_x = 0, dot_y = 0, dot_r = 0;
  bool labels = false;
  float label_y = 0;
  CsRect label_clip;
  float version_x = 0;
};

struct ContactSheetCardPartsResult {
  ContactSheetCardLayout layout;
  bool pill_clicked = false;
  bool grade_clicked = false;
};

// Name and version: the label split at its last " · "; without one the
// whole label is the name.
std::pair<std::string, std::string> SplitContactSheetLabel(const std::string& label);

// 1 "LATE...", 2 "MISSING...", 3 "UNREADABLE...", else 0.
int ContactSheetTagKind(const std::string& tag);

ContactSheetCardLayout PlanContactSheetCardParts(const ContactSheetCardModel& m, const CsTextWidth& width);

ContactSheetCardPartsResult DrawContactSheetCardParts(const ContactSheetCardModel& m);
