// Connects the keyboard layer to the player: what suspends the actions, the
// mark of injected chords, the "keyboard" status block and the pass's turn.
#pragma once

struct IpcCommandHandlers;
struct StatusBlockBuilders;
struct KeyActionsInputs;

// Before the interface's back end: the suspension sources and the hooks.
void InstallKeyActionsWiring();
void WireKeyboardStatus(StatusBlockBuilders& blocks);
// One pass: starts the key layer's frame and applies the main loop's actions.
void KeyActionsPass(const KeyActionsInputs& in);
