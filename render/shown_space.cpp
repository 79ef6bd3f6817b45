/*
 * Works out which colour space name of the OCIO configuration each track's input goes by, and
 * builds the note and the status fields from it. ShownSpaceName gathers the grade's input space,
 * the tag, the path and the media metadata and hands them to EffectiveSpaceName; the note and the
 * status start from its answer. Answers and notes are cached per track and their inputs compared
 * on each call, so the functions that record a choice only write state and the next call picks it
 * up.
 */
#include "render/shown_space.h"

#include "app/core/log.h"
#include "color/builtin_spaces.h"
#include "color/input_space_detect.h"
#include "color/ocio_scrub.h"
#include "color/ocio_view.h"
#include "render/grading_shader.h"

// A callback may be left unset: the code here tests each before calling it and goes on without
// what it would have given.
ShownSpaceEnv g_shown_space_env;

namespace {

using namespace ColorSpaceNames;

// The inputs of an answer, then the answer itself. ShownSpaceName refills the record by position,
// and generation and store share a type, so swapping those two fields would still compile.
struct AnswerCache {
  bool filled = false;
  uint64_t generation = 0, store = 0;
  int32_t builtin = 0;
  bool user_set = false;
  std::string tag_name;
  int32_t tag_index = -1;
  SpaceNameFrom tag_from = SpaceNameFrom::None;
  std::string path;
  SpaceNameAnswer answer;
};
AnswerCache g_answers[2];

struct NoteCache {
  bool filled = false;
  std::string name, unknown;
  SpaceNameFrom from = SpaceNameFrom::None;
  int32_t twin = -1;
  bool shown = false, drawn = false;
  int32_t builtin = 0;
  std::string note;
};
NoteCache g_notes[2];

const SpaceNameAnswer& Empty() {
  static const SpaceNameAnswer e;
  return e;
}

GradingParams& GradeOf(int track) { return track == 1 ? gdata.grade_b : gdata.grade_a; }

bool OcioDraws() {
  return g_ocio.active && g_ocio_off == OcioDisplayLogic::OcioOff::None && !OcioShownView().display.empty();
}

}  // namespace

// The reference points into the track's cache entry, which a later call for the same track can
// overwrite; copy the answer to keep it. With OCIO off it is the shared empty answer.
const SpaceNameAnswer& ShownSpaceName(int track) {
  track = track == 1 ? 1 : 0;
  if (!g_ocio.active) return Empty();
  std::string path;
  bool user_set = false;
  const ColorSpaceNameTag* tag = nullptr;
  ColorSpaceNameTag row_tag;
  const int32_t builtin = GradeOf(track).input_space;
  const ColorSpaceNameTag* pilot = g_shown_space_env.pilot_tag ? g_shown_space_env.pilot_tag(track) : nullptr;
  // A pilot's tag counts only while its index equals the grade's input space: with the grade at 3,
  // a tag for 5 is passed over and the track's own tag is used.
  if (pilot && (pilot->name.empty() || pilot->index != builtin)) pilot = nullptr;
  // Without a current row, track A gets no tag, not even the pilot's, and the empty path skips the
  // metadata and the file rule.
  if (track == 0) {
    auto row = g_shown_space_env.current_row ? g_shown_space_env.current_row() : std::nullopt;
    if (row) {
      path = row->path;
      user_set = row->user_set;
      row_tag = row->tag;
      tag = pilot ? pilot : &row_tag;
    }
  } else {
    path = g_track_b_name_path;
    user_set = g_track_b_space_user_set;
    tag = pilot ? pilot : &g_track_b_space_name;
  }
  const uint64_t store = g_shown_space_env.media_store_changes ? g_shown_space_env.media_store_changes() : 0;
  AnswerCache& c = g_answers[track];
  const std::string tag_name = tag ? tag->name : "";
  const int32_t tag_index = tag ? tag->index : -1;
  const SpaceNameFrom tag_from = tag ? tag->from : SpaceNameFrom::None;
  // The metadata itself is not compared: a change to it is noticed only when the store's change
  // count moves.
  if (c.filled && c.generation == g_ocio.generation && c.store == store && c.builtin == builtin &&
      c.user_set == user_set && c.tag_name == tag_name && c.tag_index == tag_index && c.tag_from == tag_from &&
      c.path == path)
    return c.answer;
  SpaceNameFacts f;
  f.summary = &g_ocio.summary;
  f.tag = tag;
  f.builtin = builtin;
  f.userSet = user_set;
  if (!path.empty()) {
    auto meta = g_shown_space_env.media_meta ? g_shown_space_env.media_meta(path) : std::nullopt;
    if (meta) {
      int code = DetectInputSpaceFromMeta(*meta);
      f.metadataDetected = code >= 0 && code <= 7;
      auto it = meta->find("kevo:input_space_name");
      if (it != meta->end() && Nameable(it->second)) f.metadataName = it->second;
    }
    OcioConfigLogic::OcioFileRule rule = OcioConfigLogic::OcioFileRuleFor(g_ocio.config, path);
    f.fileRule = rule.colorSpace;
    f.fileRuleIsDefault = rule.onlyDefaultRule;
  }
  c = AnswerCache{true, g_ocio.generation, store, builtin, user_set, tag_name, tag_index, tag_from, path,
                  EffectiveSpaceName(f)};
  return c.answer;
}

