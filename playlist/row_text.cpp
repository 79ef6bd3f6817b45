/*
 * Turns a playlist item and its RAM-fit facts into the strings, tooltips and colour roles of one
 * row; nothing is drawn here. RamFitRowFor copies the facts out of a fit snapshot, RowFitStateOf
 * reduces them to one state, and PlaylistRowTextModelFor chooses the tier, weight and tips by that
 * state. Between the lookup and the model the caller has to fill in resident_frames: the lookup
 * leaves it at zero, and a measured row of known length would then read 0% in RAM. Ellipsize
 * stands apart and cuts a text with the caller's own width measure.
 */
#include "playlist/row_text.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "media/ram_fit.h"
#include "media/ram_fit_banner.h"

namespace {

const char* kAutoTip = "Smart RAM-Fit chose this tier so the whole playlist fits RAM.";
const char* kFixedTip = "You fixed this tier. Smart RAM-Fit never changes it, but still counts its weight.";

// The limits lie halfway between the neighbouring scales 1, 0.5, 0.25 and 0.125, so a scale that
// is slightly off still lands on its tier: 0.49 is below 0.75 but not below 0.375 and gives 1.
// Zero and negative scales give 3.
int32_t TierIndexOfScale(float s) {
  if (s >= 0.75f) return 0;
  if (s >= 0.375f) return 1;
  if (s >= 0.1875f) return 2;
  return 3;
}

}  // namespace

PlaylistRowFit RamFitRowFor(const RamFitSnapshot& fit, const std::string& path) {
  PlaylistRowFit r;
  const size_t rows = std::min<size_t>(fit.paths.size(), static_cast<size_t>(fit.count));
  for (size_t i = 0; i < rows; ++i) {
    if (fit.paths[i] != path) continue;
    r.found = true;
    // The per-row lists may be shorter than the path list, so each read checks the length of its
    // own list first and falls back to a default.
    r.streamed = i < fit.row_streamed.size() && fit.row_streamed[i];
    r.measured = i < fit.row_measured.size() && fit.row_measured[i];
    r.bytes = i < fit.row_bytes.size() ? fit.row_bytes[i] : 0;
    r.tier_index = i < fit.row_scales.size() ? TierIndexOfScale(fit.row_scales[i]) : 0;
    // A row without an entry counts as chosen automatically, as does the entry 4; other entries
    // count as fixed by the user.
    r.auto_tier = i >= fit.row_proxy_idx.size() || fit.row_proxy_idx[i] == 4;
    break;
  }
  return r;
}

std::string FileTypeWord(const std::string& path) {
  // The folders are cut off first so that a dot in a folder name is not taken for an extension:
  // "shots.v2/plate" gives an empty word.
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot + 1 >= name.size()) return std::string();
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9')) return std::string();
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return ext;
}

// An empty piece is dropped together with its separator, so a row without a version tag starts
// with its length. Tag "v03", 120 frames and a .exr path give "v03 · 120 frames · EXR".
std::string PlaylistRowDetail(const PlaylistItem& row, bool missing) {
  std::string out = row.version_tag;
  auto add = [&](const std::string& piece) {
    if (piece.empty()) return;
    if (!out.empty()) out += " · ";
    out += piece;
  };
  if (missing) add("File missing");  // said where the length would be: there is none to read
  else add(row.duration_frames < 1 ? std::string("Unknown length") : std::to_string(row.duration_frames) + " frames");
  add(FileTypeWord(row.path));
  return out;
}

std::string RowNoteText(const PlaylistItem& row) {
  const std::string buffer(row.notes_edit_buffer.data(),
                           strnlen(row.notes_edit_buffer.data(), row.notes_edit_buffer.size()));  // up to its first zero
  return buffer.empty() ? row.notes : buffer;
}

ThemeRole RowFitStateRole(RowFitState state) {
  switch (state) {
    case RowFitState::InRam: return ThemeRole::memory_dot_full;
    case RowFitState::Partial: return ThemeRole::memory_dot_partial;
    case RowFitState::Streamed: return ThemeRole::memory_dot_streamed;
    case RowFitState::TooHeavy: return ThemeRole::memory_dot_overflow;
    default: return ThemeRole::memory_dot_unmeasured;
  }
}

// The order of the tests decides: a row over the budget is TooHeavy even if all its frames are
// resident. A budget of 0 means unknown and skips that test, a weight equal to the budget passes
// it, and a row without a known length never becomes InRam.
RowFitState RowFitStateOf(const PlaylistRowFit& fit, int32_t frames, uint64_t budget_bytes) {
  if (fit.streamed) return RowFitState::Streamed;
  if (!fit.measured) return RowFitState::Unmeasured;
  if (budget_bytes != 0 && budget_bytes < fit.bytes) return RowFitState::TooHeavy;
  if (frames > 0 && fit.resident_frames >= frames) return RowFitState::InRam;
  return RowFitState::Partial;
}

