#include "core/runtime.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tf {

Runtime::Runtime(Renderer& renderer)
    : renderer_(renderer),
      type_by_id_(kTypeIdLimit, nullptr),
      type_visible_(kTypeIdLimit, -1),
      created_(kTypeIdLimit, 0),
      types_state_(kTypeIdLimit),
      by_y_(kTypeIdLimit),
      type_removed_(kTypeIdLimit, false),
      sleep_(kTypeIdLimit),
      awake_(kTypeIdLimit) {}

Runtime::~Runtime() {
  for (Entity* e = first_entity_; e;) {
    Entity* next = e->next_;
    delete e;
    e = next;
  }
}

namespace {
constexpr unsigned kStepBit = std::countr_zero(static_cast<unsigned>(kHandlesStep));
// Sleepers lie at least this far up the neck from anything they could touch.
constexpr double kSleepMargin = 64;
// Nothing sleeps nearer than -2^kMinSleepFloor.
constexpr int kMinSleepFloor = 10;
constexpr int kNoSleep = 0;
constexpr int64_t kBinadeTop = -(int64_t{1} << 52);  // the largest m of a binade

bool by_serial(const Entity* a, const Entity* b) {
  return a->serial() < b->serial();
}

// Adds the entities (in any order) to a list in creation order.
void merge_in(std::vector<Entity*>& list, std::vector<Entity*> add) {
  if (add.empty()) return;
  std::sort(add.begin(), add.end(), by_serial);
  const size_t old = list.size();
  list.insert(list.end(), add.begin(), add.end());
  std::inplace_merge(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(old), list.end(),
                     by_serial);
}
}  // namespace

void Runtime::register_type(TypeInfo info) {
  if (info.id <= 0 || info.id >= kTypeIdLimit || type_by_id_[info.id]) {
    throw std::logic_error("bad or duplicate entity type id for " + info.name);
  }
  for (int t : info.overlap_types) {
    if (t <= 0 || t >= kTypeIdLimit) throw std::logic_error("bad overlap type id in " + info.name);
  }
  if (info.drift) {
    constexpr unsigned kOthers =
        kHandlesBeginStep | kHandlesTimer | kHandlesPointer | kHandlesKey | kHandlesEndStep;
    if ((info.handlers & kOthers) || !(info.handlers & kHandlesStep))
      throw std::logic_error("a drifting type takes a step and no other per-frame handler: " +
                             info.name);
    drift_types_.push_back(info.id);
    sleep_[info.id] = std::make_unique<Sleep>();
  }
  if (info.has_shape && !info.overlap_types.empty()) reactor_types_.push_back(info.id);
  if (info.has_shape) shaped_types_.push_back(info.id);
  types_.push_back(std::make_unique<TypeInfo>(std::move(info)));
  type_by_id_[types_.back()->id] = types_.back().get();
  // What each drifting type's shapes can meet: the types it reacts to and those reacting to it.
  for (const int d : drift_types_) {
    std::vector<int>& touches = sleep_[d]->touches;
    touches = type_by_id_[d]->overlap_types;
    for (const auto& t : types_) {
      const auto& o = t->overlap_types;
      if (std::find(o.begin(), o.end(), d) != o.end()) touches.push_back(t->id);
    }
  }
}

const TypeInfo* Runtime::find_type(std::string_view name) const {
  for (const auto& t : types_) {
    if (t->name == name) return t.get();
  }
  return nullptr;
}

const TypeInfo* Runtime::type_info(int id) const {
  return id > 0 && id < kTypeIdLimit ? type_by_id_[id] : nullptr;
}

void Runtime::add_screen(ScreenDef screen) {
  screens_.push_back(std::move(screen));
  gates_.emplace_back();
  more_layout_.emplace_back();
}

void Runtime::set_entry_gate(std::string_view name, EntryGate gate) {
  for (size_t i = 0; i < screens_.size(); ++i) {
    if (screens_[i].name == name) {
      gates_[i] = std::move(gate);
      return;
    }
  }
  throw std::logic_error("no screen named " + std::string(name));
}

void Runtime::set_more_layout(std::string_view screen,
                              std::function<std::vector<Placement>()> more) {
  for (size_t i = 0; i < screens_.size(); ++i) {
    if (screens_[i].name == screen) more_layout_[i] = std::move(more);
  }
}

void Runtime::start(std::string_view name) {
  int index = 0;
  if (!name.empty()) {
    for (size_t i = 0; i < screens_.size(); ++i) {
      if (screens_[i].name == name) index = static_cast<int>(i);
    }
  }
  enter(index);
  apply_pending();
  collect_garbage();
}

void Runtime::goto_screen(std::string_view name) {
  for (size_t i = 0; i < screens_.size(); ++i) {
    if (screens_[i].name == name) {
      if (pending_ == kNone) pending_ = static_cast<int>(i);
      return;
    }
  }
  throw std::logic_error("no screen named " + std::string(name));
}

void Runtime::goto_next() {
  if (pending_ == kNone && current_ + 1 < static_cast<int>(screens_.size()))
    pending_ = current_ + 1;
}

