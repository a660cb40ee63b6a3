// Minimal JSON writer for the report and the trace: values are appended in order, nothing is
// parsed or kept beyond the text.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace tf {

class Json {
 public:
  Json& begin_object() {
    sep();
    out_ += '{';
    first_ = true;
    return *this;
  }
  Json& end_object() {
    out_ += '}';
    first_ = false;
    return *this;
  }
  Json& begin_array() {
    sep();
    out_ += '[';
    first_ = true;
    return *this;
  }
  Json& end_array() {
    out_ += ']';
    first_ = false;
    return *this;
  }
  Json& key(std::string_view k) {
    sep();
    quote(k);
    out_ += ':';
    first_ = true;  // the value follows without a comma
    return *this;
  }
  Json& value(std::string_view s) {
    sep();
    quote(s);
    return *this;
  }
  Json& value(const char* s) { return value(std::string_view(s)); }
  Json& value(const std::string& s) { return value(std::string_view(s)); }
  Json& value(bool b) {
    sep();
    out_ += b ? "true" : "false";
    return *this;
  }
  Json& value(int v) { return value(static_cast<double>(v)); }
  Json& value(long v) { return value(static_cast<double>(v)); }
  Json& value(long long v) { return value(static_cast<double>(v)); }
  Json& value(unsigned long v) { return value(static_cast<double>(v)); }
  Json& value(unsigned long long v) { return value(static_cast<double>(v)); }
  Json& value(double v) {
    sep();
    if (!std::isfinite(v)) {
      out_ += "null";
    } else if (v == std::floor(v) && std::fabs(v) < 1e15) {
      out_ += std::to_string(static_cast<long long>(v));
    } else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.17g", v);
      out_ += buf;
    }
    return *this;
  }
  Json& null() {
    sep();
    out_ += "null";
    return *this;
  }
  template <typename T>
  Json& field(std::string_view k, const T& v) {
    key(k);
    return value(v);
  }

  const std::string& str() const { return out_; }
  void clear() {
    out_.clear();
    first_ = true;
  }

 private:
  void sep() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  void quote(std::string_view s) {
    out_ += '"';
    for (char c : s) {
      switch (c) {
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\t':
          out_ += "\\t";
          break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out_ += buf;
          } else {
            out_ += c;
          }
      }
    }
    out_ += '"';
  }
  std::string out_;
  bool first_ = true;
};

}  // namespace tf
