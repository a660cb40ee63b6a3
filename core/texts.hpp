// The texts the game draws, in the player's language: English or Spanish. English is the key: a
// text is written in the code as it reads in English, and the table (core/texts_table.cpp) gives
// its Spanish; a text with no row there is drawn in English. Numbers and names (songs, keys) are
// filled in afterwards, into the places marked "{}" in the text.
//
// Pictures that carry words have their Spanish too (assets/art/content.cmake): the Play button a
// twin named with "_es"; the title's line and the results' heading a strip in Spanish drawn over
// the English; the tutorial's prompt a twin without its words, which the game writes over it.
#pragma once

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tf {

enum class Language { kEnglish, kSpanish };

struct TextRow {
  std::string_view en, es;
};

class Texts {
 public:
  Texts();
  void set_language(Language language) { language_ = language; }
  Language language() const { return language_; }

  // The text in the player's language.
  std::string operator()(std::string_view english) const;
  // A 2D image by its name, or its Spanish twin.
  std::string image(std::string_view name) const;
  // Whether the table has the text.
  bool has(std::string_view english) const;
  // The texts asked for that the table does not have (tests: every text drawn has its Spanish).
  const std::set<std::string>& missing() const { return missing_; }

 private:
  Language language_ = Language::kEnglish;
  std::unordered_map<std::string_view, std::string_view> spanish_;
  mutable std::set<std::string> missing_;
};

// "es", "es-ES", "es_AR.UTF-8": Spanish; anything else, or nothing, English.
Language language_from(std::string_view code);

// The text with each "{}" replaced by the next value, in order.
std::string fill(std::string_view text, std::initializer_list<std::string> values);

// The table itself: every text the game draws, with its Spanish.
extern const TextRow kTextTable[];
extern const size_t kTextTableSize;
// The images that have a Spanish twin.
extern const std::string_view kSpanishImages[];
extern const size_t kSpanishImagesSize;

}  // namespace tf
