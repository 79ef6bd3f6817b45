// Connects the console window to the running player: its command line
// queues requests on the automation server's console queue (at most 64
// waiting), its replies come from the server's console reply queue, its
// history is kept under "console" in the session configuration.
#pragma once

#include <string>

class IPCServer;

// Installs the console's services and reads the kept history from
// `session_config` (a missing or broken file keeps the history empty).
void InstallPlayerConsole(IPCServer& server, const std::string& session_config);

// Once per frame inside the interface frame: the "Toggle Console Window"
// chord (Ctrl+Shift+C while no text field has the keyboard), then the
// console window.
void ConsoleFrame();

// Writes the console's history into the session configuration file, keeping
// its other keys. False, with `error` filled, when it could not be written.
bool SaveConsoleHistory(const std::string& session_config, std::string* error);
