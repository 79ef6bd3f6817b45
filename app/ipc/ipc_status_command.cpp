/*
 * Answers each call from `builders`, which must outlive the handler unless null.
 */
#include "app/ipc/ipc_status_command.h"

IpcHandler MakeStatusHandler(const StatusBlockBuilders* builders) {
  return [builders](IpcCall& call) {
    static const StatusBlockBuilders kNone;
    call.Reply(BuildStatusReply(builders ? *builders : kNone));
  };
}
