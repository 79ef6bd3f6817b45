// Connects the view LUT to the player: its "Load LUT" dialog goes through the
// native dialog layer and a refused file is told in the viewer's notices.
#pragma once

void InstallViewLutDialog();
