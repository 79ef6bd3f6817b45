// ASC CDL files (.cc, .ccc, .cdl): a small bounded XML reader of the subset
// these files use, and the parse of the corrections they hold.
#pragma once

#include "color/cdl.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace CdlLogic {

struct Correction {
  std::string id;
  Cdl cdl;
};

struct CdlFile {
  uint32_t root = 0;  // 0 ColorCorrection, 1 ColorCorrectionCollection, 2 ColorDecisionList
  std::vector<Correction> corrections;
  std::vector<std::string> notes;
};

bool ParseCdlText(const std::string& text, CdlFile& file, std::string& error);
std::string IdProblem(const std::string& id);
std::string FileNameOf(const std::string& path);

namespace detail {

// A node owns its children by value, so copying one copies the whole subtree. The attributes are a
// vector of pairs rather than a map, so the type keeps their order and can hold the same name
// twice.
struct XmlNode {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
  std::vector<XmlNode> children;
  uint32_t line = 0;
};

class XmlReader {
 public:
  explicit XmlReader(const std::string& doc) : doc_(doc) {}
  void SkipMisc();
  bool Element(XmlNode& node, int depth);
  std::string Name();
  bool Decode(const std::string& raw, std::string& out);
  void Error(const std::string& message, std::string& out) const;

  size_t position() const { return pos_; }
  bool at_end() const { return pos_ >= doc_.size(); }
  // Gives a zero character at the end instead of reading out of range. A zero byte inside the
  // document looks the same, so at_end() is what tells the two apart.
  char peek() const { return pos_ < doc_.size() ? doc_[pos_] : '\0'; }
  const std::string& error() const { return error_; }
  uint32_t line() const { return line_; }

 private:
  bool Fail(const std::string& message);
  void SkipSpace();
  bool StartsWith(const char* s) const;
  void Advance(size_t n);

  // Held by reference, not copied: the string given to the constructor must outlive the reader,
  // and a temporary would leave this dangling.
  const std::string& doc_;
  size_t pos_ = 0;
  uint32_t element_count_ = 1;
  uint32_t line_ = 1;
  std::string error_;
};

std::string NameForError(const std::string& name);
bool ReadCorrection(const XmlNode& node, Correction& correction, std::string& error);
bool ParseNumbers(const std::string& text, size_t count, std::vector<double>& numbers, std::string& error);
bool IsUtf8(const std::string& s);

}  // namespace detail
}  // namespace CdlLogic
