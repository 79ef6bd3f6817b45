// The actions of the dictation strip and of the "dictation" command, and the
// frame loop's dictation pump that applies the queued ones and turns new
// phrases into drafts. UI thread only.
#pragma once

#include <string>

#include "review/dictation/dictated_drafts.h"

// Empty on success, otherwise the sentence for the log or the reply.
std::string ApplyDictationAction(const DictationAction& action);
