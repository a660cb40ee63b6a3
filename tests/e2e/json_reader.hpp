// A small JSON reader for the end-to-end tests: parses the run report and the trace lines into a
// tree. Enough JSON for what trifret writes (objects, arrays, strings with simple escapes,
// numbers, true, false, null); a malformed text gives a null value and sets ok to false.
#pragma once

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tf::test {

// Turns a JSON text into a tree of JsonValue nodes by recursive descent, and lets tests read it by
// chained lookups. parse_json makes a JsonReader, whose value() calls itself for nested values
// while one position moves forward through the text. An error clears the reader's ok flag, which
// stops the list loops, and the tree built so far is still returned, so failure shows in ok alone.
// The reader only views the text, which must outlive it.
struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  bool b = false;
  double num = 0;
  std::string str;
  std::vector<JsonValue> items;
  // An object's members in file order.
  std::vector<std::string> keys;
  std::vector<JsonValue> values;

  // Searches in file order, so the first of two equal keys wins. The pointer looks into this
  // node's own values and is valid only while they stay in place.
  const JsonValue* get(std::string_view key) const {
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) return &values[i];
    }
    return nullptr;
  }
  // The field's value, or a null value when absent.
  const JsonValue& operator[](std::string_view key) const {
    // One shared null answers a miss, so a chain such as r["globals"]["Notas"].num gives 0 when a
    // key is absent, and a lookup adds no member.
    static const JsonValue kNullValue;
    const JsonValue* v = get(key);
    return v ? *v : kNullValue;
  }
  bool is_null() const { return kind == Kind::kNull; }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : s_(text) {}
  JsonValue parse() {
    JsonValue v = value();
    blanks();
    // Text left over is an error: in "{} x" the value ends at 2, blanks() moves to 3, and the size
    // is 4.
    if (i_ != s_.size()) ok = false;
    return v;
  }
  bool ok = true;

 private:
  void blanks() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool eat(char c) {
    blanks();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool word(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  std::string string() {
    std::string out;
    if (!eat('"')) {
      ok = false;
      return out;
    }
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      // Taking the character after a backslash here keeps an escaped quote from ending the string.
      if (c == '\\' && i_ < s_.size()) {
        const char e = s_[i_++];
        c = e == 'n' ? '\n' : e == 't' ? '\t' : e;
        if (e == 'u') {
          c = static_cast<char>(std::strtol(std::string(s_.substr(i_, 4)).c_str(), nullptr, 16));
          i_ += 4;
        }
      }
      out += c;
    }
    if (i_ >= s_.size()) ok = false;
    ++i_;
    return out;
  }
  JsonValue value() {
    JsonValue v;
    blanks();
    if (i_ >= s_.size()) {
      ok = false;
      return v;
    }
    const char c = s_[i_];
    if (c == '{') {
      ++i_;
      v.kind = JsonValue::Kind::kObject;
      if (eat('}')) return v;
      do {
        blanks();
        std::string k = string();
        if (!eat(':')) ok = false;
        v.keys.push_back(std::move(k));
        v.values.push_back(value());
      } while (ok && eat(','));
      if (!eat('}')) ok = false;
    } else if (c == '[') {
      ++i_;
      v.kind = JsonValue::Kind::kArray;
      // The empty array returns here because the loop below demands an item, which is also why
      // "[1,]" fails.
      if (eat(']')) return v;
      do {
        v.items.push_back(value());
      } while (ok && eat(','));
      if (!eat(']')) ok = false;
    } else if (c == '"') {
      v.kind = JsonValue::Kind::kString;
      v.str = string();
    } else if (word("true")) {
      v.kind = JsonValue::Kind::kBool;
      v.b = true;
    } else if (word("false")) {
      v.kind = JsonValue::Kind::kBool;
    } else if (word("null")) {
    } else {
      // strtod needs a terminated string, which a view does not promise, so up to 40 characters
      // are copied. For "12.5,7" end stands 4 past the start, and the comma is left for the
      // caller.
      const std::string rest(s_.substr(i_, 40));
      char* end = nullptr;
      v.num = std::strtod(rest.c_str(), &end);
      if (end == rest.c_str()) {
        ok = false;
        return v;
      }
      v.kind = JsonValue::Kind::kNumber;
      i_ += static_cast<size_t>(end - rest.c_str());
    }
    return v;
  }

  std::string_view s_;
  size_t i_ = 0;
};

inline JsonValue parse_json(std::string_view text, bool* ok = nullptr) {
  JsonReader r(text);
  JsonValue v = r.parse();
  if (ok) *ok = r.ok;
  return v;
}

}  // namespace tf::test
