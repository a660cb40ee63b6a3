// The autoplay bot: taps a lane button in the first frame in which one of that lane's notes will be
// inside the button's window after that frame's motion, as a perfect player would, and taps the
// tutorial note while it holds play. Each lane uses its own pointer (lane 1: pointer 0, ...); a tap
// is down in one frame and up in the next.
#pragma once

namespace tf {
class Game;
void install_autoplay(Game& game);
}  // namespace tf
