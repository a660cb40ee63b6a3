// The frame-driven scene runtime: screens that hold entities, and the order in which an entity's
// handlers run.
//
// One frame, in this order (each stage runs over every live entity in creation order):
//   1. begin step
//   2. frame-counted timers: every armed timer counts down by one and fires when it reaches 0
//   3. input: pointer presses over an entity's shape (pointers 0..3), then releases, then keys
//   4. step
//   5. overlaps: for each entity, for each type it reacts to (in its listed order), once for every
//      live entity of that type whose shape overlaps its own (in creation order). Overlap handlers
//      may remove and create entities but do not move any: the pairs are found from the shapes as
//      they stand when the stage begins, sorted along y, and each is tested again just before its
//      handler runs. (Debug builds check that nothing moved.)
//   6. end step: what must come after the frame's motion and judgement (the player's pause)
//   7. draw: visible entities by drawing depth (larger first), then creation order
// A screen change (or the end of the game) is a request: it takes effect once the requesting
// handler has run to its end, and no later handler of that frame runs. Then every entity's screen
// end handler runs, the old entities go, and the new screen is entered:
//   every layout entity is created (its creation handler runs at once), then the screen's creation
//   code runs, then every entity's screen-start handler.
// A change to a screen whose entry gate is not ready is held instead: the old screen stays
// as it is, untouched, and no frame runs until finish_held_change() finds the screen ready and
// makes the change exactly as it would have been made, or call_off_held_change() drops it.
// An entity created inside a handler runs its creation handler at once and joins the next stage;
// an entity removed inside a handler is never called again, never overlaps again, and is freed only
// once the frame is over.
//
// An entity of the game reaches the game's services through GameEntity (core/game.hpp): game()
// gives the Game, with this runtime, GameGlobals (also G()), the renderer (also R()), and the
// platform's mixer, settings store and ad service behind the trace; nothing reaches a platform
// but through those seams. A run is deterministic: the same seed (random() is this runtime's
// seeded source), input and sequence of frame durations give the same frames, trace and report,
// since nothing here reads a clock of its own (time comes in as each frame's duration).
//
// The frame clock: the first frame begins at 0 and every later one the previous frame's duration
// (as handed to frame()) after the one before. Input is taken at the frame's start, but every
// press and release keeps the moment it happened on this clock (the platform's age_us, see
// platform/platform.hpp): a pointer's down_us and up_us, and input_us() inside the handler that
// takes a press.
//
// Cost by what is near: a type that drifts (TypeInfo::drift: the notes) lets each of its entities
// that is far up the neck from everything it can touch, and not shown, sleep. A sleeper leaves
// the stages (its step handler is not called: the runtime moves it by the type's drift, to the
// same bits the handler would give, see runtime.cpp) and the lists they walk, so a frame costs by
// the entities near the screen, however long the chart. It wakes, with its exact place, before it
// could come near anything, when its type is shown, and whenever it is looked at through the
// runtime (for_each, first, live_entities, overlaps_type, remove): keep no pointer to an entity of
// a drifting type from one frame to the next. set_sleep(false) keeps every entity awake.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/random.hpp"
#include "core/type_ids.hpp"
#include "platform/platform.hpp"

