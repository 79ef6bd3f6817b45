// The "status" command: builds the reply from the registered builders and
// sends it as one strict line (text that is not UTF-8, or a builder that
// throws, answers with the failure reply instead).
#pragma once

#include "app/ipc/ipc_dispatch.h"
#include "app/status/status_reply.h"

IpcHandler MakeStatusHandler(const StatusBlockBuilders* builders);
