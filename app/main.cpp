// Start-up of the player as far as it is built: the profile folder and its
// one-time migration, the log, and the launch arguments. The window and the
// frame loop are not built yet, so the program ends after logging its launch.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/core/launch_args.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "ui/console_inbox.h"

namespace {

std::string Quoted(const std::string& s) {
  return "\"" + s + "\"";
}

void LogLaunchArgs(const std::vector<std::string>& raw, const LaunchArgs& args) {
  LogMsg("[Launch] " + std::to_string(raw.size()) + " argument(s)");
  const std::vector<std::string> files = UniqueLaunchFiles(args.files, false);
  LogMsg("[Launch] files: " + std::to_string(files.size()) +
         (files.size() != args.files.size()
              ? " (" + std::to_string(args.files.size() - files.size()) + " repeated path(s) dropped)"
              : std::string()));
  for (const std::string& f : files) LogMsg("[Launch] file: " + Quoted(f));
  LogMsg("[Launch] links: " + std::to_string(args.links.size()) +
         (args.links.empty() ? "" : " (a launch with a link opens only its links)"));
  for (const std::string& l : args.links) LogMsg("[Launch] link: " + Quoted(l));
  LogMsg("[Launch] automation port: " + std::to_string(args.ipc_port) +
         (args.ipc_port_given ? " (given on the command line)" : " (default)"));
  if (args.frame != -1) LogMsg("[Launch] frame: " + std::to_string(args.frame));
  if (!args.review_dir.empty()) LogMsg("[Launch] review folder: " + Quoted(args.review_dir));
  std::string switches;
  if (args.export_mode) switches += " --export";
  if (args.fullscreen_test) switches += " --fullscreen-test";
  if (args.self_crash) switches += " --self-crash";
  if (args.singleshot_child) switches += " --singleshot-child";
  if (!switches.empty()) LogMsg("[Launch] switches:" + switches);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output (a pipe whose reader went away) must not end the player.
  std::signal(SIGPIPE, SIG_IGN);
  InstallConsoleLogInbox();
  const std::vector<std::string> raw = ProgramArguments(argc, argv);

  // The first call resolves the profile folder and runs the one-time migration.
  try {
    const std::string dir = GetUserDataDir();
    LogMsg("[Profile] profile folder: " + dir);
  } catch (const std::exception& e) {
    LogMsg(std::string("[Profile] the profile folder cannot be created (") + e.what() +
           "); settings and the log file are not kept in this run");
  }
  const ProfileMigration::Result& migration = ProfileMigrationResult();
  if (!migration.message.empty()) LogMsg(migration.message);

  const LaunchArgs args = ParseLaunchArgs(raw);
  LogLaunchArgs(raw, args);
  LogMsg("[Launch] the window and playback are not part of this build yet; the player ends here");
  FlushLogBlocking();
  return 0;
}