namespace tf {

class Json;
class Runtime;
class Entity;

struct Rect {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // relative to the entity's position
};

// Which per-frame handlers a type overrides; stages skip the others.
enum HandlerBits : unsigned {
  kHandlesBeginStep = 1u << 0,
  kHandlesTimer = 1u << 1,
  kHandlesPointer = 1u << 2,
  kHandlesKey = 1u << 3,
  kHandlesStep = 1u << 4,
  kHandlesDraw = 1u << 5,
  kHandlesEndStep = 1u << 6,
  kHandlesAll = ~0u,
};

struct TypeInfo {
  int id = 0;
  unsigned handlers = kHandlesAll;
  std::string name;
  bool has_shape = false;
  Rect shape;
  int depth = 0;                   // default drawing depth
  bool visible = true;             // default visibility of new entities
  std::vector<int> overlap_types;  // types whose overlaps this type reacts to
  std::function<std::unique_ptr<Entity>()> make;
  // For a type whose step handler adds one distance to the y of each of its entities, and does
  // nothing else far up the neck: that distance in the current frame (read once the begin steps,
  // timers and input are done; no step handler may change it). Its entities may sleep while far
  // (see above), and are drawn moving at that pace between frames. Such a type takes no begin
  // step, timer, pointer, key or end step.
  std::function<double()> drift;
  // Where its step may do more than drift: from this y on (down the neck) no entity of it sleeps.
  // None given: nowhere.
  std::function<double()> busy_from;
  // How far its drawing moves for a unit its y moves (1 when none given).
  std::function<double()> drawn_scale;
};

struct PointerState {
  bool held = false;
  bool went_down = false;  // this frame
  bool went_up = false;    // this frame
  double x = 0, y = 0;     // screen units
  // On the frame clock: when the pointer last went down and up (at most the frame's start).
  double down_us = 0, up_us = 0;
  bool operator==(const PointerState&) const = default;
};

class Entity {
 public:
  virtual ~Entity() = default;

  virtual void create() {}
  virtual void begin_step() {}
  virtual void timer(int /*index*/) {}
  virtual void pointer_pressed() {}
  virtual void pointer_released() {}
  virtual void key_pressed(int /*key*/) {}
  virtual void step() {}
  virtual void overlap(Entity& /*other*/) {}
  virtual void end_step() {}
  virtual void draw() {}
  virtual void screen_start() {}
  virtual void screen_end() {}
  // The entity's own fields, for the run report.
  virtual void report_fields(Json& /*out*/) const {}

  int type() const { return info_->id; }
  const TypeInfo& info() const { return *info_; }
  bool alive() const { return alive_; }
  uint64_t serial() const { return serial_; }
  bool asleep() const { return sleep_binade_ >= 0; }
  Runtime& rt() const { return *rt_; }

  // Frame-counted timers: fire after the given number of frames; -1 disarms.
  void set_timer(int index, int frames) { timers_[index] = frames; }
  int timer_left(int index) const { return timers_[index]; }

  double x = 0, y = 0;
  int depth = 0;
  bool visible = true;

 private:
  friend class Runtime;
  const TypeInfo* info_ = nullptr;
  Runtime* rt_ = nullptr;
  uint64_t serial_ = 0;
  bool alive_ = true;
  std::array<int, 4> timers_{-1, -1, -1, -1};
  // Where the runtime keeps it: every entity in creation order, and those of its type.
  Entity* next_ = nullptr;
  Entity* prev_ = nullptr;
  Entity* next_of_type_ = nullptr;
  Entity* prev_of_type_ = nullptr;
  // Asleep: the binade of its type's sleepers it lies in (else -1), and its key there.
  int sleep_binade_ = -1;
  int64_t sleep_key_ = 0;
};

struct Placement {
  int type = 0;
  double x = 0, y = 0;
  int depth = 0;
  bool has_depth = false;  // otherwise the type's default
};

struct ScreenDef {
  std::string name;
  double fps = 30;
  std::vector<Placement> layout;
  std::function<void()> creation_code;
};

// What a screen may have to wait for before it is entered.
struct EntryGate {
  std::function<bool()> ready;  // whether the screen can be entered now
  // Undoes what the route into the screen did before the change, when a held change is called off.
  std::function<void()> called_off;
};

// What the runtime tells its observer (the trace).
class RuntimeObserver {
 public:
  virtual ~RuntimeObserver() = default;
  virtual void on_screen_change(const std::string& /*from*/, const std::string& /*to*/) {}
  virtual void on_create(const Entity& /*e*/) {}
  virtual void on_remove(const Entity& /*e*/) {}
};

class Runtime {
 public:
  explicit Runtime(Renderer& renderer);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Setup
  void register_type(TypeInfo info);
  const TypeInfo* find_type(std::string_view name) const;
  const TypeInfo* type_info(int id) const;
  void add_screen(ScreenDef screen);  // screen order = order of adding
  void set_entry_gate(std::string_view screen, EntryGate gate);
  // Entities that stand on a screen only as things are at its entry, placed after its layout.
  void set_more_layout(std::string_view screen, std::function<std::vector<Placement>()> more);
  void set_observer(RuntimeObserver* obs) { observer_ = obs; }
  void seed(uint64_t s) { random_.reseed(s); }