void Runtime::goto_previous() {
  if (pending_ == kNone && current_ > 0) pending_ = current_ - 1;
}

void Runtime::end_game() {
  if (pending_ == kNone) pending_ = kEnd;
}

Entity* Runtime::create(int type, double x, double y) {
  const TypeInfo* info = type_info(type);
  if (!info)
    throw std::logic_error("create of an unregistered entity type " + std::to_string(type));
  Entity* raw = info->make().release();
  raw->info_ = info;
  raw->rt_ = this;
  raw->serial_ = next_serial_++;
  raw->x = x;
  raw->y = y;
  raw->depth = info->depth;
  raw->visible = type_visible_[type] >= 0 ? type_visible_[type] != 0 : info->visible;
  raw->prev_ = last_entity_;
  (last_entity_ ? last_entity_->next_ : first_entity_) = raw;
  last_entity_ = raw;
  TypeState& ts = types_state_[type];
  raw->prev_of_type_ = ts.tail;
  (ts.tail ? ts.tail->next_of_type_ : ts.head) = raw;
  ts.tail = raw;
  ++ts.live;
  ++created_[type];
  draw_order_.push_back(raw);
  draw_order_dirty_ = true;
  for (size_t k = 0; k < with_handler_.size(); ++k) {
    if ((info->handlers & (1u << k)) && (1u << k) != kHandlesDraw) with_handler_[k].push_back(raw);
  }
  if (info->has_shape) {
    by_y_[type].push_back({0, raw});
    by_y_valid_ = false;
  }
  if (sleep_[type]) awake_[type].push_back(raw);
  if (observer_) observer_->on_create(*raw);
  raw->create();
  // A shape of a kind the sleepers touch, come up the neck among them (in the overlap stage the
  // rest of the stage meets it), wakes those it could reach.
  if (info->has_shape) {
    for (const int d : drift_types_) {
      const Sleep& s = *sleep_[d];
      if (s.count && std::find(s.touches.begin(), s.touches.end(), type) != s.touches.end()) {
        const int floor = sleep_floor(d);
        if (floor == kNoSleep || floor > s.floor) wake_nearer(d, floor);
      }
    }
  }
  return raw;
}

void Runtime::mark_removed(Entity& e) {
  if (e.asleep()) unsleep(e);
  e.alive_ = false;
  --types_state_[e.info_->id].live;
  removed_.push_back(&e);
  const int type = e.info_->id;
  if (!type_removed_[type]) {
    type_removed_[type] = true;
    removed_types_.push_back(type);
  }
}

void Runtime::remove(Entity* e) {
  if (!e || !e->alive_) return;
  mark_removed(*e);
  if (observer_) observer_->on_remove(*e);
}

Entity* Runtime::first(int type) {
  for (Entity* e = types_state_[type].head; e; e = e->next_of_type_) {
    if (!e->alive()) continue;
    if (e->asleep()) {
      unsleep(*e);
      std::vector<Entity*> one{e};
      awaken(one);
    }
    return e;
  }
  return nullptr;
}

std::vector<Entity*> Runtime::live_entities() {
  wake_all();
  std::vector<Entity*> out;
  for (Entity* e = first_entity_; e; e = e->next_) {
    if (e->alive()) out.push_back(e);
  }
  return out;
}

Rect Runtime::world_shape(const Entity& e, double dx, double dy) const {
  const Rect& s = e.info().shape;
  const double y = y_of(e);
  return {e.x + s.x1 + dx, y + s.y1 + dy, e.x + s.x2 + dx, y + s.y2 + dy};
}

namespace {
bool rects_overlap(const Rect& a, const Rect& b) {
  return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}
}  // namespace

template <typename F>
void Runtime::near_along_y(int type, const Rect& r, F&& f) const {
  // o's shape meets r along y when o.y + s.y1 < r.y2 and r.y1 < o.y + s.y2; the slack covers
  // rounding, and the caller tests every entity it is given exactly.
  const Rect& s = type_by_id_[type]->shape;
  const double lo = r.y1 - s.y2, hi = r.y2 - s.y1;
  const double slack = 1e-9 * (std::abs(lo) + std::abs(hi)) + 1e-6;
  const std::vector<YItem>& items = by_y_[type];
  auto it = std::partition_point(items.begin(), items.end(),
                                 [&](const YItem& i) { return i.y <= lo - slack; });
  for (; it != items.end() && it->y < hi + slack; ++it) f(*it->e);
}

bool Runtime::overlaps_type(const Entity& e, double dx, double dy, int type) const {
  if (!e.info().has_shape) return false;
  const TypeInfo* t = type_info(type);
  if (!t || !t->has_shape) return false;
  const Rect a = world_shape(e, dx, dy);
  bool found = false;
  const auto test = [&](const Entity& o) {
    if (!found && &o != &e && o.alive() && rects_overlap(a, world_shape(o))) found = true;
  };
  if (by_y_valid_) {
    near_along_y(type, a, test);
  } else if (sleep_[type]) {
    for (const Entity* o : awake_[type]) test(*o);
  } else {
    for (const Entity* o = types_state_[type].head; o; o = o->next_of_type_) test(*o);
  }
  if (!found && sleep_[type] && sleep_[type]->count) {
    // Sleepers where the shape reaches up the neck among them.
    const Rect& s = t->shape;
    sleepers_between(type, a.y1 - s.y2, a.y2 - s.y1, [&](Entity& o) { test(o); });
  }
  return found;
}

