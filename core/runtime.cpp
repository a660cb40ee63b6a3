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
      by_type_(kTypeIdLimit),
      by_y_(kTypeIdLimit),
      stage_list_sizes_(kTypeIdLimit, 0),
      type_removed_(kTypeIdLimit, false) {}

Runtime::~Runtime() = default;

void Runtime::register_type(TypeInfo info) {
  if (info.id <= 0 || info.id >= kTypeIdLimit || type_by_id_[info.id]) {
    throw std::logic_error("bad or duplicate entity type id for " + info.name);
  }
  for (int t : info.overlap_types) {
    if (t <= 0 || t >= kTypeIdLimit) throw std::logic_error("bad overlap type id in " + info.name);
  }
  if (info.has_shape && !info.overlap_types.empty()) reactor_types_.push_back(info.id);
  if (info.has_shape) shaped_types_.push_back(info.id);
  types_.push_back(std::make_unique<TypeInfo>(std::move(info)));
  type_by_id_[types_.back()->id] = types_.back().get();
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
  std::unique_ptr<Entity> e = info->make();
  e->info_ = info;
  e->rt_ = this;
  e->serial_ = next_serial_++;
  e->x = x;
  e->y = y;
  e->depth = info->depth;
  e->visible = type_visible_[type] >= 0 ? type_visible_[type] != 0 : info->visible;
  Entity* raw = e.get();
  entities_.push_back(std::move(e));
  by_type_[type].push_back(raw);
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
  if (observer_) observer_->on_create(*raw);
  raw->create();
  return raw;
}

void Runtime::mark_removed(Entity& e) {
  e.alive_ = false;
  garbage_ = true;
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

size_t Runtime::count(int type) const {
  size_t n = 0;
  for (const Entity* e : by_type_[type]) n += e->alive() ? 1 : 0;
  return n;
}

std::vector<Entity*> Runtime::live_entities() const {
  std::vector<Entity*> out;
  for (const auto& e : entities_) {
    if (e->alive()) out.push_back(e.get());
  }
  return out;
}

Rect Runtime::world_shape(const Entity& e, double dx, double dy) const {
  const Rect& s = e.info().shape;
  return {e.x + s.x1 + dx, e.y + s.y1 + dy, e.x + s.x2 + dx, e.y + s.y2 + dy};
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
  } else {
    for (const Entity* o : by_type_[type]) test(*o);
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
  for (Entity* e : by_type_[type]) e->visible = visible;
}

void Runtime::set_type_shape(int type, Rect shape) {
  for (auto& t : types_) {
    if (t->id == type) t->shape = shape;
  }
}

const std::vector<Entity*>& Runtime::snapshot() {
  // Stages do not nest, so one buffer serves them all without allocating every frame.
  stage_.clear();
  for (const auto& e : entities_) stage_.push_back(e.get());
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
  if (go) go = run(kHandlesStep, [](Entity& e) { e.step(); });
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
    draw_now_ = draw_order_;
    for (Entity* e : draw_now_) {
      if (stop_stage()) break;
      if (e->alive() && e->visible && (e->info_->handlers & kHandlesDraw)) e->draw();
    }
    drew_ = true;
  }
  apply_pending();
  collect_garbage();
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
  for (Entity* e : snapshot()) {
    if (e->alive()) e->screen_end();
  }
  for (auto& e : entities_) {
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
  if (!garbage_) return;
  garbage_ = false;
  // Only the types that lost an entity have lists to tidy.
  for (const int type : removed_types_) {
    std::erase_if(by_type_[type], [](Entity* e) { return !e->alive(); });
    std::erase_if(by_y_[type], [](const YItem& i) { return !i.e->alive(); });
    type_removed_[type] = false;
  }
  removed_types_.clear();
  std::erase_if(draw_order_, [](Entity* e) { return !e->alive(); });
  for (auto& list : with_handler_) std::erase_if(list, [](Entity* e) { return !e->alive(); });
  std::erase_if(entities_, [](const std::unique_ptr<Entity>& e) { return !e->alive(); });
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
  const size_t entity_limit = entities_.size();
  if (!broad_phase_) return overlaps_brute(0, entity_limit);
  refresh_by_y();
  for (int t = 0; t < kTypeIdLimit; ++t) stage_list_sizes_[t] = by_type_[t].size();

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
    if (entities_.size() != entity_limit) {
      // An entity was created: the broad phase has not seen it, and the stage's later tests must
      // meet it. From here on, go through the lists themselves, exactly where this pair left off.
      by_y_valid_ = false;
      const size_t ei = static_cast<size_t>(
          std::find_if(entities_.begin(), entities_.end(),
                       [&](const std::unique_ptr<Entity>& e) { return e.get() == p.e; }) -
          entities_.begin());
      const int type = p.e->info_->overlap_types[p.type_index];
      const std::vector<Entity*>& list = by_type_[type];
      const size_t oi =
          static_cast<size_t>(std::find(list.begin(), list.end(), p.o) - list.begin());
      return overlaps_brute(ei, entity_limit, p.type_index, oi + 1, stage_list_sizes_[type]);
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

bool Runtime::overlaps_brute(size_t from_entity, size_t entity_limit, size_t from_type,
                             size_t from_other, size_t other_limit) {
  for (size_t i = from_entity; i < entity_limit; ++i) {
    if (stop_stage()) return false;
    Entity* e = entities_[i].get();
    if (!e->alive() || !e->info().has_shape) continue;
    const std::vector<int>& types = e->info().overlap_types;
    const bool first = i == from_entity;
    for (size_t t = first ? from_type : 0; t < types.size() && e->alive(); ++t) {
      const std::vector<Entity*>& list = by_type_[types[t]];
      const bool resume = first && t == from_type;
      // A list's length is taken when its walk begins: entities created during the walk wait.
      const size_t n = resume ? std::min(other_limit, list.size()) : list.size();
      for (size_t j = resume ? from_other : 0; j < n; ++j) {
        if (!e->alive() || stop_stage()) break;
        Entity* o = list[j];
        if (o == e || !o->alive() || !o->info().has_shape) continue;
        if (rects_overlap(world_shape(*e), world_shape(*o))) e->overlap(*o);
      }
    }
  }
  return !stop_stage();
}

}  // namespace tf
