// The dock layout's own section of the interface settings file
// ("[VestrelDock][Layout]"), registered with Dear ImGui so that the layout
// is read with "imgui.ini" and written with it at close.
#pragma once

// Once per interface context, after ImGui::CreateContext and before the
// settings file is loaded.
void RegisterDockSettingsHandler();
