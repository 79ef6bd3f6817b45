#include "export/notes_export.h"

#include "app/core/log.h"
#include "ui/shell/notifications.h"

void StartNotesFileExport(int track, int format, const std::string& path) {
  (void)track;
  (void)path;
  static const char* const kNames[3] = {"PDF", "CSV", "HTML"};
  const char* name = format >= 0 && format < 3 ? kNames[format] : "notes";
  // Nothing is written yet: say so rather than let the choice pass silently.
  LogMsg(std::string("[Review] notes export as ") + name + " asked: not available in this build");
  ShowMediaNotice(std::string("Notes export as ") + name + " is not available yet: nothing was written");
}
