// Marcador: the results screen's text, the song's title and the hit count against the number of
// notes the play laid out ("123 / 174"; the declared count when no play has run), both taken
// once, when it is created.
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