bool Runtime::point_in(const Entity& e, double px, double py) const {
  if (!e.info().has_shape) return false;
  const Rect r = world_shape(e);
  return px >= r.x1 && px < r.x2 && py >= r.y1 && py < r.y2;
}

void Runtime::set_type_visible(int type, bool visible) {
  type_visible_[type] = visible ? 1 : 0;
  if (visible) wake_all(type);  // what is shown is drawn every frame
  for (Entity* e = types_state_[type].head; e; e = e->next_of_type_) e->visible = visible;
}

void Runtime::set_type_shape(int type, Rect shape) {
  wake_all(type);
  for (auto& t : types_) {
    if (t->id == type) t->shape = shape;
  }
}

void Runtime::set_sleep(bool on) {
  sleep_on_ = on;
  if (!on) wake_all();
}

const std::vector<Entity*>& Runtime::snapshot() {
  // Stages do not nest, so one buffer serves them all without allocating every frame.
  stage_.clear();
  for (Entity* e = first_entity_; e; e = e->next_) stage_.push_back(e);
  return stage_;
}

namespace {
// Ages from the platform, as the moment on the frame clock; a press is never later than the frame
// that takes it.
double moment(double clock_us, double age_us) {
  return age_us > 0 ? clock_us - age_us : clock_us;
}
}  // namespace

void Runtime::apply_input(const InputFrame& input) {
  const double now = clock_us();
  for (auto& p : pointers_) {
    p.went_down = false;
    p.went_up = false;
  }
  for (const PointerEvent& ev : input.pointers) {
    if (ev.pointer < 0 || ev.pointer >= kMaxPointers) continue;  // never looked at
    PointerState& p = pointers_[ev.pointer];
    p.x = ev.x;
    p.y = ev.y;
    if (ev.kind == PointerEvent::Kind::kDown) {
      p.held = true;
      p.went_down = true;
      p.down_us = moment(now, ev.age_us);
    } else if (ev.kind == PointerEvent::Kind::kUp) {
      p.held = false;
      p.went_up = true;
      p.up_us = moment(now, ev.age_us);
    }
  }
  keys_ = input.keys;
  for (KeyPress& k : keys_) k.age_us = now - moment(now, k.age_us);
}

void Runtime::frame(int64_t prev_frame_us, const InputFrame& platform_input) {
  if (ended_) return;
  ++frame_no_;
  prev_us_ = prev_frame_us;
  if (frame_no_ > 1) clock_us_ += prev_frame_us;
  input_us_ = clock_us();
  drew_ = false;
  InputFrame input = platform_input;
  if (input_hook) input_hook(input);
  apply_input(input);

  // Each stage walks the entities with its handler that exist when it begins, in creation order:
  // within a frame the lists only grow at their ends (removed entities stay until the frame is
  // over), so those created during a stage join from the next stage on.
  auto run = [&](unsigned handler_bit, auto&& handler) {
    const std::vector<Entity*>& list = with_handler_[std::countr_zero(handler_bit)];
    for (size_t i = 0, n = list.size(); i < n; ++i) {
      if (stop_stage()) return false;
      Entity* e = list[i];
      if (e->alive()) handler(*e);
    }
    return !stop_stage();
  };

  bool go = run(kHandlesBeginStep, [](Entity& e) { e.begin_step(); });
  if (go) {
    go = run(kHandlesTimer, [](Entity& e) {
      for (int i = 0; i < static_cast<int>(e.timers_.size()); ++i) {
        if (!e.alive() || e.rt().change_pending()) return;
        if (e.timers_[i] > 0 && --e.timers_[i] == 0) {
          e.timers_[i] = -1;
          e.timer(i);
        }
      }
    });
  }
  if (go) {
    for (int i = 0; go && i < kMaxPointers; ++i) {
      if (!pointers_[i].went_down) continue;
      input_us_ = pointers_[i].down_us;
      go = run(kHandlesPointer, [&](Entity& e) {
        if (point_in(e, pointers_[i].x, pointers_[i].y)) e.pointer_pressed();
      });
    }
    for (int i = 0; go && i < kMaxPointers; ++i) {
      if (!pointers_[i].went_up) continue;
      input_us_ = pointers_[i].up_us;
      go = run(kHandlesPointer, [&](Entity& e) {
        if (point_in(e, pointers_[i].x, pointers_[i].y)) e.pointer_released();
      });
    }
    for (size_t k = 0; go && k < keys_.size(); ++k) {
      const int key = keys_[k];
      input_us_ = clock_us() - keys_[k].age_us;
      go = run(kHandlesKey, [&](Entity& e) { e.key_pressed(key); });
    }
    input_us_ = clock_us();
  }
  if (go) go = step_stage();
  if (go) go = overlap_stage();
  if (go) go = run(kHandlesEndStep, [](Entity& e) { e.end_step(); });
  if (go) {
    // Depths are fixed once an entity exists, so the order is sorted again only after creations.
    if (draw_order_dirty_) {
      std::stable_sort(
          draw_order_.begin(), draw_order_.end(), [](const Entity* a, const Entity* b) {
            return a->depth != b->depth ? a->depth > b->depth : a->serial() < b->serial();
          });
      draw_order_dirty_ = false;
    }
    if (before_draw) before_draw();
    renderer_.begin_frame();
    // What drifts moves on at its drift's pace until the next frame: velocity in units a second,
    // from this frame's drift (its factor, the state the end steps left) over the frame's length.
    for (const int d : drift_types_) {
      const TypeInfo& t = *type_by_id_[d];
      const double scale = t.drawn_scale ? t.drawn_scale() : 1;  // drawn units per unit of y
      const double v = prev_us_ > 0 ? t.drift() * 1e6 / static_cast<double>(prev_us_) * scale : 0;
      sleep_[d]->velocity = std::isfinite(v) ? v : 0;
    }
    draw_now_ = draw_order_;
    for (Entity* e : draw_now_) {
      if (stop_stage()) break;
      if (e->alive() && e->visible && (e->info_->handlers & kHandlesDraw)) {
        Motion m;
        if (const Sleep* s = sleep_[e->info_->id].get()) m.world.y = s->velocity;
        renderer_.set_motion(m);
        e->draw();
      }
    }
    drew_ = true;
  }
  apply_pending();
  collect_garbage();
  fall_asleep();
}

