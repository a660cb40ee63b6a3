// The five screens, in screen order, each with its layout (placement data in one place per
// screen), creation code and frame rate.
#pragma once

namespace tf {
class Game;
void add_screens(Game& game);
}  // namespace tf
