// The automation commands and status blocks of the panels that build their
// replies themselves: the Steps view, the review context, the colour panel
// and the metadata tab.
#pragma once

class IpcCommandHandlers;
struct StatusBlockBuilders;

// "steps", "steps-of" and the "steps" block.
void WireStepsView(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks);
// "set-review-context" and the "review_context" block.
void WireReviewContext(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks);
// "color-panel" and the "color_panel" block.
void RegisterColorPanelCommands(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks);
// "set-metadata-track" and the "metadata" block.
void RegisterMetadataTab(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks);
