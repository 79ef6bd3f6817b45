/*
 * Fills two hooks of the view LUT code: one turns its open-dialog description into a native dialog
 * request and passes the chosen paths back, the other shows its texts as media notices.
 */
#include "app/grading/view_lut_wiring.h"

#include "app/core/native_dialog.h"
#include "render/lut_dialog.h"
#include "render/view_lut.h"
#include "ui/shell/notifications.h"

void InstallViewLutDialog() {
  g_native_open_dialog = [](const NativeOpenDialog& d, std::function<void(const std::vector<std::string>&)> done) {
    NativeDialogRequest request;
    request.name = d.title;
    request.kind = NativeDialogKind::Open;
    request.several = d.multiple;
    for (const auto& [label, pattern] : d.filters) request.filters.push_back({label, pattern});
    return StartNativeDialog(request, [done](std::vector<std::string> paths) { done(paths); });
  };
  g_view_lut_notice = [](const std::string& text) { ShowMediaNotice(text); };
}
