// Scripted input for headless runs, one event per line:
//   FRAME down POINTER TARGET     FRAME up POINTER TARGET
//   FRAME tap POINTER TARGET      (down at FRAME, up at FRAME+1 where the down landed)
//   FRAME key back
//   FRAME key down NAME           FRAME key up NAME       (SDL key names: F, Left, P, Return)
//   FRAME pad down BUTTON         FRAME pad up BUTTON     (controller buttons: a, start, dpleft)
// TARGET is X,Y in screen units, or an entity type name meaning the centre of the first live
// instance's shape on the screen current at that frame. Blank lines and '#' comments are skipped.
// POINTER is 0 to 3; frames count from 1.
// Any line may end with @MS: the event happened MS milliseconds before its frame began (from -1000
// to 0, fractions allowed; "120 tap 0 Cilindro @-12.5"), for a tap its press. Without one an
// event happens at its frame's start.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.hpp"

namespace tf {

class Runtime;

struct ScriptEvent {
  int line = 0;
  uint64_t frame = 0;
  enum class Kind { kDown, kUp, kKey, kButton } kind = Kind::kDown;
  int pointer = 0;
  std::optional<double> x, y;  // set for X,Y targets
  std::string target;          // entity type name otherwise
  int key = 0;
  ButtonEvent button;  // for kButton
  // The down and up of one tap share a number (from 1): the up lands where the down did.
  size_t tap = 0;
  double age_us = 0;  // how long before its frame began
};

// How far before its frame a script's event may lie.
inline constexpr double kMaxScriptAgeMs = 1000;

struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A word the user wrote, for a one-line message: in quotes, cut to its first 40 characters, with
// control characters shown as '?'.
std::string quote_word(std::string_view word);

// Parses the whole script; throws ScriptError naming the line on a malformed line or unknown word.
std::vector<ScriptEvent> parse_script(const std::string& text, const Runtime& rt);

class ScriptInput {
 public:
  explicit ScriptInput(std::vector<ScriptEvent> events);
  // Adds the events of the given frame; throws ScriptError when a named entity has no instance.
  void add_events(uint64_t frame, Runtime& rt, InputFrame& in);

 private:
  std::vector<ScriptEvent> events_;  // by frame, file order within a frame
  size_t next_ = 0;
  std::map<size_t, std::pair<double, double>> tap_at_;  // where each tap's down landed
};

}  // namespace tf
