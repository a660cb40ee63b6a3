// The GL renderer drawing offscreen (EGL, Mesa's software rasteriser), checked pixel by pixel.
#include "platform/gl/gl_renderer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "platform/offscreen/offscreen_context.hpp"
#include "platform/platform.hpp"

namespace tf {
namespace {

namespace fs = std::filesystem;

struct Px {
  int r, g, b, a;
};

Vec3 sub(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 unit(Vec3 a) {
  const double l = std::sqrt(dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

// The play camera, and where a world point lands on the design screen through a left-handed
// pinhole camera with the renderer's field of view.
constexpr Vec3 kEye{240, 950, 550}, kTarget{240, 290, 0}, kUp{0, 0, 1};
struct ScreenPoint {
  int x, y;
};
ScreenPoint project(Vec3 p) {
  const Vec3 f = unit(sub(kTarget, kEye));
  const Vec3 r = unit(cross(kUp, f));
  const Vec3 u = cross(f, r);
  const Vec3 v = sub(p, kEye);
  const double t = std::tan(kFovYDegrees / 2 * std::numbers::pi / 180);
  const double aspect = kDesignWidth / kDesignHeight;
  const double x = kDesignWidth / 2 * (1 + dot(v, r) / (dot(v, f) * t * aspect));
  const double y = kDesignHeight / 2 * (1 - dot(v, u) / (dot(v, f) * t));
  return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

constexpr int kRed = make_colour(255, 0, 0), kGreen = make_colour(0, 255, 0),
              kBlue = make_colour(0, 0, 255), kWhite = make_colour(255, 255, 255),
              kYellow = make_colour(255, 255, 0);

void test_write_text(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Writes a PNG of w x h pixels coloured by fn(x, y) -> RGBA.
void write_png(const fs::path& file, int w, int h, const std::function<Px(int, int)>& fn) {
  fs::create_directories(file.parent_path());
  std::vector<uint8_t> data(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Px p = fn(x, y);
      uint8_t* d = &data[(static_cast<size_t>(y) * w + x) * 4];
      d[0] = static_cast<uint8_t>(p.r);
      d[1] = static_cast<uint8_t>(p.g);
      d[2] = static_cast<uint8_t>(p.b);
      d[3] = static_cast<uint8_t>(p.a);
    }
  ASSERT_TRUE(stbi_write_png(file.string().c_str(), w, h, 4, data.data(), w * 4));
}

fs::path font_file() {
  const fs::path assets = fs::path(TRIFRET_ASSETS_DIR) / "fonts" / "font0.ttf";
  return fs::exists(assets) ? assets
                            : fs::path("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
}

class GlRendererTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    context_ = new OffscreenContext(480, 800);
    assets_ = fs::temp_directory_path() / ("trifret_gl_test_" + std::to_string(::getpid()));
    fs::create_directories(assets_);
    // Four vertical bands along u: red, green, blue, yellow.
    write_png(assets_ / "textures" / "slot3.png", 64, 8, [](int x, int) {
      const Px bands[4] = {
          {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
      return bands[x / 16];
    });
    // White, alpha 30 on the left half and 50 on the right.
    write_png(assets_ / "textures" / "slot4.png", 64, 64, [](int x, int) {
      return Px{255, 255, 255, x < 32 ? 30 : 50};
    });
    // Quadrants: top-left red, top-right green, bottom-left blue, bottom-right yellow.
    const auto quadrants = [](int x, int y) {
      const Px q[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
      return q[(y >= 32 ? 2 : 0) + (x >= 32 ? 1 : 0)];
    };
    write_png(assets_ / "textures" / "slot5.png", 64, 64, quadrants);
    // A sky with holes over an opaque ground: the top quarter half see-through red, the rest
    // opaque green.
    write_png(assets_ / "textures" / "slot7.png", 32, 256, [](int, int y) {
      return y < 64 ? Px{255, 0, 0, 128} : Px{0, 255, 0, 255};
    });
    write_png(assets_ / "images" / "quads.png", 40, 20,
              [&](int x, int y) { return quadrants(x * 64 / 40, y * 64 / 20); });
  }
  static void TearDownTestSuite() {
    delete context_;
    fs::remove_all(assets_);
  }

  void SetUp() override {
    ASSERT_TRUE(context_->ok()) << context_->error();
    context_->make_current();
    r_ = std::make_unique<GlRenderer>(GlRendererOptions{assets_, font_file()});
    r_->set_display_size(480, 800);
  }
  void TearDown() override { r_.reset(); }

  void play_camera() {
    r_->set_3d(true);
    r_->set_projection(kEye, kTarget, kUp);
  }
  void finish() {
    r_->end_frame();
    pixels_ = r_->read_pixels();
  }
  Px at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * r_->display_width() + x) * 4;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2], pixels_[i + 3]};
  }
  Px at(ScreenPoint p) const { return at(p.x, p.y); }

  static OffscreenContext* context_;
  static fs::path assets_;
  std::unique_ptr<GlRenderer> r_;
  std::vector<uint8_t> pixels_;
};
OffscreenContext* GlRendererTest::context_ = nullptr;
fs::path GlRendererTest::assets_;

MATCHER_P4(IsRgb, r, g, b, tol, "") {
  return std::abs(arg.r - r) <= tol && std::abs(arg.g - g) <= tol && std::abs(arg.b - b) <= tol;
}
std::ostream& operator<<(std::ostream& o, const Px& p) {
  return o << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

TEST_F(GlRendererTest, BoxesAppearWhereTheLeftHandedPlayCameraPutsThem) {
  r_->set_clear_colour(0);
  r_->begin_frame();
  play_camera();
  r_->set_colour(kRed);
  r_->draw_box({330, 250, 0}, {390, 310, 40}, kNoTexture);
  r_->set_colour(kBlue);
  r_->draw_box({90, 250, 0}, {150, 310, 40}, kNoTexture);
  finish();
  const ScreenPoint red = project({360, 280, 40}), blue = project({120, 280, 40});
  EXPECT_GT(red.x, 300);  // world +x shows to the right
  EXPECT_LT(blue.x, 180);
  EXPECT_THAT(at(red), IsRgb(255, 0, 0, 0));
  EXPECT_THAT(at(blue), IsRgb(0, 0, 255, 0));
  EXPECT_THAT(at(project({240, 280, 40})), IsRgb(0, 0, 0, 0));
}

// Shown again between frames, what moves is drawn that far along and the rest where it was: a
// box moving down the neck, another turned and moving along its own x, a bar growing from its left
// end; the still box and the overlay stay.
TEST_F(GlRendererTest, AFrameShownAgainMovesOnlyWhatMovesAndAsFarAsItsTime) {
  r_->set_clear_colour(0);
  r_->begin_frame();
  play_camera();
  r_->set_colour(kRed);
  Motion down;
  down.world = {0, 200, 0};  // units a second
  r_->set_motion(down);
  r_->draw_box({330, 250, 0}, {390, 310, 40}, kNoTexture);
  Motion along;
  along.local = {0, -100, 0};  // in the box's turned terms: world +y
  r_->set_motion(along);
  r_->set_colour(kGreen);
  r_->transform_add_rotation_x(180);  // local (x, y, z) is world (x, -y, -z)
  r_->draw_box({90, -310, -40}, {150, -250, 0}, kNoTexture);
  r_->transform_identity();
  r_->set_motion({});
  r_->set_colour(kBlue);
  r_->draw_box({210, 450, 0}, {270, 510, 40}, kNoTexture);
  r_->set_3d(false);
  Motion grow;
  grow.stretch.x = 2;  // each second twice its length more, from its left end
  grow.origin = {20, 0, 0};
  r_->set_motion(grow);
  r_->set_colour(kYellow);
  r_->draw_rect_2d(20, 20, 70, 40, false);
  r_->set_motion({});
  r_->begin_overlay();
  r_->set_motion(down);  // the overlay never moves
  r_->set_colour(kWhite);
  r_->draw_rect_2d(400, 700, 460, 760, false);
  r_->end_overlay();
  finish();
  EXPECT_THAT(at(project({360, 280, 40})), IsRgb(255, 0, 0, 0));
  EXPECT_THAT(at(30, 30), IsRgb(255, 255, 0, 0));
  EXPECT_THAT(at(100, 30), IsRgb(0, 0, 0, 0));

  ASSERT_TRUE(r_->present_moved(0.25));  // 50 units down, 25 along x, the bar 75 long
  pixels_ = r_->read_pixels();
  EXPECT_THAT(at(project({360, 280 + 50, 40})), IsRgb(255, 0, 0, 0));
  EXPECT_THAT(at(project({360, 255, 40})), IsRgb(0, 0, 0, 0));  // left behind
  EXPECT_THAT(at(project({120, 280 + 25, 40})), IsRgb(0, 255, 0, 0));
  EXPECT_THAT(at(project({120, 255, 40})), IsRgb(0, 0, 0, 0));
  EXPECT_THAT(at(project({240, 480, 40})), IsRgb(0, 0, 255, 0));
  EXPECT_THAT(at(90, 30), IsRgb(255, 255, 0, 0));
  EXPECT_THAT(at(100, 30), IsRgb(0, 0, 0, 0));
  EXPECT_THAT(at(430, 730), IsRgb(255, 255, 255, 0));

  // Nothing moving, nothing to show again.
  r_->begin_frame();
  r_->set_colour(kBlue);
  r_->draw_rect_2d(0, 0, 10, 10, false);
  r_->end_frame();
  EXPECT_FALSE(r_->present_moved(0.25));
}

TEST_F(GlRendererTest, DepthTestHidesTheFartherBoxWhicheverIsDrawnFirst) {
  // The near box stands between the camera and the far one, on the line of sight to its centre.
  const Vec3 near_a{220, 500, 100}, near_b{260, 540, 140};
  const ScreenPoint centre = project({240, 540, 120});
  for (const bool near_first : {true, false}) {
    r_->begin_frame();
    play_camera();
    const auto draw_near = [&] {
      r_->set_colour(kGreen);
      r_->draw_box(near_a, near_b, kNoTexture);
    };
    if (near_first) draw_near();
    r_->set_colour(kRed);
    r_->draw_box({140, 150, -100}, {340, 350, 100}, kNoTexture);
    if (!near_first) draw_near();
    finish();
    EXPECT_THAT(at(centre), IsRgb(0, 255, 0, 0)) << "near first: " << near_first;
  }
  // With 3D drawing off there is no depth test: the later drawing covers.
  r_->begin_frame();
  r_->set_3d(false);
  r_->set_colour(kGreen);
  r_->draw_box({100, 100, 50}, {200, 200, 50}, kNoTexture);
  r_->set_colour(kRed);
  r_->draw_box({100, 100, -50}, {200, 200, -50}, kNoTexture);
  finish();
  EXPECT_THAT(at(150, 150), IsRgb(255, 0, 0, 0));
}

TEST_F(GlRendererTest, AlphaTestCutsTexelsBelowTheReference) {
  r_->set_clear_colour(kRed);
  struct Case {
    bool test;
    int ref;
    bool left_cut, right_cut;  // left texels have alpha 30, right ones 50
  } cases[] = {{false, 40, false, false},
               {true, 40, true, false},
               {true, 30, false, false},
               {true, 51, true, true},
               {true, 0, false, false}};
  for (const Case& c : cases) {
    r_->begin_frame();
    r_->set_alpha_test(c.test);
    r_->set_alpha_test_ref(c.ref);
    r_->draw_floor({0, 0, 0}, {480, 800, 0}, 4);  // 3D off: in screen units
    finish();
    const auto cut = [&](Px p) { return p.r == 255 && p.g == 0 && p.b == 0; };
    EXPECT_EQ(cut(at(100, 400)), c.left_cut) << c.test << " " << c.ref << at(100, 400);
    EXPECT_EQ(cut(at(380, 400)), c.right_cut) << c.test << " " << c.ref << at(380, 400);
  }
  // Kept texels blend by their alpha: 50/255 of white over red.
  EXPECT_THAT(at(380, 400), IsRgb(255, 50, 50, 2));

  // An opaque texture is cut too once the opacity brings it under the reference.
  r_->set_alpha_test(true);
  r_->set_alpha_test_ref(40);
  for (const auto& [opacity, cut] : {std::pair{1.0, false}, {0.1, true}, {0.2, false}}) {
    r_->begin_frame();
    r_->set_alpha(opacity);
    r_->draw_floor({0, 0, 0}, {480, 800, 0}, 5);
    finish();
    // The green and blue quadrants over the red background.
    for (const Px p : {at(380, 100), at(100, 700)})
      EXPECT_EQ(p.r == 255 && p.g == 0 && p.b == 0, cut) << opacity << p;
  }
  r_->set_alpha(1);
}

TEST_F(GlRendererTest, OpacityBlendsOverWhatIsBehind) {
  r_->set_clear_colour(kRed);
  r_->begin_frame();
  r_->set_colour(kBlue);
  for (const auto& [x, alpha] : {std::pair{0, 1.0}, {160, 0.5}, {320, 0.25}}) {
    r_->set_alpha(alpha);
    r_->draw_rect_2d(x, 0, x + 160, 800, false);
  }
  finish();
  EXPECT_THAT(at(80, 400), IsRgb(0, 0, 255, 1));
  EXPECT_THAT(at(240, 400), IsRgb(128, 0, 128, 2));
  EXPECT_THAT(at(400, 400), IsRgb(191, 0, 64, 2));
}

// In 3D a see-through drawing shows what is opaque behind it, even when the opaque one is drawn
// after it; see-through drawings keep their own order among themselves.
TEST_F(GlRendererTest, SeeThroughDrawingsBlendOverOpaqueOnesDrawnLater) {
  r_->set_clear_colour(kRed);
  r_->begin_frame();
  play_camera();
  const ScreenPoint centre = project({240, 540, 120});
  r_->set_alpha(0.5);
  r_->set_colour(kBlue);
  r_->draw_box({220, 500, 100}, {260, 540, 140}, kNoTexture);  // near, half see-through
  r_->set_alpha(1);
  r_->set_colour(kGreen);
  r_->draw_box({140, 150, -100}, {340, 350, 100}, kNoTexture);  // far, opaque, drawn later
  finish();
  // The half see-through box shows its far faces through its near ones, and both over green,
  // not over the red clear colour.
  EXPECT_THAT(at(centre), IsRgb(0, 64, 191, 2));
}

// A closed opaque box or cylinder seen from outside hides its far side, so only the faces
// towards the eye are made; seen from inside, all of them are; a see-through one shows all.
TEST_F(GlRendererTest, ClosedOpaqueSolidsMakeOnlyTheFacesTowardsTheEye) {
  struct Case {
    const char* what;
    bool cylinder;
    double alpha;
    Vec3 a, b;
    int fewest, most;  // vertices made
  } cases[] = {
      {"box outside", false, 1, {200, 400, 0}, {280, 480, 30}, 8, 12},
      {"box see-through", false, 0.5, {200, 400, 0}, {280, 480, 30}, 24, 24},
      {"box around the eye", false, 1, {-1000, -1000, -1000}, {2000, 2000, 2000}, 24, 24},
      {"cylinder outside", true, 1, {200, 400, 0}, {280, 480, 30}, 30, 60},
      {"cylinder see-through", true, 0.5, {200, 400, 0}, {280, 480, 30}, 100, 100},
      {"cylinder around the eye", true, 1, {-1000, -1000, -1000}, {2000, 2000, 2000}, 100, 100},
  };
  for (const Case& c : cases) {
    r_->begin_frame();
    play_camera();
    r_->set_alpha(c.alpha);
    r_->set_colour(kGreen);
    if (c.cylinder)
      r_->draw_cylinder(c.a, c.b, kNoTexture, true, 24);
    else
      r_->draw_box(c.a, c.b, kNoTexture);
    const int made = r_->pending_vertices();
    r_->set_alpha(1);
    finish();
    EXPECT_GE(made, c.fewest) << c.what;
    EXPECT_LE(made, c.most) << c.what;
    if (c.a.x < 0) {
      // From inside, the walls fill the view.
      EXPECT_GT(at(240, 400).g, 0) << c.what;
    }
  }
}

TEST_F(GlRendererTest, EachTransformStepAppliesAfterTheEarlierOnes) {
  // A 40-unit cube centred on the local point (0, 100, 0) ends up at `expect`.
  struct Case {
    const char* name;
    std::function<void(Renderer&)> steps;
    Vec3 expect;
  } cases[] = {
      {"rotate x then translate",
       [](Renderer& r) {
         r.transform_add_rotation_x(-90);
         r.transform_add_translation(240, 290, 0);
       },
       {240, 290, 100}},
      {"translate then rotate x",
       [](Renderer& r) {
         r.transform_add_translation(240, 290, 0);
         r.transform_add_rotation_x(-90);
       },
       {240, 0, 390}},
      {"rotate y then translate",
       [](Renderer& r) {
         r.transform_add_translation(100, -100, 0);
         r.transform_add_rotation_y(-90);
         r.transform_add_translation(240, 290, 0);
       },
       {240, 290, -100}},
  };
  for (const Case& c : cases) {
    r_->begin_frame();
    play_camera();
    r_->transform_identity();
    c.steps(*r_);
    r_->set_colour(kRed);
    r_->draw_box({-20, 80, -20}, {20, 120, 20}, kNoTexture);
    r_->transform_identity();
    finish();
    EXPECT_THAT(at(project(c.expect)), IsRgb(255, 0, 0, 0)) << c.name;
    for (const Case& other : cases) {
      if (&other == &c) continue;
      EXPECT_THAT(at(project(other.expect)), IsRgb(0, 0, 0, 0)) << c.name << " vs " << other.name;
    }
  }
}

TEST_F(GlRendererTest, TexturesFollowTheFaceAndCylinderConventions) {
  r_->begin_frame();
  play_camera();
  // Top face of a box: u along x, v along y from the first corner to the second.
  r_->draw_box({40, 200, 0}, {200, 360, 20}, 5);
  // A cylinder seen from the +y side: angle 0 (+x, right) is u = 0 (red), angle 90 (+y, facing
  // the camera) is u = 0.25, so its right front is red and its left front green.
  r_->draw_cylinder({280, 200, 0}, {440, 360, 100}, 3, true, 24);
  finish();
  EXPECT_THAT(at(project({80, 240, 20})), IsRgb(255, 0, 0, 8));  // near a: top-left of the image
  EXPECT_THAT(at(project({160, 240, 20})), IsRgb(0, 255, 0, 8));
  EXPECT_THAT(at(project({80, 320, 20})), IsRgb(0, 0, 255, 8));
  EXPECT_THAT(at(project({160, 320, 20})), IsRgb(255, 255, 0, 8));
  const double c = std::cos(std::numbers::pi / 4) * 80;
  EXPECT_THAT(at(project({360 + c, 280 + c, 30})), IsRgb(255, 0, 0, 8));
  EXPECT_THAT(at(project({360 - c, 280 + c, 30})), IsRgb(0, 255, 0, 8));
}

// A floor whose image has holes only in its top part is drawn as two pieces, the lower one with
// the opaque drawings; the picture is that of one floor: the sky blended, the ground opaque, and
// nothing missing or drawn twice where the pieces meet.
TEST_F(GlRendererTest, FloorWithHolesOnlyAtTheTopDrawsItsGroundAsOpaque) {
  r_->set_clear_colour(kBlue);
  r_->begin_frame();
  play_camera();
  r_->set_alpha_test(true);
  r_->set_alpha_test_ref(40);
  r_->draw_floor({100, 300, 0}, {380, 600, 0}, 7);
  r_->set_alpha_test(false);
  finish();
  EXPECT_EQ(r_->last_frame_stats().draw_calls, 2);
  EXPECT_THAT(at(project({240, 320, 0})), IsRgb(128, 0, 127, 2));  // half red over blue
  EXPECT_THAT(at(project({240, 500, 0})), IsRgb(0, 255, 0, 0));
  // Down the floor, across the cut (about a third of the way down) but away from where the image
  // itself turns from sky to ground (a quarter of the way): sky above, ground below, nothing
  // missing or drawn twice.
  for (const double x : {110.0, 160.0, 190.0, 240.0, 300.0, 370.0}) {
    for (double v = 0.02; v < 0.98; v += 0.002) {
      if (std::abs(v - 0.25) < 0.03) continue;
      const Px p = at(project({x, 300 + 300 * v, 0}));
      if (v < 0.25)
        EXPECT_THAT(p, IsRgb(128, 0, 127, 2)) << "x " << x << " v " << v;
      else
        EXPECT_THAT(p, IsRgb(0, 255, 0, 0)) << "x " << x << " v " << v;
    }
  }
}

TEST_F(GlRendererTest, ImagesAreCentredUntintedAndMirroredByNegativeScale) {
  r_->begin_frame();
  r_->set_colour(kBlue);                       // images ignore the colour
  r_->draw_image_2d("quads", 100, 100, 2, 2);  // 80 x 40 on screen
  r_->draw_image_2d("quads", 300, 100, -2, 2);
  r_->draw_image_2d("missing", 240, 500, 1, 1);  // a plain rectangle
  finish();
  EXPECT_THAT(at(70, 90), IsRgb(255, 0, 0, 0));
  EXPECT_THAT(at(130, 110), IsRgb(255, 255, 0, 0));
  EXPECT_THAT(at(330, 90), IsRgb(255, 0, 0, 0));  // mirrored: red now top-right
  EXPECT_THAT(at(270, 90), IsRgb(0, 255, 0, 0));
  EXPECT_THAT(at(145, 100), IsRgb(0, 0, 0, 0));  // 40 units either side of the centre
  EXPECT_THAT(at(135, 110), IsRgb(255, 255, 0, 0));
  EXPECT_THAT(at(240, 500), IsRgb(255, 255, 255, 0));
}

// Preloaded, every slot and image is in hand before the frame that first draws it: the files can
// go and the picture stays the same.
TEST_F(GlRendererTest, PreloadTakesEveryTextureAndImageAtOnce) {
  const fs::path copy = assets_.string() + "_preload";
  fs::copy(assets_, copy, fs::copy_options::recursive);
  {
    GlRenderer r(GlRendererOptions{copy, font_file()});
    r.set_display_size(480, 800);
    r.preload();
    fs::remove_all(copy);
    r.begin_frame();
    r.draw_image_2d("quads", 100, 100, 2, 2);
    r.set_3d(true);
    r.set_projection(kEye, kTarget, kUp);
    r.set_colour(kWhite);
    r.transform_identity();
    r.draw_floor({0, 200, 0}, {480, 600, 0}, 5);
    r.end_frame();
    pixels_ = r.read_pixels();
  }
  EXPECT_THAT(at(70, 90), IsRgb(255, 0, 0, 0));
  EXPECT_THAT(at(130, 110), IsRgb(255, 255, 0, 0));
  // The floor's quadrants: its far half (y 200..400) red and green, its near half blue and yellow.
  EXPECT_THAT(at(project({120, 300, 0})), IsRgb(255, 0, 0, 8));
  EXPECT_THAT(at(project({360, 500, 0})), IsRgb(255, 255, 0, 8));
}

// Warmed up between frames, every slot and image is in hand before a frame first draws it, and
// the warm-up's own drawing never shows: the frame after it is the frame drawn without it.
TEST_F(GlRendererTest, WarmingUpBetweenFramesTakesEveryPictureAndLeavesNoTrace) {
  const auto draw = [](GlRenderer& r) {
    r.draw_image_2d("quads", 100, 100, 2, 2);
    r.set_3d(true);
    r.set_projection(kEye, kTarget, kUp);
    r.set_colour(kWhite);
    r.transform_identity();
    r.draw_floor({0, 200, 0}, {480, 600, 0}, 5);
    r.set_alpha(0.5);
    r.draw_box({100, 300, 0}, {200, 400, 40}, 4);
    r.set_alpha(1);
    r.set_3d(false);
    r.draw_text_2d(20, 20, "Warm", 0.5);
  };
  r_->begin_frame();
  draw(*r_);
  finish();
  const std::vector<uint8_t> cold = pixels_;

  const fs::path copy = assets_.string() + "_warm";
  fs::copy(assets_, copy, fs::copy_options::recursive);
  {
    GlRenderer r(GlRendererOptions{copy, font_file()});
    r.set_display_size(480, 800);
    r.begin_frame();
    r.end_frame();
    int steps = 0;
    while (r.warm_up_step()) ++steps;
    EXPECT_GT(steps, 5 * 12);  // five pictures, and every way to draw with each
    EXPECT_FALSE(r.warm_up_step());
    fs::remove_all(copy);
    draw(r);
    r.end_frame();
    pixels_ = r.read_pixels();
  }
  EXPECT_EQ(pixels_, cold);
}

TEST_F(GlRendererTest, RectanglesReachingFarOffScreenFillToTheEdge) {
  // A stored best of 1e99 makes a thumbnail bar that long: it fills to the screen's edge.
  const struct {
    double x1, x2;
    bool outline;
  } cases[] = {{100, 1e99, false}, {-1e99, 100, false}, {-1e300, 1e300, false}, {100, 1e99, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << ".." << c.x2 << (c.outline ? " outline" : ""));
    r_->begin_frame();
    r_->set_colour(kGreen);
    r_->draw_rect_2d(c.x1, 100, c.x2, 130, c.outline);
    finish();
    const int inside_left = c.x1 < 0 ? 0 : 101, inside_right = c.x2 > 479 ? 479 : 99;
    EXPECT_THAT(at(inside_left, c.outline ? 100 : 115), IsRgb(0, 255, 0, 0));
    EXPECT_THAT(at(inside_right, c.outline ? 100 : 115), IsRgb(0, 255, 0, 0));
    EXPECT_THAT(at(240, 140), IsRgb(0, 0, 0, 0));  // below it
  }
}

TEST_F(GlRendererTest, PointLightFallsOffLinearlyToItsRange) {
  struct Case {
    double range;
    int ambient;
    int expect;  // grey level of a white floor under the light
  } cases[] = {{200, 0, 128},
               {100, 0, 0},
               {400, 0, 191},
               {200, make_colour(64, 64, 64), 191},
               {50, make_colour(64, 64, 64), 64}};
  for (const Case& c : cases) {
    r_->begin_frame();
    play_camera();
    r_->set_lighting(true);
    r_->set_ambient(c.ambient);
    r_->light_define_point(1, {240, 290, 100}, c.range, kWhite);
    r_->light_enable(1, true);
    r_->set_colour(kWhite);
    r_->draw_floor({235, 285, 0}, {245, 295, 0}, kNoTexture);
    finish();
    EXPECT_THAT(at(project({240, 290, 0})), IsRgb(c.expect, c.expect, c.expect, 3)) << c.range;
    r_->light_enable(1, false);
    r_->set_lighting(false);
  }
}

TEST_F(GlRendererTest, DirectionalLightShinesAlongItsDirection) {
  // A box's top face, under a light shining straight down, then up; its colour is tinted.
  for (const auto& [dir, expect] :
       {std::pair{Vec3{0, 0, -1}, 255}, {Vec3{0, 0, 1}, 64}, {Vec3{1, 0, -1}, 244}}) {
    r_->begin_frame();
    play_camera();
    r_->set_lighting(true);
    r_->set_ambient(make_colour(64, 64, 64));
    r_->light_define_direction(2, dir, kWhite);
    r_->light_enable(2, true);
    r_->set_colour(kYellow);
    r_->draw_box({200, 250, 0}, {280, 330, 20}, kNoTexture);
    finish();
    // 1 + cos 45 is above 1 and clamps; 64 + 0.707 * 255 = 244.
    EXPECT_THAT(at(project({240, 290, 20})),
                IsRgb(std::min(expect, 255), std::min(expect, 255), 0, 3))
        << dir.x << "," << dir.z;
    r_->light_enable(2, false);
    r_->set_lighting(false);
  }
}

TEST_F(GlRendererTest, FogMixesTowardsItsColourByDepth) {
  // Two small boxes 2000 and 3000 units ahead of the eye, side by side (moving along x changes
  // no depth), fog from 1500 to 3500.
  const Vec3 f = unit(sub(kTarget, kEye));
  const auto ahead = [&](double d) {
    return Vec3{kEye.x + f.x * d + (d - 2500) * 0.3, kEye.y + f.y * d, kEye.z + f.z * d};
  };
  r_->begin_frame();
  play_camera();
  r_->set_fog(true, kBlue, 1500, 3500);
  r_->set_colour(kRed);
  for (double d : {2000.0, 3000.0}) {
    const Vec3 p = ahead(d);
    r_->draw_box({p.x - 30, p.y - 30, p.z - 30}, {p.x + 30, p.y + 30, p.z + 30}, kNoTexture);
  }
  finish();
  EXPECT_THAT(at(project(ahead(2000))), IsRgb(191, 0, 64, 6));
  EXPECT_THAT(at(project(ahead(3000))), IsRgb(64, 0, 191, 6));
}

TEST_F(GlRendererTest, TextHangsFromItsTopLeftCorner) {
  r_->begin_frame();
  r_->set_colour(kGreen);
  r_->draw_text_2d(100, 100, "8", 1);
  r_->draw_text_2d(100, 300, "8", 2);
  finish();
  const auto box = [&](int x0, int y0, int x1, int y1) {
    int lit = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) lit += at(x, y).g > 128;
    return lit;
  };
  EXPECT_GT(box(100, 100, 135, 150), 200);
  EXPECT_EQ(box(60, 60, 100, 160), 0);      // nothing left of the corner
  EXPECT_EQ(box(100, 60, 140, 100), 0);     // nor above it
  EXPECT_EQ(box(140, 100, 200, 160), 0);    // one digit is 35 units wide
  EXPECT_GT(box(135, 300, 170, 400), 100);  // twice the size reaches further
  EXPECT_NEAR(r_->text_width("8"), 35, 0.5);
}

TEST_F(GlRendererTest, OverlayDrawsInDisplayPixelsWithItsOwnStateAndRestoresTheGames) {
  r_->set_clear_colour(0);
  r_->begin_frame();
  r_->set_colour(kRed);
  r_->set_alpha(0.5);
  r_->set_3d(true);
  r_->begin_overlay();
  r_->draw_rect_2d(0, 0, 40, 40, false);  // opaque white, whatever the game had set
  r_->end_overlay();
  r_->set_3d(false);
  r_->draw_rect_2d(100, 100, 140, 140, false);  // the game's red at half opacity again
  finish();
  EXPECT_THAT(at(20, 20), IsRgb(255, 255, 255, 0));
  EXPECT_THAT(at(120, 120), IsRgb(128, 0, 0, 2));
}

TEST_F(GlRendererTest, OneDrawCallPerRunOfTheSameTextureAndPass) {
  r_->begin_frame();
  play_camera();
  for (int i = 0; i < 50; ++i) {
    r_->set_colour(make_colour(i * 5, 0, 0));
    r_->transform_identity();
    r_->transform_add_translation(i * 3, 0, 0);
    r_->draw_box({100, 200, 0}, {120, 220, 20}, kNoTexture);
    r_->draw_cylinder({100, 250, 0}, {120, 270, 20}, kNoTexture, true, 24);
  }
  r_->transform_identity();
  r_->end_frame();
  EXPECT_EQ(r_->last_frame_stats().draw_calls, 1);
  r_->begin_frame();
  play_camera();
  for (int i = 0; i < 5; ++i) {
    r_->draw_box({100, 200, 0}, {120, 220, 20}, 3);
    r_->draw_box({100, 200, 0}, {120, 220, 20}, 5);
  }
  r_->set_3d(false);
  r_->draw_rect_2d(0, 0, 10, 10, false);
  r_->end_frame();
  EXPECT_EQ(r_->last_frame_stats().draw_calls, 11);
}

// Frames of changing size, one after another, as a play draws them: each shows exactly its own
// drawing, whichever buffers it lands in, and the renderer never hands over more than a few
// frames ahead of the GPU.
TEST_F(GlRendererTest, FramesOfChangingSizeEachShowTheirOwnDrawingAndFewQueueUp) {
  const int counts[] = {1, 40, 2, 120, 3, 1, 200, 5, 60, 1, 1, 230};
  r_->set_clear_colour(kBlue);
  for (size_t f = 0; f < std::size(counts); ++f) {
    r_->begin_frame();
    r_->set_3d(false);
    // counts[f] strips 2 units wide from the left edge, red in even frames and green in odd.
    r_->set_colour(f % 2 ? kGreen : kRed);
    for (int i = 0; i < counts[f]; ++i) r_->draw_rect_2d(i * 2, 100, i * 2 + 2, 140, false);
    finish();
    EXPECT_LE(r_->frames_in_flight(), GlRenderer::kFramesInFlight) << "frame " << f;
    const int right = counts[f] * 2;  // last red or green column + 1
    const Px inside = at(right - 1, 120), outside = at(right + 1, 120);
    if (f % 2)
      EXPECT_THAT(inside, IsRgb(0, 255, 0, 0)) << "frame " << f;
    else
      EXPECT_THAT(inside, IsRgb(255, 0, 0, 0)) << "frame " << f;
    EXPECT_THAT(outside, IsRgb(0, 0, 255, 0)) << "frame " << f;
  }
  // Without reading pixels back, which waits for the GPU by itself.
  for (int f = 0; f < 10; ++f) {
    r_->begin_frame();
    r_->set_3d(false);
    r_->draw_rect_2d(0, 0, 480, 800, false);
    r_->end_frame();
    EXPECT_LE(r_->frames_in_flight(), GlRenderer::kFramesInFlight) << "frame " << f;
  }
}

TEST(GlRendererLetterbox, DesignScreenFitsCentredWithBlackBars) {
  // The bars as drawn (where the design screen sits: tests/platform/common/letterbox_test.cpp).
  OffscreenContext wide(800, 800);
  ASSERT_TRUE(wide.ok()) << wide.error();
  std::vector<uint8_t> px;
  {
    GlRenderer r(GlRendererOptions{"/nonexistent", font_file()});
    r.set_display_size(800, 800);
    r.set_clear_colour(kBlue);
    r.begin_frame();
    r.set_colour(kRed);
    r.draw_rect_2d(-100, 0, 0, 800, false);  // off the design screen: stays in the bar
    r.draw_rect_2d(470, 790, 480, 800, false);
    r.end_frame();
    px = r.read_pixels();
  }
  const auto at = [&](int x, int y) {
    const uint8_t* p = &px[(static_cast<size_t>(y) * 800 + x) * 4];
    return Px{p[0], p[1], p[2], p[3]};
  };
  EXPECT_THAT(at(80, 400), IsRgb(0, 0, 0, 0));
  EXPECT_THAT(at(720, 400), IsRgb(0, 0, 0, 0));
  EXPECT_THAT(at(170, 400), IsRgb(0, 0, 255, 0));
  EXPECT_THAT(at(635, 795), IsRgb(255, 0, 0, 0));  // design (475, 795) is display (635, 795)
}

// Bars filled with the scene: the clear colour, and a backdrop image's edges drawn out into them.
TEST(GlRendererBars, TheSceneCarriesOnIntoTheBars) {
  const fs::path assets =
      fs::temp_directory_path() / ("trifret_gl_bars_" + std::to_string(::getpid()));
  // Edges in four colours: top row red, bottom row blue, left column green, right column yellow;
  // white inside.
  write_png(assets / "images" / "backdrop.png", 48, 80, [](int x, int y) {
    if (y == 0) return Px{255, 0, 0, 255};
    if (y == 79) return Px{0, 0, 255, 255};
    if (x == 0) return Px{0, 255, 0, 255};
    if (x == 47) return Px{255, 255, 0, 255};
    return Px{255, 255, 255, 255};
  });
  constexpr int kMagenta = make_colour(255, 0, 255);
  const Px black{0, 0, 0, 0}, red{255, 0, 0, 0}, blue{0, 0, 255, 0}, green{0, 255, 0, 0},
      yellow{255, 255, 0, 0}, magenta{255, 0, 255, 0}, white{255, 255, 255, 0};
  struct Probe {
    int x, y;
    Px want;
  };
  struct Case {
    const char* what;
    int w, h;
    bool fill, backdrop;
    Insets safe;
    std::vector<Probe> probes;
    bool backdrop_frame_before = false;  // the menus, then a frame without a backdrop (play)
  } cases[] = {
      {"portrait, black bars", 480, 1000, false, true, {}, {{240, 50, black}, {240, 950, black}}},
      {"portrait, backdrop",
       480,
       1000,
       true,
       true,
       {},
       {{240, 50, red}, {5, 2, red}, {240, 950, blue}, {240, 500, white}}},
      {"landscape, backdrop", 800, 800, true, true, {}, {{80, 400, green}, {720, 400, yellow}}},
      {"portrait, clear colour",
       480,
       1000,
       true,
       false,
       {},
       {{240, 50, magenta}, {240, 950, magenta}}},
      {"after the menus",
       480,
       1000,
       true,
       false,
       {},
       {{240, 50, magenta}, {240, 950, magenta}},
       true},
      {"notch, backdrop",
       480,
       1000,
       true,
       true,
       {0, 300, 0, 0},
       {{240, 150, red}, {10, 600, green}, {470, 600, yellow}, {240, 600, white}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OffscreenContext context(c.w, c.h);
    ASSERT_TRUE(context.ok()) << context.error();
    std::vector<uint8_t> px;
    {
      GlRendererOptions options{assets, font_file()};
      options.fill_bars = c.fill;
      GlRenderer r(options);
      r.set_display_size(c.w, c.h);
      r.set_safe_area(c.safe);
      r.set_clear_colour(kMagenta);
      r.begin_frame();
      if (c.backdrop_frame_before) {
        r.draw_image_2d("backdrop", 240, 400, 10, 10);
        r.end_frame();
      }
      if (c.backdrop) r.draw_image_2d("backdrop", 240, 400, 10, 10);
      r.end_frame();
      px = r.read_pixels();
    }
    for (const Probe& p : c.probes) {
      const uint8_t* q = &px[(static_cast<size_t>(p.y) * c.w + p.x) * 4];
      EXPECT_THAT((Px{q[0], q[1], q[2], q[3]}), IsRgb(p.want.r, p.want.g, p.want.b, 0))
          << "at " << p.x << ", " << p.y;
    }
  }
  fs::remove_all(assets);
}

// What the overlay draws (the banner) stays over the filled bars.
TEST(GlRendererBars, TheOverlayStaysOverThem) {
  const fs::path assets =
      fs::temp_directory_path() / ("trifret_gl_bars_overlay_" + std::to_string(::getpid()));
  write_png(assets / "images" / "backdrop.png", 4, 4, [](int, int) { return Px{255, 0, 0, 255}; });
  OffscreenContext context(480, 1000);
  ASSERT_TRUE(context.ok()) << context.error();
  std::vector<uint8_t> px;
  {
    GlRendererOptions options{assets, font_file()};
    options.fill_bars = true;
    GlRenderer r(options);
    r.set_display_size(480, 1000);
    r.begin_frame();
    r.draw_image_2d("backdrop", 240, 400, 120, 200);
    r.begin_overlay();
    r.set_colour(kGreen);
    r.draw_rect_2d(200, 0, 280, 50, false);
    r.end_overlay();
    r.end_frame();
    px = r.read_pixels();
  }
  const auto at = [&](int x, int y) {
    const uint8_t* q = &px[(static_cast<size_t>(y) * 480 + x) * 4];
    return Px{q[0], q[1], q[2], q[3]};
  };
  EXPECT_THAT(at(240, 25), IsRgb(0, 255, 0, 0));
  EXPECT_THAT(at(100, 25), IsRgb(255, 0, 0, 0));
  fs::remove_all(assets);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

TEST_F(GlRendererTest, ARegisteredImageDrawsFromItsOwnFileAndFollowsANewOne) {
  const fs::path red = assets_ / "outside" / "red.png", green = assets_ / "outside" / "green.png";
  write_png(red, 20, 20, [](int, int) { return Px{255, 0, 0, 255}; });
  write_png(green, 20, 20, [](int, int) { return Px{0, 255, 0, 255}; });
  for (const auto& [file, colour] :
       {std::pair{red, Px{255, 0, 0, 255}}, std::pair{green, Px{0, 255, 0, 255}}}) {
    r_->register_image("label:song", file.string());
    r_->begin_frame();
    r_->draw_image_2d("label:song", 100, 100, 2, 2);
    finish();
    EXPECT_THAT(at(85, 115), IsRgb(colour.r, colour.g, colour.b, 0)) << file;
    EXPECT_THAT(at(115, 85), IsRgb(colour.r, colour.g, colour.b, 0)) << file;
  }
}

TEST_F(GlRendererTest, APictureDecodedToFitDrawsFromItsPixelsUntilForgotten) {
  const fs::path file = assets_ / "outside" / "big.png";
  // 400 x 200: the left half red, the right half green.
  write_png(file, 400, 200, [](int x, int) {
    return x < 200 ? Px{255, 0, 0, 255} : Px{0, 255, 0, 255};
  });
  Pixels p;
  std::string why;
  ASSERT_TRUE(r_->decode_png_fit(file.string(), 40, 40, p, &why)) << why;
  EXPECT_EQ(p.w, 40);
  EXPECT_EQ(p.h, 20);
  EXPECT_EQ(p.rgba[0], 255);
  EXPECT_EQ(p.rgba[39 * 4 + 1], 255);
  test_write_text(assets_ / "outside" / "junk.png", "not a picture");
  EXPECT_FALSE(r_->decode_png_fit((assets_ / "outside" / "junk.png").string(), 40, 40, p, &why));
  EXPECT_FALSE(why.empty());

  ASSERT_TRUE(r_->decode_png_fit(file.string(), 40, 40, p, &why));
  r_->set_image("thumb", p);
  r_->begin_frame();
  r_->draw_image_2d("thumb", 100, 100, 2, 2);  // 80 x 40 on screen
  Motion down;
  down.world = {0, 100, 0};
  r_->set_motion(down);  // something moving: the frame is shown again moved on
  r_->draw_rect_2d(300, 300, 310, 310, false);
  r_->set_motion({});
  r_->forget_image("thumb");  // this frame still shows it
  finish();
  EXPECT_THAT(at(70, 100), IsRgb(255, 0, 0, 0));
  EXPECT_THAT(at(130, 100), IsRgb(0, 255, 0, 0));
  // And so does the same frame shown again.
  ASSERT_TRUE(r_->present_moved(0.1));
  pixels_ = r_->read_pixels();
  EXPECT_THAT(at(70, 100), IsRgb(255, 0, 0, 0));
  EXPECT_THAT(at(130, 100), IsRgb(0, 255, 0, 0));
  r_->begin_frame();
  r_->draw_image_2d("thumb", 100, 100, 2, 2);  // gone: the plain rectangle
  finish();
  EXPECT_THAT(at(70, 100), IsRgb(255, 255, 255, 0));
}

}  // namespace
}  // namespace tf
