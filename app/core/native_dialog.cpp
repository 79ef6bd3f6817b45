/*
 * Holds the one installed dialog starter and forwards requests to it.
 */
#include "app/core/native_dialog.h"

namespace {
NativeDialogStarter& Starter() {
  // Built on first use, so installing a starter does not depend on the order in which static
  // objects are initialised.
  static NativeDialogStarter s;
  return s;
}
}  // namespace

void InstallNativeDialogStarter(NativeDialogStarter starter) { Starter() = std::move(starter); }

bool StartNativeDialog(const NativeDialogRequest& request, NativeDialogResult result) {
  if (!Starter()) return false;
  return Starter()(request, std::move(result));
}

std::vector<std::string> DialogPathsOf(std::string answer) {
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r' || answer.back() == '/')) answer.pop_back();
  if (answer.empty()) return {};
  return {answer};
}
