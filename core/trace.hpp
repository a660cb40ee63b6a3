// The run trace: one JSON object per line for every screen change, entity creation and removal,
// every call to the audio mixer, the INI-file store and the advertising service, and the play's
// hits, misses and shakes, and the player's pauses. Formatting is skipped entirely when no trace is
// wanted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>
#include <utility>

#include "core/json.hpp"

namespace tf {

class Trace {
 public:
  // out may be null: tracing off.
  void set_output(std::FILE* out) { out_ = out; }
  bool on() const { return out_ != nullptr; }
  void set_frame(uint64_t frame) { frame_ = frame; }
  uint64_t frame() const { return frame_; }

  // Writes {"frame":F,"event":NAME, ...fields} when tracing is on.
  template <typename F>
  void event(std::string_view name, F&& fields) {
    if (listener_) listener_(name);
    if (!out_) return;
    Json j;
    j.begin_object().field("frame", static_cast<double>(frame_)).field("event", name);
    fields(j);
    j.end_object();
    std::fputs(j.str().c_str(), out_);
    std::fputc('\n', out_);
  }
  void event(std::string_view name) {
    event(name, [](Json&) {});
  }
  void flush() {
    if (out_) std::fflush(out_);
  }
  // Told the name of every event, traced or not (the browser's vibration on a miss).
  void set_listener(std::function<void(std::string_view)> listener) {
    listener_ = std::move(listener);
  }

 private:
  std::function<void(std::string_view)> listener_;
  std::FILE* out_ = nullptr;
  uint64_t frame_ = 0;
};

}  // namespace tf