void Runtime::enter(int screen) {
  const std::string from = started_ ? screens_[current_].name : "";
  started_ = true;
  current_ = screen;
  fps_ = screens_[screen].fps;
  if (observer_) observer_->on_screen_change(from, screens_[screen].name);
  if (entering) entering(screens_[screen]);
  auto place = [&](const Placement& p) {
    Entity* e = create(p.type, p.x, p.y);
    if (p.has_depth) e->depth = p.depth;
    draw_order_dirty_ = true;
  };
  for (const Placement& p : screens_[screen].layout) place(p);
  if (more_layout_[screen]) {
    for (const Placement& p : more_layout_[screen]()) place(p);
  }
  if (screens_[screen].creation_code) screens_[screen].creation_code();
  for (Entity* e : snapshot()) {
    if (e->alive()) e->screen_start();
  }
}

void Runtime::leave() {
  wake_all();  // the screen end handlers see every entity where it is
  for (Entity* e : snapshot()) {
    if (e->alive()) e->screen_end();
  }
  for (Entity* e : snapshot()) {
    if (e->alive_) {
      mark_removed(*e);
      if (observer_) observer_->on_remove(*e);
    }
  }
}

void Runtime::apply_pending() {
  // A screen's entry may itself request a change (a song started from the command line).
  while (pending_ != kNone && !ended_) {
    const int target = pending_;
    if (target >= 0 && gates_[target].ready && !gates_[target].ready()) {
      held_ = true;
      return;
    }
    pending_ = kNone;
    leave();
    collect_garbage();
    if (target == kEnd) {
      ended_ = true;
      return;
    }
    enter(target);
  }
}

bool Runtime::finish_held_change() {
  if (!held_) return true;
  held_ = false;
  apply_pending();  // asks the gate again: held once more if still not ready
  collect_garbage();
  return !held_;
}

void Runtime::call_off_held_change() {
  if (!held_) return;
  const int target = pending_;
  held_ = false;
  pending_ = kNone;
  if (gates_[target].called_off) gates_[target].called_off();
}

void Runtime::collect_garbage() {
  if (removed_.empty()) return;
  // Only the types that lost an entity have lists to tidy.
  for (const int type : removed_types_) {
    std::erase_if(by_y_[type], [](const YItem& i) { return !i.e->alive(); });
    if (sleep_[type]) std::erase_if(awake_[type], [](Entity* e) { return !e->alive(); });
    type_removed_[type] = false;
  }
  removed_types_.clear();
  std::erase_if(draw_order_, [](Entity* e) { return !e->alive(); });
  for (auto& list : with_handler_) std::erase_if(list, [](Entity* e) { return !e->alive(); });
  for (Entity* e : removed_) {
    (e->prev_ ? e->prev_->next_ : first_entity_) = e->next_;
    (e->next_ ? e->next_->prev_ : last_entity_) = e->prev_;
    TypeState& ts = types_state_[e->info_->id];
    (e->prev_of_type_ ? e->prev_of_type_->next_of_type_ : ts.head) = e->next_of_type_;
    (e->next_of_type_ ? e->next_of_type_->prev_of_type_ : ts.tail) = e->prev_of_type_;
    delete e;
  }
  removed_.clear();
}

// ---- Overlaps ----

