#include "core/particles.hpp"

#include <cmath>
#include <numbers>

#include "platform/renderer.hpp"

namespace tf {

void ParticleSystem::advance(Random& random) {
  for (size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    const ParticleType& t = *types_[i];
    if (++p.age >= t.life) {
      particles_[i] = particles_.back();
      particles_.pop_back();
      types_[i] = types_.back();
      types_.pop_back();
      continue;
    }
    ++i;
  }
  const ParticleType* cached = nullptr;
  double dx = 0, dy = 0;
  for (size_t i = 0; i < particles_.size(); ++i) {
    Particle& p = particles_[i];
    const ParticleType& t = *types_[i];
    if (&t != cached) {
      const double a = t.direction * std::numbers::pi / 180.0;
      dx = std::cos(a);
      dy = -std::sin(a);  // y grows downward
      cached = &t;
    }
    p.base_speed += t.speed_incr;
    // The wiggle wavers the speed by up to its amount either way: a triangle wave with a period of
    // 16 frames, each particle starting at its own phase.
    p.wiggle_phase += 0.25;
    if (p.wiggle_phase >= 4.0) p.wiggle_phase -= 4.0;
    const double tri = p.wiggle_phase < 2 ? p.wiggle_phase - 1 : 3 - p.wiggle_phase;
    p.speed = p.base_speed + t.speed_wiggle * tri;
    p.x += p.speed * dx;
    p.y += p.speed * dy;
  }
  for (const ParticleEmitter& e : emitters_) {
    if (!e.type) continue;
    for (int k = 0; k < e.per_frame; ++k) {
      Particle p{};
      p.x = random.uniform(e.x1, e.x2);
      p.y = random.uniform(e.y1, e.y2);
      p.base_speed = random.uniform(e.type->speed_min, e.type->speed_max);
      p.speed = p.base_speed;
      p.wiggle_phase = random.uniform(0, 4);
      p.age = 0;
      particles_.push_back(p);
      types_.push_back(e.type);
    }
  }
}

namespace {
// How far the next advance moves a particle along its direction.
double next_speed(const Particle& p, const ParticleType& t) {
  double phase = p.wiggle_phase + 0.25;
  if (phase >= 4.0) phase -= 4.0;
  const double tri = phase < 2 ? phase - 1 : 3 - phase;
  return p.base_speed + t.speed_incr + t.speed_wiggle * tri;
}
}  // namespace

void ParticleSystem::draw(Renderer& r, double z, double frames_per_second) const {
  // A type's direction is the same for all its particles, which mostly come in runs of a type.
  const ParticleType* along_of = nullptr;
  double along_x = 0, along_y = 0;
  for (size_t i = 0; i < particles_.size(); ++i) {
    const ParticleType& t = *types_[i];
    if (frames_per_second > 0) {
      Motion m;
      if (particles_[i].age + 1 < t.life) {
        if (along_of != &t) {
          const double a = t.direction * std::numbers::pi / 180.0;
          along_of = &t;
          along_x = std::cos(a);
          along_y = -std::sin(a);
        }
        const double v = next_speed(particles_[i], t) * frames_per_second;
        m.local = {v * along_x, v * along_y, 0};
      }
      r.set_motion(m);
    }
    r.draw_particle({particles_[i].x, particles_[i].y, z}, t.size, t.colour, t.alpha);
  }
}

}  // namespace tf
