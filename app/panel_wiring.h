// The calls panels make into other panels, which no panel folder includes:
// the loop installs them once, before the first frame, on the panels' shared
// context and on the hooks the panels offer.
#pragma once

struct PictureView;

// `view`: the loop's picture view, whose pixel aspect the colour panel shows
// and sets.
void WirePanelCalls(PictureView* view);