void Runtime::refresh_by_y() {
  for (const int type : shaped_types_) {
    std::vector<YItem>& items = by_y_[type];
    // Gone and NaN places overlap nothing; they go to the end, out of every search.
    for (YItem& i : items) {
      i.y = i.e->alive_ && !std::isnan(i.e->y) ? i.e->y : std::numeric_limits<double>::infinity();
    }
    // Entities move little from one frame to the next, and all of a type at the same speed: the
    // order from the last frame is nearly right, and an insertion sort is about one comparison
    // per entity.
    for (size_t i = 1; i < items.size(); ++i) {
      if (!(items[i].y < items[i - 1].y)) continue;
      const YItem item = items[i];
      size_t j = i;
      for (; j > 0 && item.y < items[j - 1].y; --j) items[j] = items[j - 1];
      items[j] = item;
    }
  }
  by_y_valid_ = true;
}

bool Runtime::overlap_stage() {
  // An entity the sleepers touch may have come up the neck among them.
  for (const int d : drift_types_) {
    Sleep& s = *sleep_[d];
    if (!s.count) continue;
    const int floor = sleep_floor(d);
    if (floor == kNoSleep || floor > s.floor) wake_nearer(d, floor);
  }
  const uint64_t limit = next_serial_ - 1;  // the last entity there when the stage begins
  if (!broad_phase_) return overlaps_brute(first_entity_, limit);
  refresh_by_y();

  // Broad phase: for each type that reacts and each type it reacts to, the entities of the
  // smaller side look for those of the other near them along y.
  pairs_.clear();
  for (const int u : reactor_types_) {
    const std::vector<YItem>& reactors = by_y_[u];
    if (reactors.empty()) continue;
    const std::vector<int>& types = type_by_id_[u]->overlap_types;
    for (uint32_t k = 0; k < types.size(); ++k) {
      const int t = types[k];
      if (!type_by_id_[t] || !type_by_id_[t]->has_shape || by_y_[t].empty()) continue;
      const auto add = [&](Entity& e, Entity& o) {
        if (&e != &o && e.alive_ && o.alive_ && rects_overlap(world_shape(e), world_shape(o)))
          pairs_.push_back({e.serial_, k, o.serial_, &e, &o});
      };
      if (reactors.size() <= by_y_[t].size()) {
        for (const YItem& r : reactors) {
          if (!r.e->alive_) continue;
          near_along_y(t, world_shape(*r.e), [&](Entity& o) { add(*r.e, o); });
        }
      } else {
        for (const YItem& o : by_y_[t]) {
          if (!o.e->alive_) continue;
          near_along_y(u, world_shape(*o.e), [&](Entity& e) { add(e, *o.e); });
        }
      }
    }
  }
  // The handlers run in the stage's order: by entity, then by the entity's list of types, then
  // by the other entity's creation.
  std::sort(pairs_.begin(), pairs_.end(), [](const Pair& a, const Pair& b) {
    if (a.e_serial != b.e_serial) return a.e_serial < b.e_serial;
    if (a.type_index != b.type_index) return a.type_index < b.type_index;
    return a.o_serial < b.o_serial;
  });

  for (const Pair& p : pairs_) {
    if (stop_stage()) break;
    if (!p.e->alive_ || !p.o->alive_) continue;
    if (rects_overlap(world_shape(*p.e), world_shape(*p.o))) p.e->overlap(*p.o);
    if (next_serial_ - 1 != limit) {
      // An entity was created: the broad phase has not seen it, and the stage's later tests must
      // meet it. From here on, go through the lists themselves, exactly where this pair left off.
      by_y_valid_ = false;
      return overlaps_brute(p.e, limit, p.type_index, p.o, limit);
    }
  }
#ifndef NDEBUG
  for (const std::vector<YItem>& items : by_y_) {
    for (const YItem& i : items) {
      if (i.e->alive_ && !std::isnan(i.e->y) && i.e->y != i.y)
        throw std::logic_error("an overlap handler moved an entity of type " + i.e->info_->name);
    }
  }
#endif
  by_y_valid_ = false;
  return !stop_stage();
}

bool Runtime::overlaps_brute(Entity* from, uint64_t entity_limit, size_t from_type,
                             Entity* after_other, uint64_t other_limit) {
  for (Entity* e = from; e && e->serial_ <= entity_limit; e = e->next_) {
    if (stop_stage()) return false;
    // A sleeper lies beyond the reach of every shape it could meet.
    if (!e->alive() || !e->info().has_shape || e->asleep()) continue;
    const std::vector<int>& types = e->info().overlap_types;
    const bool first = e == from;
    for (size_t t = first ? from_type : 0; t < types.size() && e->alive(); ++t) {
      const bool resume = first && t == from_type && after_other;
      // A list's length is taken when its walk begins: entities created during the walk wait.
      const uint64_t last = resume ? other_limit : next_serial_ - 1;
      Entity* o = resume ? after_other->next_of_type_ : types_state_[types[t]].head;
      for (; o && o->serial_ <= last; o = o->next_of_type_) {
        if (!e->alive() || stop_stage()) break;
        if (o == e || !o->alive() || !o->info().has_shape || o->asleep()) continue;
        if (rects_overlap(world_shape(*e), world_shape(*o))) e->overlap(*o);
      }
    }
  }
  return !stop_stage();
}

