/*
 * Holds log lines in a bounded queue between the threads that log and the window that shows them.
 * The log's sink and AppendConsoleLine both add through AppendLocked under the inbox mutex.
 * TakeConsoleInbox moves the lines out and resets the count under that same mutex, so a line or a
 * drop falls into exactly one take.
 */
#include "ui/console_inbox.h"

#include "app/core/log.h"

namespace {

// The caller holds box.mut. The size is tested before the push, so the queue stays within kCap: at
// 10,000 lines one is popped and counted, and the new one makes 10,000 again.
void AppendLocked(ConsoleInbox& box, ConsoleRawLine&& line) {
  if (box.lines.size() >= ConsoleInbox::kCap) {
    box.lines.pop_front();
    box.dropped += 1;
  }
  box.lines.push_back(std::move(line));
}

// Runs under the log lock; takes only the inbox's own lock.
void SinkFromLog(std::string&& copy, bool trace, const char* hhmmss) {
  ConsoleInbox& box = ConsoleLogInbox();
  std::lock_guard<std::mutex> lock(box.mut);
  AppendLocked(box, ConsoleRawLine{std::move(copy), trace, hhmmss ? hhmmss : "00:00:00"});
}

void DroppedFromLog(unsigned long long dropped) {
  ConsoleInbox& box = ConsoleLogInbox();
  std::lock_guard<std::mutex> lock(box.mut);
  box.dropped += dropped;
}

}  // namespace

ConsoleInbox& ConsoleLogInbox() {
  static ConsoleInbox* box = new ConsoleInbox;  // the log may append until the process ends
  return *box;
}

void AppendConsoleLine(ConsoleRawLine line) {
  ConsoleInbox& box = ConsoleLogInbox();
  std::lock_guard<std::mutex> lock(box.mut);
  AppendLocked(box, std::move(line));
}

ConsoleInboxTake TakeConsoleInbox() {
  ConsoleInbox& box = ConsoleLogInbox();
  ConsoleInboxTake take;
  std::lock_guard<std::mutex> lock(box.mut);
  take.lines.assign(std::make_move_iterator(box.lines.begin()), std::make_move_iterator(box.lines.end()));
  box.lines.clear();
  take.dropped = box.dropped;
  box.dropped = 0;
  return take;
}

std::string ConsoleDroppedReport(std::uint64_t dropped) {
  if (dropped == 0) return "";
  return "[Console] " + std::to_string(dropped) +
         " log lines dropped while the interface was not drawn (the log file has them)";
}

void InstallConsoleLogInbox() { logdetail::SetConsoleSink(&SinkFromLog, &DroppedFromLog); }
