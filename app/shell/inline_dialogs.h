// The small modal questions and notices the main loop draws itself, between
// the main menu bar and the dock space: replace or append for a switch that
// asks ("Drop Options"), what to do with media dropped over a playlist (with
// its replace warning), files of a format the player does not read, and a
// folder without media.
#pragma once

#include <nlohmann/json.hpp>

#include "playlist/drops.h"

// Once per interface frame. `consumer` carries out a "Media Detected" answer.
void DrawInlineDialogs(const DropConsumer& consumer);

// "dialogs" of the status reply: the dialog on screen ("" when none), its
// rectangle and its buttons' rectangles as corners x0, y0, x1, y1, and the
// lines it shows.
nlohmann::json InlineDialogsStatusJson();