// ---- The step stage ----

bool Runtime::step_stage() {
  prepare_drift();
  stepping_ = true;
  step_serial_ = 0;
  size_t late = 0;
  // Sleepers woken in the stage step at their turn (none of them comes before the turn under way).
  const auto late_before = [&](uint64_t serial) {
    while (late < late_steppers_.size() && late_steppers_[late]->serial_ < serial &&
           !stop_stage()) {
      Entity* e = late_steppers_[late++];
      step_serial_ = e->serial_;
      if (e->alive()) e->step();
    }
  };
  const std::vector<Entity*>& list = with_handler_[kStepBit];
  for (size_t i = 0, n = list.size(); i < n && !stop_stage(); ++i) {
    Entity* e = list[i];
    late_before(e->serial_);
    if (stop_stage()) break;
    step_serial_ = e->serial_;
    if (e->alive()) e->step();
  }
  late_before(UINT64_MAX);
  const bool stopped = stop_stage();
  if (stopped) {
    // Those whose turn has passed have moved, the others not: every sleeper wakes where it is.
    wake_all();
  }
  stepping_ = false;
  if (!stopped) end_drift();
  woken_.insert(woken_.end(), late_steppers_.begin(), late_steppers_.end());
  late_steppers_.clear();
  merge_in(with_handler_[kStepBit], std::move(woken_));
  woken_.clear();
  return !stopped;
}

// ---- Sleep ----
//
// A sleeper of binade e stands at y = m * 2^(e-52), m a whole number with 2^52 <= |m| < 2^53.
// Adding d to it rounds the sum to a whole number of units again: to m + q, q being d in units
// rounded to the nearest whole number, the same for every sleeper of the binade, unless the sum
// leaves the binade (a unit is half as long below it) or d in units ends in exactly one half
// (then it rounds by m's last bit). So each frame, before the step stage, the sleepers whose sum
// may leave their binade, and every sleeper of a binade where d falls on a half, wake and take
// their step from their own handler; every other one moves by its binade's q, which is exactly
// y + d. The nearest of a binade is the first to leave it, and the order within a binade never
// changes, as all of it moves alike.

namespace {
// m now from a sleeper's key and what its binade has moved.
int64_t units(int64_t key, uint64_t moved) {
  return static_cast<int64_t>(static_cast<uint64_t>(key) + moved);
}
double y_at(int64_t m, int exponent) {
  return std::ldexp(static_cast<double>(m), exponent - 52);
}
}  // namespace

double Runtime::sleeper_y(const Entity& e) const {
  const Sleep& s = *sleep_[e.info_->id];
  const bool passed = stepping_ && e.serial_ < step_serial_;
  if (e.sleep_binade_ == kInLimbo) {
    const Limbo& l = s.limbo[static_cast<size_t>(e.sleep_key_)];
    return passed ? l.post : l.pre;
  }
  const Binade& b = s.binades.at(e.sleep_binade_);
  const double y = y_at(units(e.sleep_key_, b.moved), e.sleep_binade_);
  // In the step stage, one whose turn has passed has moved as its handler would have moved it.
  return passed ? y + s.drift : y;
}

void Runtime::unsleep(Entity& e) {
  Sleep& s = *sleep_[e.info_->id];
  const double y = sleeper_y(e);
  if (e.sleep_binade_ == kInLimbo) {
    const auto at = static_cast<size_t>(e.sleep_key_);
    s.limbo[at] = s.limbo.back();
    s.limbo[at].e->sleep_key_ = static_cast<int64_t>(at);
    s.limbo.pop_back();
  } else {
    const auto bin = s.binades.find(e.sleep_binade_);
    Binade& b = bin->second;
    const int64_t m = units(e.sleep_key_, b.moved);
    auto it = std::partition_point(b.list.begin(), b.list.end(),
                                   [&](const Sleeper& z) { return units(z.key, b.moved) > m; });
    while (it != b.list.end() && it->e != &e) ++it;
    b.list.erase(it);
    if (b.list.empty()) s.binades.erase(bin);
  }
  --s.count;
  e.sleep_binade_ = -1;
  e.y = y;
}

void Runtime::awaken(std::vector<Entity*>& woken) {
  if (woken.empty()) return;
  std::sort(woken.begin(), woken.end(), by_serial);
  std::vector<Entity*> steppers;
  const auto drawn_before = [](const Entity* a, const Entity* b) {
    return a->depth != b->depth ? a->depth > b->depth : a->serial() < b->serial();
  };
  const size_t drawn = draw_order_.size();
  for (Entity* e : woken) {
    draw_order_.push_back(e);
    if (e->info_->has_shape) by_y_[e->info_->id].push_back({0, e});
    if (!stepping_) {
      steppers.push_back(e);
    } else if (e->serial_ < step_serial_) {
      woken_.push_back(e);  // its step of this frame is done
    } else {
      late_steppers_.insert(
          std::upper_bound(late_steppers_.begin(), late_steppers_.end(), e, by_serial), e);
    }
  }
  if (!draw_order_dirty_) {
    const auto mid = draw_order_.begin() + static_cast<std::ptrdiff_t>(drawn);
    std::sort(mid, draw_order_.end(), drawn_before);
    std::inplace_merge(draw_order_.begin(), mid, draw_order_.end(), drawn_before);
  }
  by_y_valid_ = false;
  merge_in(with_handler_[kStepBit], std::move(steppers));
  // Into each type's list of those awake.
  std::vector<Entity*> rest = woken;
  while (!rest.empty()) {
    const int type = rest.front()->info_->id;
    std::vector<Entity*> same, other;
    for (Entity* e : rest) (e->info_->id == type ? same : other).push_back(e);
    merge_in(awake_[type], std::move(same));
    rest.swap(other);
  }
}

