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
  for (size_t i = 0; i < particles_.size(); ++i) {
    Particle& p = particles_[i];
    const ParticleType& t = *types_[i];
    p.base_speed += t.speed_incr;
    // The wiggle wavers the speed by up to its amount either way, on a slow per-particle swing.
    p.wiggle_phase += 0.25;
    p.speed = p.base_speed + t.speed_wiggle * std::sin(p.wiggle_phase);
    const double a = t.direction * std::numbers::pi / 180.0;
    p.x += p.speed * std::cos(a);
    p.y -= p.speed * std::sin(a);
  }
  for (const ParticleEmitter& e : emitters_) {
    if (!e.type) continue;
    for (int k = 0; k < e.per_frame; ++k) {
      Particle p{};
      p.x = random.uniform(e.x1, e.x2);
      p.y = random.uniform(e.y1, e.y2);
      p.base_speed = random.uniform(e.type->speed_min, e.type->speed_max);
      p.speed = p.base_speed;
      p.wiggle_phase = random.uniform(0, 2 * std::numbers::pi);
      p.age = 0;
      particles_.push_back(p);
      types_.push_back(e.type);
    }
  }
}

void ParticleSystem::draw(Renderer& r, double z) const {
  for (size_t i = 0; i < particles_.size(); ++i) {
    const ParticleType& t = *types_[i];
    r.draw_particle({particles_[i].x, particles_[i].y, z}, t.size, t.colour, t.alpha);
  }
}

}  // namespace tf
