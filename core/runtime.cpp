#include "core/runtime.hpp"

#include <algorithm>
#include <stdexcept>

namespace tf {

Runtime::Runtime(Renderer& renderer)
    : renderer_(renderer),
      type_by_id_(kTypeIdLimit, nullptr),
      type_visible_(kTypeIdLimit, -1),
      created_(kTypeIdLimit, 0),
      by_type_(kTypeIdLimit) {}

Runtime::~Runtime() = default;

void Runtime::register_type(TypeInfo info) {
  if (info.id <= 0 || info.id >= kTypeIdLimit || type_by_id_[info.id]) {
    throw std::logic_error("bad or duplicate entity type id for " + info.name);
  }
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
  if (observer_) observer_->on_create(*raw);
  raw->create();
  return raw;
}

void Runtime::remove(Entity* e) {
  if (!e || !e->alive_) return;
  e->alive_ = false;
  garbage_ = true;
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

bool Runtime::overlaps_type(const Entity& e, double dx, double dy, int type) const {
  if (!e.info().has_shape) return false;
  const Rect a = world_shape(e, dx, dy);
  for (const Entity* o : by_type_[type]) {
    if (o == &e || !o->alive() || !o->info().has_shape) continue;
    if (rects_overlap(a, world_shape(*o))) return true;
  }
  return false;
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

void Runtime::apply_input(const InputFrame& input) {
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
    } else if (ev.kind == PointerEvent::Kind::kUp) {
      p.held = false;
      p.went_up = true;
    }
  }
  keys_ = input.keys;
}

void Runtime::frame(int64_t prev_frame_us, const InputFrame& platform_input) {
  if (ended_) return;
  ++frame_no_;
  prev_us_ = prev_frame_us;
  drew_ = false;
  InputFrame input = platform_input;
  if (input_hook) input_hook(input);
  apply_input(input);

  // Each stage walks the entities that exist when it begins: within a frame the list only grows
  // at its end (removed entities stay until the frame is over), so those created during a stage
  // join from the next stage on.
  auto run = [&](unsigned handler_bit, auto&& handler) {
    for (size_t i = 0, n = entities_.size(); i < n; ++i) {
      if (stop_stage()) return false;
      Entity* e = entities_[i].get();
      if (e->alive() && (e->info_->handlers & handler_bit)) handler(*e);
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
      go = run(kHandlesPointer, [&](Entity& e) {
        if (point_in(e, pointers_[i].x, pointers_[i].y)) e.pointer_pressed();
      });
    }
    for (int i = 0; go && i < kMaxPointers; ++i) {
      if (!pointers_[i].went_up) continue;
      go = run(kHandlesPointer, [&](Entity& e) {
        if (point_in(e, pointers_[i].x, pointers_[i].y)) e.pointer_released();
      });
    }
    for (size_t k = 0; go && k < keys_.size(); ++k) {
      const int key = keys_[k];
      go = run(kHandlesKey, [&](Entity& e) { e.key_pressed(key); });
    }
  }
  if (go) go = run(kHandlesStep, [](Entity& e) { e.step(); });
  if (go) {
    go = run(kHandlesAll, [&](Entity& e) {
      if (!e.info().has_shape) return;
      for (int type : e.info().overlap_types) {
        auto& list = by_type_[type];
        const size_t n = list.size();
        for (size_t i = 0; i < n; ++i) {
          if (!e.alive() || stop_stage()) return;
          Entity* o = list[i];
          if (o == &e || !o->alive() || !o->info().has_shape) continue;
          if (rects_overlap(world_shape(e), world_shape(*o))) e.overlap(*o);
        }
      }
    });
  }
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
      e->alive_ = false;
      garbage_ = true;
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
  for (auto& list : by_type_) {
    std::erase_if(list, [](Entity* e) { return !e->alive(); });
  }
  std::erase_if(draw_order_, [](Entity* e) { return !e->alive(); });
  std::erase_if(entities_, [](const std::unique_ptr<Entity>& e) { return !e->alive(); });
}

}  // namespace tf
