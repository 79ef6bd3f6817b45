/*
 * Reads the text of an ASC CDL file into a list of corrections. ParseCdlText first has XmlReader
 * build a tree of the whole document, calling SkipMisc before and after the root Element, then
 * walks that tree and hands the ColorCorrection nodes to ReadCorrection, which fills in slope,
 * offset, power and saturation and checks them. The reader moves forward through one position with
 * a line counter and keeps the first error it meets. A failure returns false with one message, and
 * limits on size, depth and counts bound the work.
 */
#include "color/cdl_file.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace CdlLogic {
namespace detail {

namespace {
// Element calls itself for each level, so the depth limit also bounds the stack. The element count
// leaves out the root, and the attribute limit holds per element.
constexpr int kMaxDepth = 32;
constexpr uint32_t kMaxElements = 160000;
constexpr size_t kMaxAttributes = 32;

bool IsNameByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
         c == '.' || c == '-' || c >= 128;
}
bool IsWs(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string LocalName(const std::string& full) {
  size_t colon = full.rfind(':');
  return colon == std::string::npos ? full : full.substr(colon + 1);
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsWs(s[b])) ++b;
  while (e > b && IsWs(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The caller keeps v at or below 0x10FFFF. For example, 0xE9 takes the second case and gives the
// bytes C3 A9.
void AppendUtf8(std::string& out, uint32_t v) {
  if (v < 0x80) {
    out += static_cast<char>(v);
  } else if (v < 0x800) {
    out += static_cast<char>(0xC0 | (v >> 6));
    out += static_cast<char>(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    out += static_cast<char>(0xE0 | (v >> 12));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (v & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (v >> 18));
    out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (v & 0x3F));
  }
}
}  // namespace

std::string NameForError(const std::string& name) {
  if (name.size() <= 40) return name;
  // name[cut] is the first byte left out; while it is a continuation byte, the cut moves back to a
  // character boundary. A two-byte character at offsets 39 and 40 is dropped whole, leaving 39
  // bytes.
  size_t cut = 40;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut) + "...";
}

bool XmlReader::Fail(const std::string& message) {
  if (error_.empty()) error_ = message;
  return false;
}

// Keeps line_ in step with pos_, so text that may hold a line break must be passed through here;
// Name can move pos_ directly because a name holds none. Stopping at the end of the document keeps
// pos_ valid for compare.
void XmlReader::Advance(size_t n) {
  for (size_t i = 0; i < n && pos_ < doc_.size(); ++i, ++pos_)
    if (doc_[pos_] == '\n') ++line_;
}

void XmlReader::SkipSpace() {
  while (pos_ < doc_.size() && IsWs(doc_[pos_])) Advance(1);
}

bool XmlReader::StartsWith(const char* s) const { return doc_.compare(pos_, std::strlen(s), s) == 0; }

void XmlReader::Error(const std::string& message, std::string& out) const {
  out = "line " + std::to_string(line_) + ": " + message;
}

// Skips what may stand around the root: white space, declarations, processing instructions and
// comments. It returns nothing, so the caller must look at error() afterwards.
void XmlReader::SkipMisc() {
  if (pos_ == 0 && StartsWith("\xEF\xBB\xBF")) pos_ = 3;
  while (true) {
    SkipSpace();
    if (StartsWith("<?")) {
      size_t end = doc_.find("?>", pos_ + 2);
      if (end == std::string::npos) {
        Fail("a declaration is not closed");
        return;
      }
      Advance(end + 2 - pos_);
    } else if (StartsWith("<!--")) {
      size_t end = doc_.find("-->", pos_ + 4);
      if (end == std::string::npos) {
        Fail("a comment is not closed");
        return;
      }
      Advance(end + 3 - pos_);
    } else {
      break;
    }
  }
  // With DOCTYPE refused, a document cannot define entities of its own, and Decode needs only the
  // five predefined names and character references.
  if (StartsWith("<!")) Fail("a DOCTYPE or declaration of its own is not read");
}

std::string XmlReader::Name() {
  size_t start = pos_;
  while (pos_ < doc_.size() && IsNameByte(static_cast<unsigned char>(doc_[pos_]))) ++pos_;
  return doc_.substr(start, pos_ - start);
}

// Works in one pass: i jumps to the semicolon and the output is not scanned again, so "&amp;lt;"
// becomes the text "&lt;" and not "<". On failure out may be partly filled.
bool XmlReader::Decode(const std::string& raw, std::string& out) {
  out.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    size_t semi = raw.find(';', i);
    if (semi == std::string::npos || semi - i > 12) return Fail("an '&' that is not an entity");
    std::string r = raw.substr(i + 1, semi - i - 1);
    if (r == "lt") out += '<';
    else if (r == "gt") out += '>';
    else if (r == "amp") out += '&';
    else if (r == "quot") out += '"';
    else if (r == "apos") out += '\'';
    else if (r.size() >= 2 && r[0] == '#') {
      bool hex = r[1] == 'x' || r[1] == 'X';
      size_t d = hex ? 2 : 1;
      if (d >= r.size()) return Fail("an empty character reference");
      uint64_t v = 0;
      for (size_t k = d; k < r.size(); ++k) {
        char c = r[k];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return Fail("a character reference that is not a number");
        v = v * (hex ? 16 : 10) + digit;
        // Testing after each digit keeps v at or below 1114111 (0x10FFFF) before the next
        // multiplication, so it cannot overflow. "&#x41;" runs through 4, then 4 * 16 + 1 = 65,
        // the letter A.
        if (v > 1114111) return Fail("a character reference out of Unicode");
      }
      AppendUtf8(out, static_cast<uint32_t>(v));
    } else {
      return Fail("the entity &" + r + "; is not known");
    }
    i = semi;
  }
  return true;
}

// Expects pos_ on the "<" and on success leaves it just past the element. Attributes are read
// first; a second loop then gathers text and children until the closing tag, which must repeat the
// full name with its prefix.
bool XmlReader::Element(XmlNode& node, int depth) {
  if (depth > kMaxDepth) return Fail("elements nested deeper than " + std::to_string(kMaxDepth));
  node.line = line_;
  Advance(1);  // "<"
  const std::string full = Name();
  if (full.empty()) return Fail("an element without a name");
  node.name = LocalName(full);
  const std::string N = NameForError(full);
  while (true) {
    SkipSpace();
    if (at_end()) return Fail("the element <" + N + "> is not closed");
    if (StartsWith("/>")) {
      Advance(2);
      return true;
    }
    if (peek() == '>') {
      Advance(1);
      break;
    }
    std::string attr = Name();
    if (attr.empty()) return Fail("a broken attribute in <" + N + ">");
    const std::string A = NameForError(attr);
    SkipSpace();
    if (peek() != '=' || at_end()) return Fail("the attribute " + A + " has no value");
    Advance(1);
    SkipSpace();
    char q = peek();
    if (at_end() || (q != '"' && q != '\'')) return Fail("the attribute " + A + " is not quoted");
    size_t end = doc_.find(q, pos_ + 1);
    if (end == std::string::npos) return Fail("the attribute " + A + " is not closed");
    std::string value;
    if (!Decode(doc_.substr(pos_ + 1, end - pos_ - 1), value)) return false;
    Advance(end + 1 - pos_);
    const std::string local = LocalName(attr);
    // Names are compared without their prefix, so a:id and b:id count as the same attribute.
    for (const auto& [k, v] : node.attributes)
      if (k == local) return Fail("the attribute " + A + " is given twice");
    if (node.attributes.size() >= kMaxAttributes)
      return Fail("more than " + std::to_string(kMaxAttributes) + " attributes on <" + N + ">");
    node.attributes.emplace_back(local, value);
  }
  // Collects the element's own text across comments, CDATA and children, and is trimmed only at
  // the end: "1 <!-- x -->2" gives "1 2".
  std::string buffer;
  while (true) {
    if (at_end()) return Fail("the element <" + N + "> is not closed");
    if (StartsWith("</")) {
      Advance(2);
      std::string closing = Name();
      SkipSpace();
      if (closing == full) {
        if (at_end() || peek() != '>') return Fail("a broken closing tag </" + NameForError(closing));
        Advance(1);
        node.text = Trim(buffer);
        return true;
      }
      return Fail("</" + NameForError(closing) + "> closes <" + N + ">");
    }
    // Comments and CDATA must be tested before "<!" and the bare "<", which would otherwise take
    // them for a declaration or a child.
    if (StartsWith("<!--")) {
      size_t end = doc_.find("-->", pos_ + 4);
      if (end == std::string::npos) return Fail("a comment is not closed");
      Advance(end + 3 - pos_);
    } else if (StartsWith("<![CDATA[")) {
      size_t end = doc_.find("]]>", pos_ + 9);
      if (end == std::string::npos) return Fail("a CDATA section is not closed");
      buffer += doc_.substr(pos_ + 9, end - pos_ - 9);
      Advance(end + 3 - pos_);
    } else if (StartsWith("<?")) {
      size_t end = doc_.find("?>", pos_ + 2);
      if (end == std::string::npos) return Fail("a processing instruction is not closed");
      Advance(end + 2 - pos_);
    } else if (StartsWith("<!")) {
      return Fail("a declaration inside an element");
    } else if (peek() == '<') {
      if (++element_count_ > kMaxElements) return Fail("more than " + std::to_string(kMaxElements) + " elements");
      node.children.emplace_back();
      // The deeper call adds to the child's own children and not to this list, so the reference
      // from back() stays valid while it runs.
      if (!Element(node.children.back(), depth + 1)) return false;
    } else {
      size_t end = doc_.find('<', pos_);
      if (end == std::string::npos) end = doc_.size();
      std::string decoded;
      if (!Decode(doc_.substr(pos_, end - pos_), decoded)) return false;
      buffer += decoded;
      Advance(end - pos_);
    }
  }
}

bool IsUtf8(const std::string& s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Beyond the byte pattern, this refuses overlong forms, surrogates and values above 0x10FFFF.
    // The bytes C0 80, for instance, decode to 0 and fail because a two-byte form must hold at
    // least 0x80.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// Succeeds only with exactly n values. Commas count as spaces, so "1,2 3" is three values and a
// doubled comma adds none. On failure numbers may hold the values read so far.
bool ParseNumbers(const std::string& text, size_t n, std::vector<double>& numbers, std::string& error) {
  numbers.clear();
  std::string t = text;
  for (char& c : t)
    if (c == ',') c = ' ';
  size_t i = 0;
  // std::strchr also matches the terminating zero of its set, hence the extra test of t[i]: a zero
  // byte is not skipped as white space but yields an empty word, which is refused as not a number.
  while (i < t.size()) {
    while (i < t.size() && std::strchr(" \t\n\r\v\f", t[i]) && t[i]) ++i;
    if (i >= t.size()) break;
    size_t j = i;
    while (j < t.size() && !std::strchr(" \t\n\r\v\f", t[j])) ++j;
    std::string word = t.substr(i, j - i);
    i = j;
    // Decimal only: from_chars refuses hexadecimal, "inf" and "nan" with
    // the fixed|scientific format; a leading "+" is ours to allow.
    const char* b = word.c_str();
    const char* e = b + word.size();
    // from_chars takes no leading plus. It is dropped only when no second sign follows; otherwise
    // "+-1" would read as -1.
    if (*b == '+' && word.size() > 1 && b[1] != '-' && b[1] != '+') ++b;
    double v = 0;
    auto r = std::from_chars(b, e, v, std::chars_format::general);
    // from_chars can read "inf" and "nan" as values, so words with their letters are refused here.
    bool letters = false;
    for (const char* p = b; p < e; ++p)
      if (std::strchr("iInNxX", *p)) letters = true;
    if (r.ec == std::errc::result_out_of_range) {
      error = "a value is not finite";
      return false;
    }
    if (r.ec != std::errc() || r.ptr != e || letters) {
      error = "\"" + word.substr(0, 24) + "\" is not a number";
      return false;
    }
    if (!std::isfinite(v)) {
      error = "a value is not finite";
      return false;
    }
    numbers.push_back(v);
    if (numbers.size() > n) {
      error = "has more than " + std::to_string(n) + " value(s), " + std::to_string(n) + " expected";
      return false;
    }
  }
  if (numbers.size() < n) {
    error = "has " + std::to_string(numbers.size()) + " value(s), " + std::to_string(n) + " expected";
    return false;
  }
  return true;
}

// What the node leaves out keeps the value c came with, so the caller passes a fresh Correction.
// SOPNode and SatNode may be absent, but a SOPNode must hold Slope, Offset and Power once each,
// and a SatNode one Saturation. Ranges are checked last, on the complete CDL.
bool ReadCorrection(const XmlNode& node, Correction& c, std::string& error) {
  // Reads c.id when called, so messages carry the id once it has been accepted, as in:
  // ColorCorrection "a": Slope has 2 value(s), 3 expected.
  auto fail = [&](const std::string& reason) {
    error = "line " + std::to_string(node.line) + ": ColorCorrection" + (c.id.empty() ? "" : " \"" + c.id + "\"") +
            ": " + reason;
    return false;
  };
  for (const auto& [k, v] : node.attributes) {
    if (k != "id") continue;
    std::string p = IdProblem(v);
    if (!p.empty()) return fail("its id " + p);
    c.id = v;
    break;
  }
  std::vector<const XmlNode*> sop, sat;
  for (const XmlNode& ch : node.children) {
    if (ch.name == "SOPNode") sop.push_back(&ch);
    if (ch.name == "SatNode" || ch.name == "SATNode") sat.push_back(&ch);
  }
  if (sop.size() >= 2) return fail("two SOPNode");
  if (sop.size() == 1) {
    double* targets[3] = {c.cdl.slope, c.cdl.offset, c.cdl.power};
    const char* names[3] = {"Slope", "Offset", "Power"};
    for (int k = 0; k < 3; ++k) {
      std::vector<const XmlNode*> found;
      for (const XmlNode& ch : sop[0]->children)
        if (ch.name == names[k]) found.push_back(&ch);
      if (found.size() >= 2) return fail(std::string("SOPNode has two ") + names[k]);
      if (found.empty()) return fail(std::string("SOPNode has no ") + names[k]);
      std::vector<double> v;
      std::string e;
      if (!ParseNumbers(found[0]->text, 3, v, e)) return fail(std::string(names[k]) + " " + e);
      for (int i = 0; i < 3; ++i) targets[k][i] = v[i];
    }
  }
  if (sat.size() >= 2) return fail("two SatNode");
  if (sat.size() == 1) {
    std::vector<const XmlNode*> found;
    for (const XmlNode& ch : sat[0]->children)
      if (ch.name == "Saturation") found.push_back(&ch);
    if (found.size() >= 2) return fail("SatNode has two Saturation");
    if (found.empty()) return fail("SatNode has no Saturation");
    std::vector<double> v;
    std::string e;
    if (!ParseNumbers(found[0]->text, 1, v, e)) return fail("Saturation " + e);
    c.cdl.saturation = v[0];
  }
  std::string p = CdlProblem(c.cdl);
  if (!p.empty()) return fail(p);
  return true;
}

}  // namespace detail

// Returns the end of a sentence that ReadCorrection starts with "its id". The limit is in bytes,
// and an empty id passes.
std::string IdProblem(const std::string& id) {
  if (id.size() > 128) return "is longer than 128 bytes";
  for (unsigned char c : id)
    if (c < 32 || c == 127) return "has a control character";
  if (!detail::IsUtf8(id)) return "is not UTF-8";
  return {};
}

// Splits at either kind of slash, so a path ending in one gives an empty name. A name over 255
// bytes is cut back to a whole UTF-8 character.
std::string FileNameOf(const std::string& path) {
  size_t at = path.find_last_of("/\\");
  std::string name = at == std::string::npos ? path : path.substr(at + 1);
  if (name.size() > 255) {
    size_t cut = 255;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name = name.substr(0, cut);
  }
  return name;
}

bool ParseCdlText(const std::string& text, CdlFile& file, std::string& error) {
  using detail::XmlNode;
  file = CdlFile{};
  if (text.size() > 4194304) {
    error = "the file is larger than 4 MiB";
    return false;
  }
  detail::XmlReader reader(text);
  XmlNode root;
  reader.SkipMisc();
  // Serves the errors met while reading, whose line comes from the reader's position. Later
  // messages use node.line, because by then the reader stands at the end of the text.
  auto xml_fail = [&](const std::string& message) {
    reader.Error(message, error);
    return false;
  };
  if (!reader.error().empty()) return xml_fail(reader.error());
  if (reader.at_end() || reader.peek() != '<') return xml_fail("no XML element");
  if (!reader.Element(root, 1)) return xml_fail(reader.error());
  reader.SkipMisc();
  if (!reader.error().empty()) return xml_fail(reader.error());
  if (!reader.at_end()) return xml_fail("text after the root element");

  auto add = [&](const XmlNode& node) {
    if (file.corrections.size() >= 10000) {
      error = "more than 10000 corrections";
      return false;
    }
    Correction c;
    if (!detail::ReadCorrection(node, c, error)) return false;
    // Corrections without an id never clash. The scan compares each new id with those before it,
    // and the cap of 10000 holds that to about 50 million comparisons.
    if (!c.id.empty())
      for (const Correction& o : file.corrections)
        if (o.id == c.id) {
          error = "line " + std::to_string(node.line) + ": two corrections have the id \"" + c.id + "\"";
          return false;
        }
    file.corrections.push_back(std::move(c));
    return true;
  };
  if (root.name == "ColorCorrection") {
    file.root = 0;
    if (!add(root)) return false;
  } else if (root.name == "ColorCorrectionCollection") {
    file.root = 1;
    for (const XmlNode& ch : root.children) {
      if (ch.name == "ColorCorrection") {
        if (!add(ch)) return false;
      } else if (ch.name == "ColorCorrectionRef") {
        // A reference is only noted, so a collection with nothing but references still fails below
        // for lack of a correction.
        file.notes.push_back("a ColorCorrectionRef is not followed");
      }
    }
  } else if (root.name == "ColorDecisionList") {
    file.root = 2;
    for (const XmlNode& d : root.children) {
      if (d.name != "ColorDecision") continue;
      const XmlNode* cc = nullptr;
      int count = 0;
      bool ref = false;
      for (const XmlNode& ch : d.children) {
        if (ch.name == "ColorCorrection") {
          ++count;
          cc = &ch;
        }
        if (ch.name == "ColorCorrectionRef") ref = true;
      }
      if (count >= 2) {
        error = "line " + std::to_string(d.line) + ": a ColorDecision has two ColorCorrection";
        return false;
      }
      // A ColorDecision with its own correction uses that, and a reference beside it gets no note.
      // One with neither is passed over silently.
      if (count == 1) {
        if (!add(*cc)) return false;
      } else if (ref) {
        file.notes.push_back("line " + std::to_string(d.line) + ": a ColorCorrectionRef is not followed");
      }
    }
  } else {
    error = "not an ASC CDL file (its root element is <" + root.name.substr(0, 40) + ">)";
    return false;
  }
  if (file.corrections.empty()) {
    error = "the file has no ColorCorrection";
    return false;
  }
  return true;
}

}  // namespace CdlLogic
