// The browser's input as the game sees it: every changed touch point in order (chords), pointer
// numbers by arrival and reuse, the letterbox mapping from CSS pixels, the back keys, and the
// other keys by the desktop's names.
#include "platform/web/page_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tf {
namespace {

using Kind = PageInput::TouchKind;
using PKind = PointerEvent::Kind;

struct Seen {
  PKind kind;
  int pointer;
};

std::vector<Seen> seen(PageInput& in) {
  std::vector<Seen> out;
  for (const PointerEvent& e : in.take().pointers) out.push_back({e.kind, e.pointer});
  return out;
}

void expect_events(const std::vector<Seen>& got, const std::vector<Seen>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].kind, want[i].kind) << "event " << i;
    EXPECT_EQ(got[i].pointer, want[i].pointer) << "event " << i;
  }
}

TEST(PageInput, EveryChangedPointOfATouchEventCountsSoChordsWork) {
  PageInput in;
  // Two fingers land in one event; a third one already held is listed but did not change.
  TouchPoint start[] = {{11, 10, 10, true}, {12, 20, 20, true}};
  in.touch(Kind::kStart, start, 2);
  expect_events(seen(in), {{PKind::kDown, 0}, {PKind::kDown, 1}});

  TouchPoint third[] = {{11, 10, 10, false}, {12, 20, 20, false}, {13, 30, 30, true}};
  in.touch(Kind::kStart, third, 3);
  expect_events(seen(in), {{PKind::kDown, 2}});

  // Two lift together, one moves.
  TouchPoint end[] = {{11, 10, 10, true}, {13, 30, 30, true}};
  in.touch(Kind::kEnd, end, 2);
  TouchPoint move[] = {{12, 25, 25, true}};
  in.touch(Kind::kMove, move, 1);
  expect_events(seen(in), {{PKind::kUp, 0}, {PKind::kUp, 2}, {PKind::kMove, 1}});
}

TEST(PageInput, NumbersFollowArrivalAreReusedOnlyWhenFreeAndStopAtFour) {
  PageInput in;
  for (int64_t id = 1; id <= 5; ++id) {
    TouchPoint p[] = {{id, 0, 0, true}};
    in.touch(Kind::kStart, p, 1);
  }
  // The fifth finger gets no number, and nothing it does reaches the game.
  expect_events(seen(in),
                {{PKind::kDown, 0}, {PKind::kDown, 1}, {PKind::kDown, 2}, {PKind::kDown, 3}});
  TouchPoint fifth_moves[] = {{5, 1, 1, true}};
  in.touch(Kind::kMove, fifth_moves, 1);
  in.touch(Kind::kEnd, fifth_moves, 1);
  EXPECT_TRUE(seen(in).empty());

  // Finger 2 is cancelled (the browser took the touch): its number 1 is free for the next one.
  TouchPoint cancel[] = {{2, 0, 0, true}};
  in.touch(Kind::kCancel, cancel, 1);
  TouchPoint next[] = {{6, 0, 0, true}};
  in.touch(Kind::kStart, next, 1);
  expect_events(seen(in), {{PKind::kUp, 1}, {PKind::kDown, 1}});
}

TEST(PageInput, MouseMainButtonIsOnePointerBesideTheFingers) {
  PageInput in;
  TouchPoint finger[] = {{0, 0, 0, true}};
  in.touch(Kind::kStart, finger, 1);
  in.mouse_move(5, 5);     // no button held: nothing
  in.mouse_down(2, 5, 5);  // the secondary button: nothing
  in.mouse_down(0, 5, 5);
  in.mouse_move(6, 6);
  in.mouse_up(0, 6, 6);
  in.mouse_up(0, 6, 6);  // a second release of a free button: nothing
  expect_events(seen(in),
                {{PKind::kDown, 0}, {PKind::kDown, 1}, {PKind::kMove, 1}, {PKind::kUp, 1}});
}

TEST(PageInput, PagePixelsMapThroughTheLetterboxIntoScreenUnits) {
  // A 390 x 844 CSS-pixel phone drawn at ratio 2: 780 x 1688 pixels, the 480 x 800 screen scaled
  // by 1.625 to 780 x 1300 with 194-pixel bars above and below.
  PageInput in;
  in.set_letterbox(390, 844, 780, 1688, {0, 194, 780, 1300});
  const struct {
    double css_x, css_y, x, y;
  } cases[] = {
      {0, 97, 0, 0},                            // the screen's top-left corner
      {195, 422, 240, 400},                     // its centre
      {390, 747, 480, 800},                     // its bottom-right corner
      {195, 20, 240, (20 - 97) * 800.0 / 650},  // on the top bar: above the screen
  };
  for (const auto& c : cases) {
    TouchPoint p[] = {{1, c.css_x, c.css_y, true}};
    in.touch(Kind::kStart, p, 1);
    in.touch(Kind::kEnd, p, 1);
    const InputFrame f = in.take();
    ASSERT_EQ(f.pointers.size(), 2u);
    EXPECT_NEAR(f.pointers[0].x, c.x, 1e-9) << c.css_x << "," << c.css_y;
    EXPECT_NEAR(f.pointers[0].y, c.y, 1e-9) << c.css_x << "," << c.css_y;
  }

  // Landscape: bars at the sides. 844 x 390 CSS at ratio 1: the screen is 234 x 390 at x = 305.
  in.set_letterbox(844, 390, 844, 390, {305, 0, 234, 390});
  TouchPoint p[] = {{1, 305 + 117, 195, true}};
  in.touch(Kind::kStart, p, 1);
  const InputFrame f = in.take();
  ASSERT_EQ(f.pointers.size(), 1u);
  EXPECT_NEAR(f.pointers[0].x, 240, 1e-9);
  EXPECT_NEAR(f.pointers[0].y, 400, 1e-9);
}