  // Starts the game on the first screen (or the named one).
  void start(std::string_view screen = {});
  // Runs one frame; prev_frame_us is the previous frame's duration.
  void frame(int64_t prev_frame_us, const InputFrame& input);
  // Takes a run up again where another one stood (a replay's re-simulation): the last frame run
  // was frame_no, begun at clock_us on the frame clock; the next frame() follows it.
  void resume_at(uint64_t frame_no, int64_t clock_us) {
    frame_no_ = frame_no;
    clock_us_ = clock_us;
  }
  bool ended() const { return ended_; }
  // Off: the overlap stage tests every pair the long way (to compare against; on by default).
  void set_overlap_broad_phase(bool on) { broad_phase_ = on; }
  uint64_t frame_number() const { return frame_no_; }
  bool drew_last_frame() const { return drew_; }

  // Screens
  const ScreenDef& screen() const { return screens_[current_]; }
  const std::vector<ScreenDef>& screens() const { return screens_; }
  double fps() const { return fps_; }
  void set_fps(double fps) { fps_ = fps; }
  void goto_screen(std::string_view name);
  void goto_next();
  void goto_previous();
  void end_game();
  bool change_pending() const { return pending_ != kNone; }
  // A requested change waits for its screen to be ready; the frame loop runs no frame meanwhile.
  bool change_held() const { return held_; }
  // Makes the held change if its screen is ready now; true when no change is held any more.
  bool finish_held_change();
  // Drops the held change (its screen's called_off runs); the old screen goes on.
  void call_off_held_change();

  // Entities
  Entity* create(int type, double x, double y);
  void remove(Entity* e);
  // Every live entity of the type, in creation order (those created meanwhile wait).
  template <typename F>
  void for_each(int type, F&& f) {
    wake_all(type);
    const uint64_t last = next_serial_ - 1;
    for (Entity* e = types_state_[type].head; e && e->serial_ <= last; e = e->next_of_type_) {
      if (e->alive()) f(*e);
    }
  }
  // Every live entity of the type whose y lies from y_lo to y_hi (and perhaps a few more), in
  // creation order: what for_each gives, without waking the sleepers elsewhere.
  template <typename F>
  void for_each_near(int type, double y_lo, double y_hi, F&& f) {
    if (!sleep_[type]) return for_each(type, f);
    wake_between(type, y_lo, y_hi);
    std::vector<Entity*>& list = awake_[type];
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
      Entity* e = list[i];
      if (e->alive() && !(e->y < y_lo) && !(e->y > y_hi)) f(*e);
    }
  }
  size_t count(int type) const { return types_state_[type].live; }
  // Entities of the type created since the game started.
  uint64_t created(int type) const { return created_[type]; }
  Entity* first(int type);
  std::vector<Entity*> live_entities();
  // Every live entity in creation order with the y it stands at now, waking none (to compare
  // runs without changing what sleeps).
  template <typename F>
  void peek(F&& f) const {
    for (const Entity* e = first_entity_; e; e = e->next_) {
      if (e->alive()) f(*e, y_of(*e));
    }
  }

  // Shapes and tests
  bool has_shape(const Entity& e) const { return e.info().has_shape; }
  Rect world_shape(const Entity& e, double dx = 0, double dy = 0) const;
  // True when e's shape moved by (dx, dy) overlaps the shape of any live entity of the type.
  bool overlaps_type(const Entity& e, double dx, double dy, int type) const;
  bool point_in(const Entity& e, double px, double py) const;
  void set_type_visible(int type, bool visible);
  // A new collision shape for every entity of the type, present and future.
  void set_type_shape(int type, Rect shape);
  // Off: no entity sleeps (to compare against; on by default). Wakes every sleeper.
  void set_sleep(bool on);
  // Entities asleep now, of one type.
  size_t sleeping(int type) const { return sleep_[type] ? sleep_[type]->count : 0; }

