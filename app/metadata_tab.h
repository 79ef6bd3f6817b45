#pragma once

// The "Metadata" tab of the Inspector & Tools panel: draws into the current
// window (UI thread).
void DrawMetadataTab();