SpaceNameAnswer ShownSpaceNameAsDrawn(int track) {
  SpaceNameAnswer a = ShownSpaceName(track);
  if (OcioDraws() && !a.name.empty()) a.shown = true;
  return a;
}

const std::string& ShownSpaceNote(int track) {
  track = track == 1 ? 1 : 0;
  const SpaceNameAnswer& a = ShownSpaceName(track);
  const bool drawn = OcioDraws();
  const int32_t builtin = GradeOf(track).input_space;
  NoteCache& n = g_notes[track];
  if (n.filled && n.name == a.name && n.from == a.from && n.unknown == a.unknown && n.twin == a.twin &&
      n.shown == a.shown && n.builtin == builtin && n.drawn == drawn)
    return n.note;
  SpaceNameAnswer d = drawn ? ShownSpaceNameAsDrawn(track) : a;
  std::string note;
  if (!d.unknown.empty()) note = "\"" + OcioConfigLogic::OcioOneLine(d.unknown) + "\" is not in this OCIO config";
  // While OCIO draws, a named answer counts as shown, so this part is skipped. An input space
  // outside 0 to 7, such as 9, reads as "?" instead of indexing the names.
  if (!d.name.empty() && !d.shown) {
    if (!note.empty()) note += "; ";
    const auto& names = InputSpaceNames();
    note += "shown as " + std::string(builtin >= 0 && builtin < 8 ? names[builtin] : "?");
    note += d.twin < 0 ? " until the OCIO display" : "; pick it to show it";
  }
  n = NoteCache{true, a.name, a.unknown, a.from, a.twin, a.shown, drawn, builtin, note};
  return n.note;
}

void PutShownSpaceNameStatus(nlohmann::json& color) {
  auto row = g_shown_space_env.current_row ? g_shown_space_env.current_row() : std::nullopt;
  color["cdl"] = row ? CdlLogic::RowCdlToJson(row->cdl) : nlohmann::json(nullptr);
  color["cdl_drawn"] = gdata.cdl_a_on;
  if (row && !row->cdl.refused.empty()) color["cdl_refused"] = row->cdl.refused;
  // The CDL fields are written with or without OCIO. The name fields are left out without it, and
  // null with it when there is no name.
  if (!g_ocio.active) return;
  SpaceNameAnswer a = ShownSpaceNameAsDrawn(0);
  if (a.name.empty()) {
    color["input_space_name"] = nullptr;
    color["input_space_name_from"] = nullptr;
    color["input_space_name_shown"] = false;
  } else {
    color["input_space_name"] = a.name;
    color["input_space_name_from"] = SpaceNameFromWord(a.from);
    color["input_space_name_shown"] = a.shown;
  }
  if (!a.unknown.empty()) color["input_space_name_unknown"] = a.unknown;
}

void PickConfigSpaceForTrack(int track, int index, bool save) {
  const auto& s = g_ocio.summary;
  if (!g_ocio.active || index < 0 || index >= static_cast<int>(s.colorSpaces.size()) ||
      !Nameable(s.colorSpaces[index]))
    return;
  track = track == 1 ? 1 : 0;
  const int twin = TwinAt(s, index);
  // Reads the present input space before the next line writes it. With a twin of 4, tag and grade
  // both become 4; without a twin both keep the present value, so the two agree.
  ColorSpaceNameTag tag{s.colorSpaces[index], twin >= 0 ? twin : GradeOf(track).input_space, SpaceNameFrom::Chosen};
  GradeOf(track).input_space = tag.index;
  if (track == 1) {
    g_track_b_space_name = tag;
    g_track_b_space_user_set = true;
  } else {
    // Passing true asks for the old tag to be cleared, so the new one has to be set after this
    // call.
    if (g_shown_space_env.mark_row_chosen_by_user) g_shown_space_env.mark_row_chosen_by_user(true);
    auto row = g_shown_space_env.current_row ? g_shown_space_env.current_row() : std::nullopt;
    if (row && g_shown_space_env.set_row_tag) g_shown_space_env.set_row_tag(tag);
  }
  LogMsg(std::string("[OCIO] input space of track ") + (track == 1 ? "B" : "A") + ": \"" + tag.name + "\"" +
         (twin < 0 && !OcioDraws() ? " (no built-in twin: the picture is unchanged)" : ""));
  if (save && g_shown_space_env.save_session_config) g_shown_space_env.save_session_config();
}

// The grade's input_space is not written here. Track B's configuration name is dropped, so that it
// does not outlive the built-in choice.
void MarkInputSpaceChosen(int track) {
  if (track == 1) {
    g_track_b_space_name = ColorSpaceNameTag{};
    g_track_b_space_user_set = true;
    return;
  }
  if (g_shown_space_env.mark_row_chosen_by_user) g_shown_space_env.mark_row_chosen_by_user(true);
}

namespace ColorSpaceNames {
std::string SetColorSpaceOkReply(const std::string& name, int index) {
  nlohmann::ordered_json j;
  j["status"] = "ok";
  j["cmd"] = "set-colorspace";
  if (!name.empty()) {
    j["input_space_name"] = name;
    j["input_space"] = index;
  }
  // Invalid UTF-8 in a name is replaced, where the default handler would throw; -1 keeps the reply
  // on one line.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace ColorSpaceNames