template <typename F>
void Runtime::sleepers_between(int type, double lo, double hi, F&& f) const {
  const Sleep& s = *sleep_[type];
  if (std::isnan(lo)) lo = -std::numeric_limits<double>::infinity();
  if (std::isnan(hi)) hi = std::numeric_limits<double>::infinity();
  for (const auto& entry : s.binades) {
    const int exponent = entry.first;
    const Binade& b = entry.second;
    // The binade holds y in (-2^(exponent+1), -2^exponent], a sleeper moving by its drift in the
    // step stage a little nearer.
    const double slack = stepping_ ? s.drift : 0;
    if (-std::ldexp(1.0, exponent) + slack < lo || -std::ldexp(1.0, exponent + 1) > hi) continue;
    // Nearest first: skip those nearer than hi.
    auto it = std::partition_point(b.list.begin(), b.list.end(), [&](const Sleeper& z) {
      return y_at(units(z.key, b.moved), exponent) > hi;
    });
    std::vector<Entity*> found;
    for (; it != b.list.end(); ++it) {
      const double committed = y_at(units(it->key, b.moved), exponent);
      if (committed + slack < lo) break;
      const double y = sleeper_y(*it->e);
      if (y >= lo && y <= hi) found.push_back(it->e);
    }
    for (Entity* e : found) f(*e);
  }
  std::vector<Entity*> found;
  for (const Limbo& l : s.limbo) {
    const double y = sleeper_y(*l.e);
    if (y >= lo && y <= hi) found.push_back(l.e);
  }
  for (Entity* e : found) f(*e);
}

void Runtime::wake_all(int type) {
  Sleep* s = sleep_[type].get();
  if (!s || !s->count) return;
  std::vector<Entity*> woken;
  woken.reserve(s->count);
  for (auto& [exponent, b] : s->binades) {
    for (const Sleeper& z : b.list) {
      z.e->y = sleeper_y(*z.e);
      woken.push_back(z.e);
    }
  }
  for (const Limbo& l : s->limbo) {
    l.e->y = sleeper_y(*l.e);
    woken.push_back(l.e);
  }
  for (Entity* e : woken) e->sleep_binade_ = -1;
  s->binades.clear();
  s->limbo.clear();
  s->count = 0;
  awaken(woken);
}

void Runtime::wake_all() {
  for (const int d : drift_types_) wake_all(d);
}

void Runtime::wake_between(int type, double y_lo, double y_hi) {
  if (!sleep_[type] || !sleep_[type]->count) return;
  std::vector<Entity*> woken;
  sleepers_between(type, y_lo, y_hi, [&](Entity& e) { woken.push_back(&e); });
  for (Entity* e : woken) unsleep(*e);
  awaken(woken);
}

void Runtime::wake_nearer(int type, int floor) {
  Sleep& s = *sleep_[type];
  if (floor == kNoSleep) {
    wake_all(type);
    s.floor = kNoSleep;
    return;
  }
  std::vector<Entity*> woken;
  for (auto it = s.binades.begin(); it != s.binades.end() && it->first < floor;) {
    for (const Sleeper& z : it->second.list) {
      z.e->y = sleeper_y(*z.e);
      z.e->sleep_binade_ = -1;
      woken.push_back(z.e);
    }
    s.count -= it->second.list.size();
    it = s.binades.erase(it);
  }
  for (const Limbo& l : s.limbo) {  // in the step stage: those taking their own step
    l.e->y = sleeper_y(*l.e);
    l.e->sleep_binade_ = -1;
    woken.push_back(l.e);
  }
  s.count -= s.limbo.size();
  s.limbo.clear();
  s.floor = floor;
  awaken(woken);
}