  // Clock, randomness, input
  int64_t prev_frame_us() const { return prev_us_; }
  // When the current frame began, on the frame clock.
  double clock_us() const { return static_cast<double>(clock_us_); }
  // When the press or release being handled happened, on the frame clock: inside pointer_pressed
  // the pointer's down_us, inside pointer_released its up_us, inside key_pressed the key's time;
  // anywhere else the frame's start.
  double input_us() const { return input_us_; }
  double random(double lo, double hi) { return random_.uniform(lo, hi); }
  Random& random_source() { return random_; }
  const PointerState& pointer(int i) const { return pointers_[i]; }
  const std::array<PointerState, kMaxPointers>& pointers() const { return pointers_; }
  // The pointers as another run had them (a replay's re-simulation).
  void set_pointers(const std::array<PointerState, kMaxPointers>& p) { pointers_ = p; }

  Renderer& renderer() { return renderer_; }

  // Called before the input stage of each frame, to add scripted or automatic input.
  std::function<void(InputFrame&)> input_hook;
  // Called when the frame's handlers are done and its drawing begins (the game's sound takes
  // effect there, not after the drawing).
  std::function<void()> before_draw;
  // Called as a screen is entered, before any of its entities exists.
  std::function<void(const ScreenDef&)> entering;

 private:
  static constexpr int kNone = -1;
  static constexpr int kEnd = -2;
  bool stop_stage() const { return pending_ != kNone; }
  void enter(int screen);
  void leave();
  void apply_pending();
  void collect_garbage();
  void mark_removed(Entity& e);
  void apply_input(const InputFrame& input);
  const std::vector<Entity*>& snapshot();
  bool step_stage();
  bool overlap_stage();
  // The overlap stage the long way, from the entity from on to the last one created before the
  // stage (serial entity_limit): its type list from from_type, that type's entities from
  // from_other (the list's head when null) up to serial other_limit.
  bool overlaps_brute(Entity* from, uint64_t entity_limit, size_t from_type = 0,
                      Entity* from_other = nullptr, uint64_t other_limit = UINT64_MAX);
  void refresh_by_y();
  // Calls f(o) for every entity of the type whose place in by_y_ allows its shape to overlap r
  // along y (a few more, never fewer).
  template <typename F>
  void near_along_y(int type, const Rect& r, F&& f) const;

  // ---- Sleep ----
  // A sleeper's y is a whole number m of its binade's units: |y| in [2^e, 2^(e+1)), a unit
  // 2^(e-52). All sleepers of a binade move by the same whole number of units a frame.
  struct Sleeper {
    int64_t key;  // m less the binade's units moved so far (mod 2^64)
    Entity* e;
  };
  struct Binade {
    uint64_t moved = 0;        // units moved by every sleeper of the binade
    int64_t this_frame = 0;    // units it moves in the step stage under way
    std::deque<Sleeper> list;  // nearest (largest m) first
  };
  // A sleeper whose step of the stage under way may leave its binade (or rounds by its own last
  // bit) takes it by plain arithmetic at the stage's start: it stands at pre until its turn, at
  // post after, and goes back into a binade (or wakes) once the stage is over.
  struct Limbo {
    Entity* e;
    double pre, post;
  };
  static constexpr int kInLimbo = 1 << 20;  // its sleep_binade_; its key, the place in limbo
  struct Sleep {
    std::map<int, Binade> binades;  // by exponent
    std::vector<Limbo> limbo;
    size_t count = 0;          // in binades and limbo
    int floor = 0;             // entities sleep only at y <= -2^floor; 0 while none may
    double drift = 0;          // of the step stage under way
    double velocity = 0;       // in units a second, as drawn
    std::vector<int> touches;  // the types whose shapes its entities' shapes meet
  };
  // The y a sleeper stands at now (in the step stage, by whether its turn has come).
  double sleeper_y(const Entity& e) const;
  double y_of(const Entity& e) const { return e.asleep() ? sleeper_y(e) : e.y; }
  // Takes the entity out of its binade and gives it its y; then awaken() puts it back in the lists.
  void unsleep(Entity& e);
  void awaken(std::vector<Entity*>& woken);
  void wake_all(int type);
  void wake_all();
  void wake_between(int type, double y_lo, double y_hi);
  // Calls f(e) for every sleeper of the type standing from lo to hi now.
  template <typename F>
  void sleepers_between(int type, double lo, double hi, F&& f) const;
  void wake_nearer(int type, int floor);  // every sleeper of the type above -2^floor
  int sleep_floor(int type) const;
  void prepare_drift();
  void end_drift();  // the step stage is over: limbo back into binades
  void fall_asleep();
  void put_to_sleep(Entity& e, Sleep& s);

