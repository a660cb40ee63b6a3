// The particle facility: a system that advances its particles once per frame and is drawn on
// demand, a particle type (speed, direction, life, opacity) and an emitter streaming particles
// from a rectangle. Randomness comes from the runtime's seeded source, so runs repeat exactly.
#pragma once

#include <cstddef>
#include <vector>

#include "core/random.hpp"

namespace tf {

class Renderer;

struct ParticleType {
  double speed_min = 1, speed_max = 1, speed_incr = 0, speed_wiggle = 0;
  double direction = 0;  // degrees counter-clockwise from +x, y growing downward
  int life = 100;        // frames
  double alpha = 1;
  double size = 4;  // the facility's default look: small white squares
  int colour = 16777215;
};

struct ParticleEmitter {
  const ParticleType* type = nullptr;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int per_frame = 0;
};

struct Particle {
  double x, y, speed, base_speed, wiggle_phase;
  int age;
};

class ParticleSystem {
 public:
  // One frame: emitters stream, every particle moves by its speed and direction, ages, and goes
  // after its life.
  void advance(Random& random);
  // Draws the particles at (x, y, z) of the current transform; with the frames a second, each
  // with the motion its next advance gives it (none for one that goes then).
  void draw(Renderer& r, double z, double frames_per_second = 0) const;
  std::vector<ParticleEmitter>& emitters() { return emitters_; }
  const std::vector<Particle>& particles() const { return particles_; }
  const ParticleType* type_of(size_t i) const { return types_[i]; }

 private:
  std::vector<ParticleEmitter> emitters_;
  std::vector<Particle> particles_;
  std::vector<const ParticleType*> types_;
};

}  // namespace tf
