// The desktop platform on SDL's offscreen video driver and dummy sound driver: input from
// synthetic SDL events and SDL's virtual pads, and the letterbox mapping.
#include "platform/desktop/desktop_platform.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/type_ids.hpp"
#include "songs/song_start.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

namespace fs = std::filesystem;
using Kind = PointerEvent::Kind;

TEST(PointerSlots, NumbersInOrderOfArrivalReuseFreedOnesAndIgnoreAFifth) {
  PointerSlots s;
  EXPECT_EQ(s.press(10), 0);
  EXPECT_EQ(s.press(11), 1);
  EXPECT_EQ(s.press(12), 2);
  EXPECT_EQ(s.release(11), 1);
  EXPECT_EQ(s.press(13), 1);  // the freed number comes back
  EXPECT_EQ(s.press(14), 3);
  EXPECT_EQ(s.press(15), -1);  // a fifth finger at once gets none
  EXPECT_EQ(s.release(15), -1);
  EXPECT_EQ(s.find(14), 3);
  EXPECT_EQ(s.press(14), 3);  // pressed twice: still one pointer
  EXPECT_EQ(s.release(10), 0);
  EXPECT_EQ(s.find(10), -1);
}

class DesktopPlatformTest : public ::testing::Test {
 protected:
  // One platform for all the tests of a process: SDL shuts the GL driver down with the window,
  // and the driver's unloading shows as leaks the sanitizers cannot attribute.
  static void SetUpTestSuite() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    save_ = new fs::path(fs::temp_directory_path() /
                         ("trifret_desktop_test_" + std::to_string(::getpid())));
    DesktopOptions o;
    o.assets_dir = TRIFRET_ASSETS_DIR;
    o.save_dir = *save_;
    platform_ = new DesktopPlatform(o);
  }
  static void TearDownTestSuite() { fs::remove_all(*save_); }

  void SetUp() override {
    p_ = platform_;
    // The window was made to fit the (virtual) desktop; the tests want the design size.
    SDL_SetWindowSize(p_->window(), 480, 800);
    p_->poll_input();  // the window's own events
  }

  static DesktopPlatform* platform_;
  static fs::path* save_;
  DesktopPlatform* p_ = nullptr;

  static void finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID touch = 1) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
  }
  static void mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.which = which;
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.which = which;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
    }
    SDL_PushEvent(&e);
  }
  static void key(SDL_Keycode k, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    e.key.repeat = repeat;
    SDL_PushEvent(&e);
  }
};
DesktopPlatform* DesktopPlatformTest::platform_ = nullptr;
fs::path* DesktopPlatformTest::save_ = nullptr;

TEST_F(DesktopPlatformTest, FingersArePointersInOrderOfArrivalInScreenUnits) {
  finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f);
  finger(SDL_FINGERDOWN, 8, 0.25f, 0.75f);
  finger(SDL_FINGERMOTION, 8, 0.25f, 0.8f);
  finger(SDL_FINGERUP, 7, 0.5f, 0.5f);
  finger(SDL_FINGERDOWN, 9, 0.1f, 0.1f);
  for (int id = 20; id < 23; ++id) finger(SDL_FINGERDOWN, id, 0.9f, 0.9f);  // the last is a fifth
  finger(SDL_FINGERUP, 22, 0.9f, 0.9f);
  const InputFrame in = p_->poll_input();
  struct Expect {
    Kind kind;
    int pointer;
    double x, y;
  } expect[] = {{Kind::kDown, 0, 240, 400}, {Kind::kDown, 1, 120, 600}, {Kind::kMove, 1, 120, 640},
                {Kind::kUp, 0, 240, 400},   {Kind::kDown, 0, 48, 80},   {Kind::kDown, 2, 432, 720},
                {Kind::kDown, 3, 432, 720}};
  ASSERT_EQ(in.pointers.size(), std::size(expect));
  for (size_t i = 0; i < std::size(expect); ++i) {
    EXPECT_EQ(in.pointers[i].kind, expect[i].kind) << i;
    EXPECT_EQ(in.pointers[i].pointer, expect[i].pointer) << i;
    EXPECT_NEAR(in.pointers[i].x, expect[i].x, 0.01) << i;
    EXPECT_NEAR(in.pointers[i].y, expect[i].y, 0.01) << i;
  }
  for (int id : {8, 9, 20, 21}) finger(SDL_FINGERUP, id, 0, 0);
  EXPECT_EQ(p_->poll_input().pointers.size(), 4u);
}

