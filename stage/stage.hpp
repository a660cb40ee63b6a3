// The play screen's scenery, HUD, backdrop and effects. Each item draws itself anew every frame
// through the renderer; every item that sets a transform leaves the identity behind.
#pragma once

#include <memory>

#include "core/game.hpp"
#include "core/particles.hpp"

namespace tf {

inline constexpr int kLightBlueGrey = 207 | (216 << 8) | (220 << 16);

// Scenery
class Luz : public GameEntity {
 public:
  void create() override;
  void draw() override;
};
class Luz2 : public GameEntity {
 public:
  void create() override;
  void draw() override;
};
class Mastil : public GameEntity {
 public:
  void draw() override;
};
class Limite : public GameEntity {
 public:
  void draw() override;
};
class Line2 : public GameEntity {
 public:
  void draw() override;
};
class Trasto : public GameEntity {
 public:
  void step() override;
  void draw() override;
};
class Base : public GameEntity {
 public:
  double tamano = 45;
  void draw() override;
  void report_fields(Json& out) const override;
};

// HUD
class Bar : public GameEntity {
 public:
  void draw() override;
};
class Bar2 : public GameEntity {
 public:
  void draw() override;
};
class BarAcierto : public GameEntity {
 public:
  void draw() override;
};
class BotonPause : public GameEntity {
 public:
  void draw() override;
};
class Tiempo : public GameEntity {
 public:
  void draw() override;
};
class Puntos : public GameEntity {
 public:
  void draw() override;
};
// Left x offset of the hit counter's text for a count.
double puntos_offset(double count);

// Backdrop and effects
class FondoColores : public GameEntity {
 public:
  double sat = 0, value = 0;
  void create() override;
  void step() override;
  void report_fields(Json& out) const override;
};
class FondoImagen : public GameEntity {
 public:
  void draw() override;
};
class Mascara : public GameEntity {
 public:
  double fondo = 17;
  void create() override;
  void timer(int index) override;
  void draw() override;
  void report_fields(Json& out) const override;
};
class Particulas : public GameEntity {
 public:
  void create() override;
  void begin_step() override;
  void draw() override;
  void report_fields(Json& out) const override;

  std::unique_ptr<ParticleSystem> PartSystem;
  std::unique_ptr<ParticleType> PartType;
  std::unique_ptr<ParticleEmitter> PartEmmiter;
};

// A white-tinted textured floor in a frame tilted about x, drawn opaque with alpha testing on, from
// the identity and back to it.
void draw_image_floor(Renderer& r, double tilt_degrees, Vec3 a, Vec3 b, int texture);

// Hue, saturation and value on 0..255 to a 24-bit colour; any hue is accepted (it wraps).
int hsv_colour(double hue, double sat, double value);

// Width and height of the play screen in layout units.
inline constexpr double kPlayW = 480, kPlayH = 800;

}  // namespace tf
