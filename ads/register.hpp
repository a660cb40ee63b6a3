// The advertising entity types.
#pragma once

namespace tf {
class Game;
void register_ads(Game& game);
}  // namespace tf
