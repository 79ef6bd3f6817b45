// Decodes one picture and prints "ok" or the decode's error: run from
// different folders by the image library tests, to see where the program
// finds the library's module.
#include <cstdio>
#include <vector>

#include "media/still_decode.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::vector<std::uint8_t> out;
  DecodeResult r = DecodeImage(argv[1], out, -1, 1.0f, 8, true, false, nullptr);
  std::printf("%s\n", r.ok ? "ok" : r.metadata["Error"].c_str());
  return r.ok ? 0 : 1;
}
