// Small questions put to the operating system: the user's name, the machine's
// IPv4 addresses, and the output of an outside program.
#pragma once

#include <string>
#include <vector>

// The kind of a network address offered in session invites.
enum class AddressKind : int {
  Loopback = 0,
  LinkLocal = 1,
  Vpn = 2,
  Lan = 3,
  Public = 4,
};

// Shown to users ("This machine", "LAN" ...); empty for an unknown value.
std::string AddressKindLabel(AddressKind kind);

// Written to automation replies and invite data ("loopback", "lan" ...);
// empty for an unknown value.
std::string AddressKindToken(AddressKind kind);

// USER repaired to valid UTF-8, or "User" when it is unset or empty.
std::string GetSystemUsername();

// Dotted IPv4 addresses of every interface that is up and not the loopback,
// in the system's order; empty when the interfaces cannot be listed.
std::vector<std::string> LocalIPv4Addresses();

// Runs argv[0] with its arguments directly (no shell; a bare name is looked up
// on PATH), reads its standard output to the end and waits for it; returns
// what it printed whatever its exit status. Standard error is not captured.
// Empty when the program cannot be started. Blocks: worker threads only.
std::string RunCommandAndGetOutput(const std::vector<std::string>& argv);

namespace systemfactsdetail {
// The program RunCommandAndGetOutput would start for `name` (a bare name from
// PATH); empty when there is none.
std::string ResolveProgram(const std::string& name);
}  // namespace systemfactsdetail
