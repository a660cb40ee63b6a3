// The game: the runtime, GameGlobals, and the platform's services as the game sees them (traced).
// Entities of the game derive from GameEntity and reach everything through it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "core/controls.hpp"
#include "core/globals.hpp"
#include "core/play_timing.hpp"
#include "core/play_view.hpp"
#include "core/player_settings.hpp"
#include "core/runtime.hpp"
#include "core/texts.hpp"
#include "core/trace.hpp"
#include "core/traced_services.hpp"
#include "core/volumes.hpp"
#include "platform/platform.hpp"
#include "songs/label_cache.hpp"
#include "songs/library.hpp"
#include "songs/song_list.hpp"

namespace tf {

class Camara;
class StandIn;
class Replays;

struct GameOptions {
  std::filesystem::path assets_dir;
  uint64_t seed = 1;
  std::optional<int> start_song;  // run this catalogue row's song start at the first frame
  bool autoplay = false;
  std::string first_screen;  // empty: the first screen of the order (tests use others)
  bool calibrate = false;    // open the calibration screen at the first frame
  bool keep_replays = true;  // every play is recorded and kept in the save folder (replay/)
};

class Game {
 public:
  Game(Platform& platform, GameOptions options, std::FILE* trace_out = nullptr);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  void start();
  void frame(int64_t prev_frame_us, const InputFrame& input);

  GameGlobals G;
  // The player's offsets, and the play screen's use of them with its figures for the results.
  TimingSettings timing;
  // The player's volumes, note speed, lefty flip, vibration and language (settings.ini), as the
  // settings screen last changed them.
  PlayerSettings settings;
  PlayRecord play;
  // The lefty flip and note speed of the play on screen (set when the play screen is built).
  PlayView view;
  // The imported songs, read before the game starts (and again when the browser adds some).
  SongLibrary songs;
  // What their pages show and what the player chose there (kept across plays), and their labels
  // at thumbnail size.
  SongList song_list;
  LabelCache labels;
  // The play screen's one camera while it exists: every mover reads its frame factor. Declared
  // before the runtime, which owns the camera, so it outlives it.
  Camara* camera = nullptr;
  // Sees the frame's input after the controls have turned buttons into codes: the play's pause,
  // which holds presses back while the play stands still. Declared before the runtime for the same
  // reason as the camera.
  std::function<void(InputFrame&)> input_filter;
  // The results bar is still growing: the interstitial's wait starts once it is not. Set by the
  // bar (screens/indicador) when it is created and as it grows.
  bool results_bar_growing = false;
  Runtime rt;
  Trace trace;

  Platform& platform;
  Renderer& renderer;
  Audio& audio;
  IniStore& ini;
  AdService& ads;
  const GameOptions options;

  // Keys and pad buttons: what they play, and the menus' focus state.
  Controls controls;

  // The texts in the player's language.
  Texts texts;
  // Sets the language from settings: its own, or the system's when it names none.
  void apply_language();
  // Where the calibration screen's Done leads back to (it is reached from the title screen and
  // from the settings screen).
  std::string calibration_return = "room0";

  // The volumes between the game's sound calls and the platform's mixer.
  VolumeAudio& volumes() { return volumes_; }
  // Sets the three volumes from settings (0-100 %).
  void apply_volumes();

  // Hooks a subsystem may install (the autoplay bot).
  std::function<void(InputFrame&)> extra_input;
  // The replays' view of the game (replay/): the frame's input once the controls and the ads have
  // had it, before the play's pause sees it; and the end of every play, called by the play
  // controller's screen end once the result and the best are stored.
  std::function<void(InputFrame&)> input_tap;
  std::function<void()> play_ended;
  // What the frame loop runs instead of this game for a while (a replay being watched); this
  // game stands still meanwhile and goes on when it is over.
  std::unique_ptr<StandIn> stand_in;
  // Drawn over the game's picture, in screen units, once its entities have drawn (a watched
  // replay's taps).
  std::function<void(Renderer&)> draw_over;
  // The replays of this game's plays (replay/replays.hpp), when it keeps them.
  std::shared_ptr<Replays> replays;
  // Runs once, just before the first frame (the command line's song start).
  std::function<void()> before_first_frame;
  // Pointer events that came while a screen change was held, for the first frame after it.
  std::vector<PointerEvent> held_pointers;

 private:
  struct Observer;
  std::unique_ptr<Observer> observer_;
  VolumeAudio volumes_;
  TracedAudio traced_audio_;
  TracedIni traced_ini_;
  TracedAds traced_ads_;
};

// Input is taken to a sixteenth of a screen unit and a whole microsecond: finer than any finger,
// mouse or event clock the platforms have, and what a replay keeps in a byte or two (replay/).
inline constexpr double kInputGrid = 16;  // places a unit
void take_to_grid(InputFrame& in);

class GameEntity : public Entity {
 public:
  Game& game() const { return *game_; }
  GameGlobals& G() const { return game_->G; }
  Renderer& R() const { return game_->renderer; }
  void bind_game(Game* g) { game_ = g; }

 private:
  Game* game_ = nullptr;
};

// Registers entity class T under a type id and name; info supplies shape, depth, visibility and
// the overlap types. prepare, when given, is run on every new entity of the type, bound to the
// game, before its creation handler (to hand it what its subsystem read once).
// Type descriptions for registration: a drawing depth alone, or a collision shape with the types
// whose overlaps the type reacts to.
inline TypeInfo type_at_depth(int depth) {
  TypeInfo t;
  t.depth = depth;
  return t;
}
inline TypeInfo shaped_type(Rect shape, int depth, std::vector<int> overlaps = {},
                            bool visible = true) {
  TypeInfo t;
  t.has_shape = true;
  t.shape = shape;
  t.depth = depth;
  t.visible = visible;
  t.overlap_types = std::move(overlaps);
  return t;
}

// Which handlers T (or a class between it and Entity) declares itself.
template <typename T>
unsigned handlers_of() {
  unsigned bits = 0;
  if (!std::is_same_v<decltype(&T::begin_step), void (Entity::*)()>) bits |= kHandlesBeginStep;
  if (!std::is_same_v<decltype(&T::timer), void (Entity::*)(int)>) bits |= kHandlesTimer;
  if (!std::is_same_v<decltype(&T::pointer_pressed), void (Entity::*)()> ||
      !std::is_same_v<decltype(&T::pointer_released), void (Entity::*)()>) {
    bits |= kHandlesPointer;
  }
  if (!std::is_same_v<decltype(&T::key_pressed), void (Entity::*)(int)>) bits |= kHandlesKey;
  if (!std::is_same_v<decltype(&T::step), void (Entity::*)()>) bits |= kHandlesStep;
  if (!std::is_same_v<decltype(&T::draw), void (Entity::*)()>) bits |= kHandlesDraw;
  if (!std::is_same_v<decltype(&T::end_step), void (Entity::*)()>) bits |= kHandlesEndStep;
  return bits;
}

template <typename T>
void register_entity(Game& game, int id, std::string name, TypeInfo info = {},
                     std::function<void(T&)> prepare = {}) {
  info.id = id;
  info.handlers = handlers_of<T>();
  info.name = std::move(name);
  Game* g = &game;
  info.make = [g, prepare = std::move(prepare)]() -> std::unique_ptr<Entity> {
    auto e = std::make_unique<T>();
    e->bind_game(g);
    if (prepare) prepare(*e);
    return e;
  };
  game.rt.register_type(std::move(info));
}

}  // namespace tf
