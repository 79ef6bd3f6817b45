/*
 * Finds a free name in the chosen folder, has the playlist written there with its images, and
 * reports in two stages. The JSON reply tells at once whether the playlist write was accepted,
 * while the callback given to ExportWithImages later reports the images that were not written. The
 * folder dialog ends in the same function and ignores its reply.
 */
#include "playlist/export_with_images.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "app/core/log.h"
#include "playlist/playlist_manager.h"
#include "review/note_attachment.h"
#include "review/note_image_worker.h"
#include "review/review_notes.h"
#include "ui/shell/native_dialogs.h"
#include "ui/shell/notifications.h"

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  // A folder that already ends in a separator gets no second one, and an empty folder gives the
  // bare name, which is relative to the working directory.
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + "/" + name;
}

// The image folder beside a playlist file: its name without the extension
// (a leading dot starts none), "playlist" when empty, then "_attachments".
std::string SidecarOf(const std::string& file) {
  const size_t sep = file.find_last_of("/\\");
  const std::string dir = sep == std::string::npos ? std::string() : file.substr(0, sep + 1);
  std::string name = sep == std::string::npos ? file : file.substr(sep + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  if (name.empty()) name = "playlist";
  return dir + name + "_attachments";
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone still counts as taken and
  // is not written over.
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

}  // namespace

std::string ExportBaseName(const std::string& playlist_path) {
  const size_t sep = playlist_path.find_last_of("/\\");
  std::string name = sep == std::string::npos ? playlist_path : playlist_path.substr(sep + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  for (char& c : name) {
    // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed, pass
    // the < 0x20 test and turn UTF-8 names into underscores. For example "shots/take:2.v3.vpl"
    // gives "take_2.v3".
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' || c == '|') c = '_';
  }
  return name.empty() ? std::string("playlist") : name;
}

std::string ExportTargetIn(const std::string& folder, const std::string& base,
                           const std::function<bool(const std::string&)>& exists) {
  // The image folder counts as well as the file: if "cut_attachments" is left over without
  // "cut.vpl", the export goes to "cut (2).vpl" and does not mix its images with the old ones.
  auto taken = [&](const std::string& file) { return exists(file) || exists(SidecarOf(file)); };
  std::string candidate = Join(folder, base + ".vpl");
  for (int n = 2; taken(candidate); ++n) {
    // Checked after the previous candidate failed, so "(999)" is still tried before giving up with
    // an empty result.
    if (n > 999) return {};
    candidate = Join(folder, base + " (" + std::to_string(n) + ").vpl");
  }
  return candidate;
}

std::string ExportWithImagesDoneText(int32_t not_written, const std::string& folder) {
  if (not_written <= 0) return "Playlist exported with its images to " + folder;
  return "Playlist exported; " + std::to_string(not_written) + " note image(s) missing (not found)";
}

nlohmann::json ExportPlaylistWithImagesTo(const std::string& folder) {
  nlohmann::json reply = {{"cmd", "export-playlist-with-images"}};
  std::error_code ec;
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);  // a failure shows in the write
  const std::string target = ExportTargetIn(folder, ExportBaseName(g_current_playlist_path), Exists);
  if (target.empty()) {
    const std::string why = "every name up to \"" + ExportBaseName(g_current_playlist_path) +
                            " (999).vpl\" is taken in " + folder + "; nothing was written";
    AddLocalNotification("The playlist was not exported: " + why, NotificationRoleColour("notify_error"));
    reply["status"] = "error";
    reply["reason"] = why;
    return reply;
  }
  // The callback holds its own copy of the folder because it may run after this function has
  // returned, possibly on another thread. For the same reason it posts a notice instead of adding
  // a notification directly.
  const int32_t r = g_playlist.ExportWithImages(target, [folder](int32_t not_written) {
    const std::string text = ExportWithImagesDoneText(not_written, folder);
    LogMsg("[Export] " + text);
    PostNoteImageNotice(text, not_written > 0);
  });
  if (r < 0) {
    AddLocalNotification("The playlist could not be written to " + folder, NotificationRoleColour("notify_error"));
    LogMsg("[Export] the playlist could not be written to " + target);
    reply["status"] = "error";
    reply["reason"] = "could not write " + target;
    return reply;
  }
  reply["status"] = "ok";
  reply["path"] = target;
  return reply;
}

void ExportPlaylistWithImagesDialog() {
  NativeDialogRequest req;
  req.name = "Export Playlist with Images";
  req.kind = NativeDialogKind::Folder;
  StartNativeDialog(req, [](std::vector<std::string> paths) {
    // A cancelled dialog brings no path. The test also keeps an empty one out, which would
    // otherwise export into the working directory.
    if (!paths.empty() && !paths.front().empty()) ExportPlaylistWithImagesTo(paths.front());
  });
}

void ReportNoteImagesNotWritten(int32_t count, const std::string&) {
  if (count > 0) PostNoteImageNotice(NoteImagesNotWrittenText(count), true);
}