TEST_F(DesktopPlatformTest, OneClickIsOnePressWhateverSdlMakesUp) {
  mouse(SDL_MOUSEBUTTONDOWN, 100, 200);
  mouse(SDL_MOUSEMOTION, 110, 210);
  mouse(SDL_MOUSEBUTTONUP, 110, 210);
  // What SDL would add for a touch (mouse events from it) and for a click (touches from it).
  mouse(SDL_MOUSEBUTTONDOWN, 300, 300, SDL_TOUCH_MOUSEID);
  finger(SDL_FINGERDOWN, 0, 0.5f, 0.5f, SDL_MOUSE_TOUCHID);
  mouse(SDL_MOUSEMOTION, 120, 220);  // no button held: no pointer moves
  const InputFrame in = p_->poll_input();
  ASSERT_EQ(in.pointers.size(), 3u);
  EXPECT_EQ(in.pointers[0].kind, Kind::kDown);
  EXPECT_EQ(in.pointers[1].kind, Kind::kMove);
  EXPECT_EQ(in.pointers[2].kind, Kind::kUp);
  for (const auto& ev : in.pointers) EXPECT_EQ(ev.pointer, 0);
  EXPECT_NEAR(in.pointers[0].x, 100, 0.01);
  EXPECT_NEAR(in.pointers[0].y, 200, 0.01);
}

TEST_F(DesktopPlatformTest, PositionsGoThroughTheLetterbox) {
  SDL_SetWindowSize(p_->window(), 800, 800);  // design screen at x 160..640
  p_->poll_input();
  mouse(SDL_MOUSEBUTTONDOWN, 400, 400);
  mouse(SDL_MOUSEBUTTONUP, 100, 0);
  finger(SDL_FINGERDOWN, 3, 0.8f, 1.0f);
  const InputFrame in = p_->poll_input();
  ASSERT_EQ(in.pointers.size(), 3u);
  EXPECT_NEAR(in.pointers[0].x, 240, 0.01);
  EXPECT_NEAR(in.pointers[0].y, 400, 0.01);
  EXPECT_NEAR(in.pointers[1].x, -60, 0.01);  // in the bar: off the screen
  EXPECT_NEAR(in.pointers[2].x, 480, 0.01);
  EXPECT_NEAR(in.pointers[2].y, 800, 0.01);
  EXPECT_EQ(p_->gl_renderer().display_width(), 800);
  finger(SDL_FINGERUP, 3, 0, 0);
  p_->poll_input();
}