void Runtime::prepare_drift() {
  for (const int d : drift_types_) {
    Sleep& s = *sleep_[d];
    if (!s.count) continue;
    const double drift = type_by_id_[d]->drift();
    s.drift = drift;
    if (!(drift >= 0) || !std::isfinite(drift)) {
      wake_all(d);  // away from the player, or no number: every one takes its own step
      continue;
    }
    // Where a step may land only by its own handler: near things, or where it does more.
    const double bound = -std::ldexp(1.0, s.floor);
    std::vector<Entity*> woken;
    for (auto it = s.binades.begin(); it != s.binades.end();) {
      const int exponent = it->first;
      Binade& b = it->second;
      b.this_frame = 0;
      // A step as long as the binade leaves it (and keeps the units below 2^52).
      bool all = drift >= std::ldexp(1.0, exponent);
      int64_t q = 0;
      if (!all) {
        const double x = std::ldexp(drift, 52 - exponent);  // exact: a power of two
        const double whole = std::floor(x);
        const double part = x - whole;
        all = part == 0.5;  // a half: each rounds by its own last bit
        q = static_cast<int64_t>(whole) + (part > 0.5 ? 1 : 0);
      }
      while (!b.list.empty() && (all || units(b.list.front().key, b.moved) + q > kBinadeTop - 1)) {
        Entity* e = b.list.front().e;
        const double pre = y_at(units(b.list.front().key, b.moved), exponent);
        b.list.pop_front();
        if (pre + drift > bound) {
          e->y = pre;
          e->sleep_binade_ = -1;
          --s.count;
          woken.push_back(e);
          continue;
        }
        e->sleep_binade_ = kInLimbo;
        e->sleep_key_ = static_cast<int64_t>(s.limbo.size());
        s.limbo.push_back({e, pre, pre + drift});
      }
      b.this_frame = q;
      it = b.list.empty() ? s.binades.erase(it) : std::next(it);
    }
    awaken(woken);  // before the stage: each takes its own step at its turn
  }
}

void Runtime::end_drift() {
  for (const int d : drift_types_) {
    Sleep& s = *sleep_[d];
    for (auto& [exponent, b] : s.binades) {
      b.moved += static_cast<uint64_t>(b.this_frame);
      b.this_frame = 0;
    }
    // Those that took their step by plain arithmetic go back into a binade (none of them came
    // near: prepare_drift woke those).
    std::vector<Limbo> limbo;
    limbo.swap(s.limbo);
    s.count -= limbo.size();
    for (const Limbo& l : limbo) {
      l.e->sleep_binade_ = -1;
      l.e->y = l.post;
      put_to_sleep(*l.e, s);
    }
  }
}

void Runtime::put_to_sleep(Entity& e, Sleep& s) {
  int exp2 = 0;
  std::frexp(e.y, &exp2);
  const int exponent = exp2 - 1;  // |y| in [2^exponent, 2^(exponent+1))
  const auto m = static_cast<int64_t>(std::ldexp(e.y, 52 - exponent));
  Binade& b = s.binades[exponent];
  const int64_t key = static_cast<int64_t>(static_cast<uint64_t>(m) - b.moved);
  // Nearest first; mostly the farthest so far.
  auto it = std::partition_point(b.list.begin(), b.list.end(),
                                 [&](const Sleeper& z) { return units(z.key, b.moved) >= m; });
  b.list.insert(it, {key, &e});
  e.sleep_binade_ = exponent;
  e.sleep_key_ = key;
  ++s.count;
}

void Runtime::fall_asleep() {
  if (!sleep_on_ || ended_) return;
  for (const int d : drift_types_) {
    Sleep& s = *sleep_[d];
    const int floor = sleep_floor(d);
    if (s.count && (floor == kNoSleep || floor > s.floor)) wake_nearer(d, floor);
    s.floor = floor;
    if (floor == kNoSleep) continue;
    const double bound = -std::ldexp(1.0, floor);
    bool any = false;
    for (Entity* e : awake_[d]) {
      if (e->alive() && !e->visible && e->y <= bound && std::isfinite(e->y)) {
        put_to_sleep(*e, s);
        any = true;
      }
    }
    if (!any) continue;
    const auto gone = [](const Entity* e) { return e->asleep(); };
    std::erase_if(awake_[d], gone);
    std::erase_if(with_handler_[kStepBit], gone);
    std::erase_if(draw_order_, gone);
    std::erase_if(by_y_[d], [](const YItem& i) { return i.e->asleep(); });
  }
}

int Runtime::sleep_floor(int type) const {
  const Sleep& s = *sleep_[type];
  const TypeInfo& t = *type_by_id_[type];
  // The farthest up the neck that anything it touches reaches.
  double reach = std::numeric_limits<double>::infinity();
  for (const int u : s.touches) {
    if (sleep_[u]) return kNoSleep;  // sleepers of two kinds could meet
    const TypeInfo* ut = type_by_id_[u];
    if (!ut || !ut->has_shape) continue;
    for (const Entity* o = types_state_[u].head; o; o = o->next_of_type_) {
      if (!o->alive()) continue;
      const double y1 = world_shape(*o).y1;
      if (std::isnan(y1)) return kNoSleep;
      reach = std::min(reach, y1);
    }
  }
  double limit = reach - (t.has_shape ? t.shape.y2 : 0) - kSleepMargin;
  if (t.busy_from) limit = std::min(limit, t.busy_from() - kSleepMargin);
  for (int floor = kMinSleepFloor; floor < 1000; ++floor) {
    if (-std::ldexp(1.0, floor) <= limit) return floor;
  }
  return kNoSleep;
}

}  // namespace tf