  struct TypeState {
    Entity* head = nullptr;
    Entity* tail = nullptr;
    size_t live = 0;
  };

  Renderer& renderer_;
  RuntimeObserver* observer_ = nullptr;
  std::vector<std::unique_ptr<TypeInfo>> types_;
  std::vector<const TypeInfo*> type_by_id_;
  std::vector<int> type_visible_;  // -1: the type's default; else 0/1 set by set_type_visible
  std::vector<uint64_t> created_;
  std::vector<ScreenDef> screens_;
  std::vector<EntryGate> gates_;                                      // by screen
  std::vector<std::function<std::vector<Placement>()>> more_layout_;  // by screen
  int current_ = 0;
  int pending_ = kNone;
  bool held_ = false;
  bool ended_ = false;
  bool drew_ = false;
  double fps_ = 30;
  uint64_t frame_no_ = 0;
  uint64_t next_serial_ = 1;
  int64_t prev_us_ = 0;
  int64_t clock_us_ = 0;
  double input_us_ = 0;
  // Every entity in creation order (owned), and per type.
  Entity* first_entity_ = nullptr;
  Entity* last_entity_ = nullptr;
  std::vector<TypeState> types_state_;
  std::vector<Entity*> removed_;  // since the last collection, still in the lists
  // The lists the stages walk hold the entities awake alone.
  std::vector<Entity*> draw_order_;
  std::vector<Entity*> draw_now_;
  std::vector<Entity*> stage_;
  // Per handler bit: the entities whose types have that handler (none for drawing, which goes by
  // depth).
  std::array<std::vector<Entity*>, 7> with_handler_;

  // The overlap stage's broad phase: per type, its shaped entities sorted by y as they stood at
  // the last overlap stage (every entity of a type has the same shape, so that order is the order
  // of their shapes along y).
  struct YItem {
    double y;
    Entity* e;
  };
  struct Pair {
    uint64_t e_serial;
    uint32_t type_index;  // in e's overlap types
    uint64_t o_serial;
    Entity* e;
    Entity* o;
  };
  std::vector<std::vector<YItem>> by_y_;
  std::vector<int> reactor_types_;  // shaped types that react to overlaps, in order of registration
  std::vector<int> shaped_types_;
  bool by_y_valid_ = false;  // by_y_ shows where every shaped entity stands right now
  bool broad_phase_ = true;
  std::vector<Pair> pairs_;
  bool draw_order_dirty_ = false;
  std::vector<bool> type_removed_;  // since the last collection
  std::vector<int> removed_types_;

  // Sleep: per drifting type, its sleepers and, in creation order, its entities awake.
  bool sleep_on_ = true;
  std::vector<int> drift_types_;
  std::vector<std::unique_ptr<Sleep>> sleep_;
  std::vector<std::vector<Entity*>> awake_;
  // The step stage: under way, and the serial whose turn it is; sleepers woken in it whose turn
  // is still to come, and those whose turn has passed.
  bool stepping_ = false;
  uint64_t step_serial_ = 0;
  std::vector<Entity*> late_steppers_;
  std::vector<Entity*> woken_;  // to join the lists once the stage is over

  bool started_ = false;
  std::array<PointerState, kMaxPointers> pointers_{};
  std::vector<KeyPress> keys_;
  Random random_;
};

}  // namespace tf
