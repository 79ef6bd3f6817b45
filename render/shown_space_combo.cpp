/*
 * Builds the combo's contents from the track's cached name and note on each call, draws them and
 * passes a new pick on to PickConfigSpaceForTrack.
 */
#include "render/shown_space.h"

#include "color/ocio_config.h"

#include <imgui.h>

ConfigInputSpaceComboModel BuildConfigInputSpaceCombo(int track) {
  ConfigInputSpaceComboModel m;
  const std::string& shown = ShownSpaceName(track).name;
  m.preview = shown.empty() ? "(none)" : shown;
  // A copy in the order of the configuration's own list, so a row number is also the index to
  // pick, and the rows hold still while a pick changes state. With OCIO off the list stays empty.
  if (g_ocio.active) m.names = g_ocio.summary.colorSpaces;
  for (size_t i = 0; i < m.names.size(); ++i)
    if (!shown.empty() && m.names[i] == shown) m.selected = static_cast<int>(i);
  m.note = ShownSpaceNote(track);
  return m;
}

bool DrawConfigInputSpaceCombo(int track) {
  ConfigInputSpaceComboModel m = BuildConfigInputSpaceCombo(track);
  if (ImGui::BeginCombo("Input Color Space##ColorSpaceInputOcio", m.preview.c_str())) {
    for (size_t i = 0; i < m.names.size(); ++i) {
      const bool selected = static_cast<int>(i) == m.selected;
      if (ImGui::Selectable(m.names[i].c_str(), selected) && !selected)
        PickConfigSpaceForTrack(track, static_cast<int>(i), true);
      if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "The color spaces of the OCIO config in use.");
  if (!m.note.empty()) ImGui::TextDisabled("%s", m.note.c_str());
  return true;
}