TEST_F(DesktopPlatformTest, EveryEventIsAgedFromTheFramesStartBySdlsStamp) {
  using clock = std::chrono::steady_clock;
  const auto t0 = clock::now();
  key(SDLK_ESCAPE);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  mouse(SDL_MOUSEBUTTONDOWN, 100, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  key(SDLK_f);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  p_->next_frame(1000);
  const InputFrame in = p_->poll_input();
  const double waited_us = std::chrono::duration<double, std::micro>(clock::now() - t0).count();
  ASSERT_EQ(in.keys.size(), 1u);
  ASSERT_EQ(in.pointers.size(), 1u);
  ASSERT_EQ(in.buttons.size(), 1u);
  // SDL stamps in whole milliseconds (and its tick count is read in them); the sleeps last at
  // least as long as asked, and a busy machine only makes them longer: only lower bounds on the
  // gaps, and the whole wait as the upper one.
  const double first = in.keys[0].age_us, pointer = in.pointers[0].age_us,
               last = in.buttons[0].age_us;
  EXPECT_GE(first - pointer, 28000);
  EXPECT_GE(pointer - last, 8000);
  EXPECT_GE(last, 3000);
  EXPECT_LE(first, waited_us + 2500);
  mouse(SDL_MOUSEBUTTONUP, 100, 200);
  p_->poll_input();
}

TEST_F(DesktopPlatformTest, AnEventThatComesWhileTheFrameIsAwaitedIsKeptWithItsTime) {
  // Another thread presses a key while the platform waits half a second for its next frame. On
  // a busy machine the press may come only after the wait: then it is simply the next frame's,
  // at that frame's start. Either way it arrives, once, no older than it is.
  using clock = std::chrono::steady_clock;
  while (p_->gl_renderer().warm_up_step()) {
  }  // or the wait would go on it
  p_->next_frame(2);
  p_->poll_input();
  clock::time_point pushed;
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pushed = clock::now();
    key(SDLK_g);
  });
  p_->next_frame(2);
  const auto began = clock::now();
  other.join();
  const InputFrame in = p_->poll_input();
  ASSERT_EQ(in.buttons.size(), 1u);
  EXPECT_EQ(in.buttons[0].name, "G");
  EXPECT_GE(in.buttons[0].age_us, 0);
  // SDL stamps in whole milliseconds, and its tick count is read in them too.
  const double since_push_us = std::chrono::duration<double, std::micro>(began - pushed).count();
  EXPECT_LE(in.buttons[0].age_us, std::max(0.0, since_push_us) + 2500);
  EXPECT_TRUE(p_->poll_input().buttons.empty());
}

TEST_F(DesktopPlatformTest, BackKeysAreEightAndClosingRequestsQuit) {
  key(SDLK_ESCAPE);
  key(SDLK_BACKSPACE);
  key(SDLK_AC_BACK);
  key(SDLK_a);
  key(SDLK_ESCAPE, true);  // held down: one press
  InputFrame in = p_->poll_input();
  EXPECT_EQ(std::vector<int>(in.keys.begin(), in.keys.end()),
            (std::vector<int>{kKeyBack, kKeyBack, kKeyBack}));
  EXPECT_FALSE(in.quit_requested);
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  EXPECT_TRUE(p_->poll_input().quit_requested);
}

TEST_F(DesktopPlatformTest, AFramesSoundIsHeardTheLeadAfterTheFrameBegan) {
  // The dummy driver plays nothing but by the real clock, each sample when it is due; a sound
  // started in a frame begins on the sample heard the platform's lead after that frame began.
  Mixer& m = p_->mixer();
  ASSERT_GT(m.lead_us(), 0);
  m.register_sound(77, std::string(TRIFRET_ASSETS_DIR) + "/sounds/snd_next.ogg");
  int64_t before = -1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    p_->next_frame(60);
    const double began = sdl_clock_us();  // just after the frame began
    m.play(77, 10);
    m.end_frame();
    const auto t0 = std::chrono::steady_clock::now();
    const auto started = [&] {
      const auto s = m.last_starts();
      return s.count(77) && s.at(77) != before && m.frames_rendered() > s.at(77);
    };
    while (!started()) {
      if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(2)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(started());
    before = m.last_starts().at(77);
    const double heard = *m.clock().heard_at(m.last_starts().at(77) + m.output_delay_frames());
    // Within a millisecond of the frame's start plus the lead (the start was read just after it).
    EXPECT_NEAR(heard - began, static_cast<double>(m.lead_us()), 1000) << attempt;
    m.stop_all();
    m.end_frame();
  }
}

