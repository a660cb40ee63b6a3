#include "core/texts.hpp"

namespace tf {

Texts::Texts() {
  for (size_t i = 0; i < kTextTableSize; ++i) spanish_.emplace(kTextTable[i].en, kTextTable[i].es);
}

std::string Texts::operator()(std::string_view english) const {
  const auto it = spanish_.find(english);
  if (it == spanish_.end()) {
    missing_.emplace(english);
    return std::string(english);
  }
  return std::string(language_ == Language::kSpanish ? it->second : english);
}

std::string Texts::image(std::string_view name) const {
  if (language_ == Language::kSpanish) {
    for (size_t i = 0; i < kSpanishImagesSize; ++i) {
      if (kSpanishImages[i] == name) return std::string(name) + "_es";
    }
  }
  return std::string(name);
}

bool Texts::has(std::string_view english) const {
  return spanish_.count(english) > 0;
}

Language language_from(std::string_view code) {
  if (code.size() >= 2 && (code[0] == 'e' || code[0] == 'E') &&
      (code[1] == 's' || code[1] == 'S') &&
      (code.size() == 2 || code[2] == '-' || code[2] == '_' || code[2] == '.'))
    return Language::kSpanish;
  return Language::kEnglish;
}

std::string fill(std::string_view text, std::initializer_list<std::string> values) {
  std::string out;
  auto next = values.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '}' && next != values.end()) {
      out += *next++;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace tf
