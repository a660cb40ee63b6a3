// Marcador: the results screen's text, the song's title and the hit count against the song's
// declared note count ("123 / 174"), both taken once, when it is created.
#pragma once

#include <string>

#include "core/game.hpp"

namespace tf {

class Marcador : public GameEntity {
 public:
  std::string title;
  std::string score;

  void create() override;
  void draw() override;
  void report_fields(Json& out) const override;

  // "123 / 174"
  static std::string score_text(double hits, double notes);
};

}  // namespace tf