TEST(PageInput, EscapeBackspaceAndHistoryBackAreTheBackKey) {
  PageInput in;
  EXPECT_TRUE(in.key_down("Escape", false));
  EXPECT_TRUE(in.key_down("Backspace", false));
  EXPECT_TRUE(in.key_down("Backspace", true));  // held down: blocked, but no second press
  EXPECT_FALSE(in.key_down("a", false));
  EXPECT_FALSE(in.key_down("Enter", false));
  in.back();
  const std::vector<KeyPress> keys = in.take().keys;
  EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()),
            (std::vector<int>{kKeyBack, kKeyBack, kKeyBack}));
  EXPECT_TRUE(in.take().keys.empty());
}

TEST(PageInput, KeysComeByTheNamesTheDesktopGivesThem) {
  const struct {
    const char* key;
    int location;
    const char* name;  // nullptr: none, the key is not handed on
  } cases[] = {
      {"f", 0, "F"},
      {"F", 0, "F"},
      {"ArrowLeft", 0, "Left"},
      {"ArrowDown", 0, "Down"},
      {"Enter", 0, "Return"},
      {" ", 0, "Space"},
      {"p", 0, "P"},
      {";", 0, ";"},
      {"Shift", 1, "Left Shift"},
      {"Shift", 2, "Right Shift"},
      {"Control", 2, "Right Ctrl"},
      {"F5", 0, "F5"},
      {"F12", 0, "F12"},
      {"\xc3\xb1", 0, "\xc3\xb1"},
      {"Dead", 0, nullptr},
      {"Unidentified", 0, nullptr},
      {"Fn", 0, nullptr},
      {"", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto got = PageInput::sdl_key_name(c.key, c.location);
    if (c.name) {
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, c.name);
    } else {
      EXPECT_FALSE(got);
    }
  }
}

TEST(PageInput, KeysGoDownOnceAndUpAsTheyWentDownAndLosingThePageLetsGo) {
  PageInput in;
  EXPECT_FALSE(in.key_down("f", false, "KeyF"));
  EXPECT_TRUE(in.key_down("ArrowLeft", false, "ArrowLeft"));  // arrows would scroll the page
  EXPECT_TRUE(in.key_down(" ", false, "Space"));
  EXPECT_FALSE(in.key_down("f", true, "KeyF"));   // a repeat
  EXPECT_FALSE(in.key_down("f", false, "KeyF"));  // down again, its up never seen: still held
  EXPECT_TRUE(in.key_down("ArrowLeft", true, "ArrowLeft"));  // held arrows would scroll too
  EXPECT_FALSE(in.key_down("g", true, "KeyG"));  // held from before: a repeat is no press
  EXPECT_FALSE(in.key_down("1", false, "Digit1"));
  in.key_up("KeyF");
  in.key_up("Digit1");  // "!" by then, with Shift down: still the key that went down
  in.key_up("KeyQ");    // never went down here
  InputFrame got = in.take();
  std::vector<std::string> seen;
  for (const ButtonEvent& b : got.buttons) seen.push_back((b.down ? "+" : "-") + b.name);
  EXPECT_EQ(seen, (std::vector<std::string>{"+F", "+Left", "+Space", "+1", "-F", "-1"}));
  EXPECT_TRUE(got.keys.empty());
  EXPECT_FALSE(got.focus_lost);
  in.focus_lost();
  got = in.take();
  seen.clear();
  for (const ButtonEvent& b : got.buttons) seen.push_back((b.down ? "+" : "-") + b.name);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"-Left", "-Space"}));
  EXPECT_TRUE(got.focus_lost);
  EXPECT_TRUE(in.key_down("ArrowLeft", false, "ArrowLeft"));
  EXPECT_EQ(in.take().buttons.size(), 1u);  // down again after the page came back
}

TEST(PageInput, EventsAreAgedFromTheFramesStartByTheirPageTimes) {
  PageInput in;
  const TouchPoint finger{7, 10, 10, true};
  in.touch(Kind::kStart, &finger, 1, 1000.25);
  in.mouse_down(0, 5, 5);  // no time given
  in.mouse_up(0, 5, 5, 1016.5);
  in.key_down("f", false, "KeyF", 0, 990);
  in.key_up("KeyF", 1017);  // after the frame began: at its start
  in.key_down("Escape", false, "Escape", 0, 1002);
  in.back(0);  // a browser that stamps nothing
  in.key_down("g", false, "KeyG", 0, 1001);
  in.focus_lost(1003);
  const InputFrame f = in.take(1016.75);
  std::vector<double> ages;
  for (const PointerEvent& e : f.pointers) ages.push_back(e.age_us);
  EXPECT_EQ(ages, (std::vector<double>{16500, 0, 250}));
  ages.clear();
  for (const ButtonEvent& b : f.buttons) ages.push_back(b.age_us);
  EXPECT_EQ(ages, (std::vector<double>{26750, 0, 15750, 13750}));
  ages.clear();
  for (const KeyPress& k : f.keys) ages.push_back(k.age_us);
  EXPECT_EQ(ages, (std::vector<double>{14750, 0}));
  // Nothing carries over to the next frame; taken without the frame's start, every event is at
  // that start.
  in.mouse_down(0, 5, 5, 500);
  const InputFrame g = in.take(600);
  ASSERT_EQ(g.pointers.size(), 1u);
  EXPECT_EQ(g.pointers[0].age_us, 100000);
  EXPECT_TRUE(g.buttons.empty());
  in.mouse_up(0, 5, 5, 500);
  EXPECT_EQ(in.take().pointers.at(0).age_us, 0);
}

}  // namespace
}  // namespace tf
