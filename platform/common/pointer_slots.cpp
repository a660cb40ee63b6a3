/*
 * Gives each new key the lowest free slot; held_ alone decides whether a slot's key counts.
 */
#include "platform/common/pointer_slots.hpp"

namespace tf {

int PointerSlots::press(int64_t key) {
  // Without this a repeated press would take a second slot, which one release leaves held.
  if (const int held = find(key); held >= 0) return held;
  for (int i = 0; i < kMaxPointers; ++i) {
    if (!held_[i]) {
      held_[i] = true;
      keys_[i] = key;
      return i;
    }
  }
  return -1;
}

int PointerSlots::find(int64_t key) const {
  for (int i = 0; i < kMaxPointers; ++i)
    if (held_[i] && keys_[i] == key) return i;
  return -1;
}

int PointerSlots::release(int64_t key) {
  const int i = find(key);
  if (i >= 0) held_[i] = false;
  return i;
}

}  // namespace tf
