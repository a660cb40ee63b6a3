#include "screens/register.hpp"

#include "screens/menus.hpp"
#include "screens/screens.hpp"

namespace tf {

void register_screens(Game& game) {
  register_screen_types(game);
  add_screens(game);
}

}  // namespace tf
