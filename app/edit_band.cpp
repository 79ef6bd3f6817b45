#include "app/edit_band.h"

// Placeholder until the edit band lands.
void DrawEditBandAt(PlayerContext&, const ScreenRect&, bool) {}
float EditBandExtraPx() { return 0.0f; }