TEST_F(DesktopPlatformTest, AFrameIsDrawnAndPresented) {
  Renderer& r = p_->renderer();
  r.set_clear_colour(make_colour(0, 0, 255));
  r.begin_frame();
  r.set_colour(make_colour(255, 0, 0));
  r.draw_rect_2d(0, 0, 240, 800, false);
  int presented = 0;
  auto swap = p_->gl_renderer().on_present;
  p_->gl_renderer().on_present = [&] {
    const std::vector<uint8_t> px = p_->gl_renderer().read_pixels();
    EXPECT_EQ(px[(400 * 480 + 100) * 4], 255);
    EXPECT_EQ(px[(400 * 480 + 300) * 4 + 2], 255);
    ++presented;
    swap();
  };
  r.end_frame();
  EXPECT_EQ(presented, 1);
}

// ---- Keys and pads ----

std::vector<std::string> names(const InputFrame& in, bool down) {
  std::vector<std::string> out;
  for (const ButtonEvent& b : in.buttons) {
    if (b.down == down) out.push_back(b.name);
  }
  return out;
}

TEST_F(DesktopPlatformTest, KeysComeByTheirSdlNamesOnceEachAndFocusLossIsSaid) {
  auto push = [](Uint32 type, SDL_Keycode k, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = k;
    e.key.repeat = repeat;
    SDL_PushEvent(&e);
  };
  push(SDL_KEYDOWN, SDLK_f);
  push(SDL_KEYDOWN, SDLK_LEFT);
  push(SDL_KEYDOWN, SDLK_f, true);  // held: no second press
  push(SDL_KEYDOWN, SDLK_KP_ENTER);
  push(SDL_KEYDOWN, SDLK_ESCAPE);  // the back key, and nothing else
  push(SDL_KEYUP, SDLK_f);
  push(SDL_KEYUP, SDLK_ESCAPE);
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  focus.window.windowID = SDL_GetWindowID(p_->window());
  SDL_PushEvent(&focus);
  const InputFrame in = p_->poll_input();
  EXPECT_EQ(names(in, true), (std::vector<std::string>{"F", "Left", "Keypad Enter"}));
  EXPECT_EQ(names(in, false), (std::vector<std::string>{"F"}));
  for (const ButtonEvent& b : in.buttons) EXPECT_EQ(b.device, ButtonEvent::Device::kKey);
  EXPECT_EQ(std::vector<int>(in.keys.begin(), in.keys.end()), (std::vector<int>{kKeyBack}));
  EXPECT_TRUE(in.focus_lost);
  EXPECT_FALSE(p_->poll_input().focus_lost);
}

// A virtual pad SDL makes up: a game controller, or a plain joystick as guitar controllers are.
struct VirtualPad {
  explicit VirtualPad(SDL_JoystickType type, int buttons) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    index = SDL_JoystickAttachVirtual(type, type == SDL_JOYSTICK_TYPE_GAMECONTROLLER ? 6 : 0,
                                      buttons, 0);
    stick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  }
  ~VirtualPad() { unplug(); }
  void set(int button, bool down) {
    SDL_JoystickSetVirtualButton(stick, button, down ? 1 : 0);
    SDL_JoystickUpdate();
  }
  void unplug() {
    if (!stick) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(stick);
    SDL_JoystickClose(stick);
    stick = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
  }
  int index = -1;
  SDL_Joystick* stick = nullptr;
};

