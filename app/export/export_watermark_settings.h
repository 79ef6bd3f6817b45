// The controller of the export watermark window: opens it for one output
// (a card of the export tab's recipe, or -1 for the output-settings
// window's job), builds its model each frame and writes "Done" back.
#pragma once

// Card 0 or more: that output of the tab's recipe; -1: the job of the open
// output-settings window. Anything else leaves the window closed.
void OpenWatermarkWindow(int card);
// Once a frame from the export dialog's controller; nothing while closed.
void DrawWatermarkSettings();
