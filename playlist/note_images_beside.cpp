// Note images written into "<name>_attachments/" beside a saved or exported
// playlist, so the file's "attachments" entries point at real files.
#include <filesystem>
#include <memory>

#include "app/core/log.h"
#include "playlist/playlist_file.h"
#include "playlist/playlist_manager.h"

namespace {

bool IsImageDigest(const std::string& sha) { return NoteAttachments::IsSha256Text(sha); }

}  // namespace

// Collects one list per row that has images, one per guest note and one per kept note. Guest
// images enter only when their digest passes the check, and a guest note left with none adds no
// list. The lock is taken again here while ExportWithImages already holds it, which works only
// because it is recursive.
std::vector<std::vector<NoteAttachment>> PlaylistManager::NoteImageLists() const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  std::vector<std::vector<NoteAttachment>> lists;
  for (const PlaylistItem& row : rows_) {
    if (!row.attachments.empty()) lists.push_back(row.attachments);
    for (const GuestNote& g : row.guest_notes) {
      std::vector<NoteAttachment> guest;
      for (const NoteAttachment& a : g.attachments)
        if (IsImageDigest(a.sha256)) guest.push_back(a);
      if (!guest.empty()) lists.push_back(std::move(guest));
    }
  }
  for (const auto& [key, e] : kept_notes_)
    if (!e.attachments.empty()) lists.push_back(e.attachments);
  return lists;
}

int32_t PlaylistManager::WriteAttachmentsBeside(const std::string& playlist_path,
                                                std::function<void(int32_t)> done) {
  // Shared ownership keeps the lists alive for a task that runs after this call has returned.
  auto lists = std::make_shared<const std::vector<std::vector<NoteAttachment>>>(NoteImageLists());
  auto copies = NoteAttachments::SidecarCopies(*lists, playlist_path);
  if (copies.empty()) {
    if (done) done(0);
    return 0;
  }
  auto result = std::make_shared<int32_t>(0);
  auto task = [lists, copies = std::move(copies), playlist_path, done = std::move(done), result]() {
    NoteAttachmentStore& store = NoteAttachmentStoreOfProcess();
    const int32_t missing = store.WriteBeside(playlist_path, copies);
    *result = missing;
    if (missing > 0) {
      LogMsg("[SaveToJson] " + std::to_string(missing) + " note image(s) not written beside the playlist (not found)");
      if (done) done(missing);
      else store.ReportNotWritten(missing, playlist_path);
    } else if (done) {
      done(0);
    }
  };
  // True means the count may not be known yet, so the caller gets 0 and learns the real number
  // through done or the store's report. Otherwise the task has filled in result.
  if (NoteAttachmentStoreOfProcess().RunOrQueue(std::move(task))) return 0;
  return *result;
}

// The playlist goes out first, and -1 means that write failed or something threw; missing images
// give a positive count and leave the file in place. With nothing to copy, done runs on this
// thread while the lock is still held.
int32_t PlaylistManager::ExportWithImages(const std::string& path, std::function<void(int32_t)> done) {
  try {
    std::lock_guard<std::recursive_mutex> lk(lock);
    nlohmann::json doc = VplJson();
    if (paths_relative) WriteVplPathsRelative(doc, VplBaseFolder(path));
    NoteAttachments::SetVplFiles(doc, path);
    const std::string folder = VplBaseFolder(path);
    if (!folder.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);  // a failure shows as the write's
    }
    if (!WriteFileWhole(path, VplText(doc, true))) return -1;
    return WriteAttachmentsBeside(path, std::move(done));
  } catch (const std::exception& e) {
    LogMsg(std::string("[ExportWithImages] Exception: ") + e.what());
    return -1;
  }
}