ThemeRole PlaylistSecondaryTextRole(bool on_current_row, PlaylistTextRole role) {
  if (on_current_row) return ThemeRole::playlist_text_selected;
  // TierAuto, Streamed and Unmeasured have no case of their own and take the dim default.
  switch (role) {
    case PlaylistTextRole::Soft: return ThemeRole::playlist_text_meta;
    case PlaylistTextRole::TierFixed: return ThemeRole::playlist_text_tier_fixed;
    case PlaylistTextRole::InRamFull:
    case PlaylistTextRole::UploadReady: return ThemeRole::memory_dot_full;
    case PlaylistTextRole::InRamPartial:
    case PlaylistTextRole::Uploading: return ThemeRole::memory_dot_partial;
    case PlaylistTextRole::UploadPending: return ThemeRole::playlist_text_session_pending;
    default: return ThemeRole::playlist_text_dim;
  }
}

uint32_t PlaylistSecondaryTextColor(bool on_current_row, PlaylistTextRole role) {
  return ThemeU32(PlaylistSecondaryTextRole(on_current_row, role));
}

PlaylistRowTextModel PlaylistRowTextModelFor(const PlaylistItem& row, bool is_current, const PlaylistRowFit& fit,
                                             uint64_t budget_bytes, bool session_active, float scale,
                                             bool compact) {
  PlaylistRowTextModel m;
  m.scale = scale > 0.0f ? scale : 1.0f;
  m.name = row.display_name;
  m.is_current = is_current;
  m.compact = compact;
  if (compact) m.badge.clear();
  m.detail = PlaylistRowDetail(row);
  m.session_active = session_active;
  // Without a fit the tier, weight and tips stay empty and the state keeps its default,
  // Unmeasured, so has_fit must be read before the state.
  if (fit.found) {
    m.has_fit = true;
    m.state = RowFitStateOf(fit, row.duration_frames, budget_bytes);
    m.auto_tier = fit.auto_tier;
    const std::string auto_text = fit.auto_tier ? kAutoTip : kFixedTip;
    static const char* kTiers[] = {"1/1", "1/2", "1/4", "1/8"};
    switch (m.state) {
      case RowFitState::Streamed:
        m.tier = "streamed";
        m.weight = "read from disk";
        m.dot_tip = "Gray: a long video, played from disk and left out of the playlist's RAM fit.";
        m.tier_tip = "Longer than 120 s: played from disk, not held in RAM,\nand left out of the playlist's RAM fit.";
        m.weight_tip = m.tier_tip;
        break;
      case RowFitState::Unmeasured:
        m.tier = "?";
        m.weight = "not measured yet";
        m.dot_tip =
            "Gray: this shot could not be measured, so nothing knows what it will weigh.\nIt is missing from the "
            "Smart RAM-Fit total, which is why the total says so.";
        m.tier_tip = "Not measured: this clip could not be opened for its size,\nso no tier has been chosen for it.";
        m.weight_tip = "Not measured: its weight is unknown and is missing from\nthe Smart RAM-Fit total below.";
        break;
      default:
        m.tier = (fit.tier_index >= 0 && fit.tier_index <= 3) ? kTiers[fit.tier_index] : "?";
        m.weight = RamFitBytesLabelShort(fit.bytes);
        if (row.duration_frames > 0) {
          // The product is taken in 64 bits so that a long clip cannot overflow it. The division
          // rounds down, so 47 of 48 frames give 97 and a row shows 100 only once every frame is
          // resident; the cap covers a resident count above the length.
          const int64_t pct = std::min<int64_t>(100, int64_t(fit.resident_frames) * 100 / row.duration_frames);
          m.in_ram = std::to_string(pct) + "% in RAM";
          m.show_in_ram = true;
        }
        m.tier_tip = auto_text;
        m.dot_tip = m.state == RowFitState::InRam   ? "Green: every frame of this shot is in RAM."
                    : m.state == RowFitState::Partial ? "Orange: only part of this shot is in RAM -- the fill is still running."
                                                      : "Red: this shot alone weighs more than the whole RAM budget at this "
                                                        "tier.\nLower its tier, or raise the budget in Preferences.";
        break;
    }
  }
  if (session_active) {
    // The upload's address is a bearer credential: the row names the state only.
    m.upload_text = row.proxy_upload_ready     ? "uploaded"
                    : row.proxy_upload_started ? "uploading"
                                               : "upload waiting";
    if (row.proxy_upload_ready) m.upload_tip = "The shot's media is uploaded for the session.";
  }
  return m;
}

namespace PlaylistViewDetail {

// At least one character goes before the first new measurement, as the whole text is known not to
// fit. At 10 units per character and a limit of 60, "plate_01" is cut to "pla...". If not even the
// dots fit, the result is still "...", wider than the limit.
std::string Ellipsize(const std::string& text, const TextWidth& width, float max_width, bool* cut) {
  if (cut) *cut = false;
  if (text.empty() || width(text) <= max_width) return text;
  if (cut) *cut = true;
  std::string rest = text;
  const float dots = width("...");
  while (!rest.empty()) {
    // UTF-8 continuation bytes have the top bits 10, so the index steps back over them to the lead
    // byte. For a final "é" (C3 A9) it moves from A9 to C3 and both bytes are erased.
    size_t end = rest.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(rest[end]) & 0xC0) == 0x80) --end;  // one whole character
    rest.erase(end);
    if (rest.empty() || width(rest) + dots <= max_width) break;
  }
  return rest + "...";
}

}  // namespace PlaylistViewDetail
