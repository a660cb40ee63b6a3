// Pointer numbers 0..3 in order of arrival, freed when the pointer lifts, for backends whose
// devices name touches by their own keys (finger ids, touch identifiers, the mouse).
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.hpp"

namespace tf {

// A fifth pointer held down at once gets no number.
class PointerSlots {
 public:
  // The new pointer's number (its old one if the key is already held), or -1 when all four are
  // held.
  int press(int64_t key);
  // The number of a held pointer, or -1.
  int find(int64_t key) const;
  // Frees the pointer's number; returns it, or -1 if it held none.
  int release(int64_t key);

 private:
  std::array<int64_t, kMaxPointers> keys_{};
  std::array<bool, kMaxPointers> held_{};
};

}  // namespace tf