TEST_F(DesktopPlatformTest, AControllerPluggedInWhilePlayingGivesItsButtonsByName) {
  VirtualPad pad(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_BUTTON_MAX);
  ASSERT_TRUE(pad.stick) << SDL_GetError();
  p_->poll_input();  // plugged in
  pad.set(SDL_CONTROLLER_BUTTON_A, true);
  pad.set(SDL_CONTROLLER_BUTTON_X, true);  // a chord
  pad.set(SDL_CONTROLLER_BUTTON_START, true);
  InputFrame in = p_->poll_input();
  // By name only: the controller's own joystick buttons do not come as well.
  EXPECT_EQ(names(in, true), (std::vector<std::string>{"a", "x", "start"}));
  for (const ButtonEvent& b : in.buttons) EXPECT_EQ(b.device, ButtonEvent::Device::kPad);
  pad.set(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_EQ(names(p_->poll_input(), false), (std::vector<std::string>{"a"}));
  // Pulled out with buttons held: they are let go of.
  pad.unplug();
  in = p_->poll_input();
  std::vector<std::string> released = names(in, false);
  std::sort(released.begin(), released.end());
  EXPECT_EQ(released, (std::vector<std::string>{"start", "x"}));
  EXPECT_TRUE(names(in, true).empty());
}

TEST_F(DesktopPlatformTest, AGuitarControllersFretsAreItsButtonNumbers) {
  VirtualPad guitar(SDL_JOYSTICK_TYPE_GUITAR, 8);
  ASSERT_TRUE(guitar.stick) << SDL_GetError();
  ASSERT_FALSE(SDL_IsGameController(guitar.index));
  p_->poll_input();
  for (int fret = 0; fret < 3; ++fret) guitar.set(fret, true);
  const InputFrame in = p_->poll_input();
  EXPECT_EQ(names(in, true), (std::vector<std::string>{"b0", "b1", "b2"}));
}

TEST_F(DesktopPlatformTest, ChordsOfDesktopKeysAndOfAVirtualControllerHitAsTouchesDo) {
  // The desktop's input, frame by frame, into a play whose chord notes stand on the hit line.
  VirtualPad pad(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_BUTTON_MAX);
  ASSERT_TRUE(pad.stick) << SDL_GetError();
  p_->poll_input();
  test::TestGame tg;
  tg.write_chart(std::string(find_song(3)->chart), "bpm 120\nfirst_beat 9\n1 9\n2 9\n2 9\n3 9\n");
  tg.song_length(3, 60);
  tg.start();
  IniciarCancion(*tg.game, *find_song(3));
  tg.frame();
  tg.G().velocidad = 0;
  for (int type : {kNota, kNota2, kNota3}) tg.rt().for_each(type, [](Entity& e) { e.y = 720; });
  auto push = [](SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    SDL_PushEvent(&e);
  };
  // The platform is the process's: a quit that an earlier test asked of it stays asked, and the
  // game would close on it. The presses are what is tested here.
  const auto presses = [&] {
    InputFrame in = p_->poll_input();
    in.quit_requested = false;
    return in;
  };
  push(SDLK_f);
  push(SDLK_DOWN);  // lanes 1 and 2 (both copies of the lane-2 note)
  tg.frame(presses());
  EXPECT_EQ(tg.G().ContadorAciertos, 3);
  tg.rt().create(kNota, 96, 720);
  pad.set(SDL_CONTROLLER_BUTTON_X, true);  // lanes 1 and 3 on the pad
  pad.set(SDL_CONTROLLER_BUTTON_B, true);
  tg.frame(presses());
  EXPECT_EQ(tg.G().ContadorAciertos, 5);
  EXPECT_EQ(tg.rt().count(kNota) + tg.rt().count(kNota2) + tg.rt().count(kNota3), 0u);
  EXPECT_EQ(tg.G().shake, 0);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

TEST_F(DesktopPlatformTest, TheSystemsLanguageIsTheDesktopsFirstPreferredOne) {
  // SDL reads LANGUAGE (then LC_ALL, LC_MESSAGES, LANG) on Linux.
  const char* was = std::getenv("LANGUAGE");
  const std::string saved = was ? was : "";
  for (const auto& [set, want] : {std::pair{"es_ES:en", "es"}, std::pair{"en_GB", "en"}}) {
    ::setenv("LANGUAGE", set, 1);
    EXPECT_EQ(p_->system_language(), want) << set;
  }
  if (was) {
    ::setenv("LANGUAGE", saved.c_str(), 1);
  } else {
    ::unsetenv("LANGUAGE");
  }
}

}  // namespace
}  // namespace tf
