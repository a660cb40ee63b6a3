// The key and pad table: what settings.ini may say and what a bad name costs, and how a frame's
// buttons become the codes the lane buttons, the pause and the menus' focus react to.
#include "core/controls.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>
#include <vector>

#include "platform/common/ini_file.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

using Names = std::vector<std::string>;

// A good name comes back in one fixed spelling, so \"LEFT SHIFT\" gives \"Left Shift\", and
// anything else gives an empty result. The back keys are refused right here, which means that no
// caller can bind them by name.
TEST(KeyNames, SdlSpellingWhateverTheCaseAndNothingElse) {
  const struct {
    const char* given;
    const char* key;  // nullptr: not a key name
  } cases[] = {
      {"f", "F"},
      {"F", "F"},
      {"left", "Left"},
      {"LEFT SHIFT", "Left Shift"},
      {"keypad enter", "Keypad Enter"},
      {";", ";"},
      {"1", "1"},
      {"\xc3\xb1", "\xc3\xb1"},  // a key of another layout: one character
      {"F13", "F13"},
      {"return", "Return"},
      {"Escape", nullptr},  // the back key, never a lane
      {"Backspace", nullptr},
      {"ff", nullptr},
      {"Lefty", nullptr},
      {",", nullptr},      // the list separator
      {"\xc3", nullptr},   // broken UTF-8: cut short
      {"\xc3(", nullptr},  // and not continued
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const auto got = canonical_key_name(c.given);
    if (c.key) {
      // This has to stop the test on failure, because the next line reads the value.
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, c.key);
    } else {
      // The message is only built when the check fails, and then there is a value to print.
      EXPECT_FALSE(got) << *got;
    }
  }
}

// Names come back in lower case, and joystick buttons run from b0 to b63 with no leading zero: b64
// and b01 are refused, while a lone b is the controller's button. Unlike Escape among the keys,
// back is accepted here; the settings reader and bind() are what refuse it.
TEST(PadButtons, ControllerNamesAndJoystickNumbers) {
  const struct {
    const char* given;
    const char* button;
  } cases[] = {
      {"A", "a"},       {"start", "start"}, {"DpLeft", "dpleft"}, {"leftshoulder", "leftshoulder"},
      {"b0", "b0"},     {"B63", "b63"},     {"back", "back"},     {"b64", nullptr},
      {"b01", nullptr}, {"b", "b"},         {"trigger", nullptr}, {"b-1", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const auto got = canonical_pad_button(c.given);
    if (c.button) {
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, c.button);
    } else {
      EXPECT_FALSE(got) << *got;
    }
  }
}

// Gives each test a folder of its own with a settings.ini store on it, and gathers the lines the
// reader reports, so that a test can check both the resulting table and its complaints.
struct Settings : ::testing::Test {
  Settings() : dir(test::temp_dir("controls")), ini(dir) {}
  ~Settings() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  ControlSettings read(const std::string* text) {
    // A null text writes nothing, which is how the missing file is tested. Otherwise the file is
    // replaced whole, and the temporary stream closes it at the end of this statement, before the
    // reader runs.
    if (text) std::ofstream(dir / "settings.ini") << *text;
    // Clearing here means that warnings holds the lines of the latest read only.
    warnings.clear();
    return read_control_settings(ini, [&](const std::string& l) { warnings.push_back(l); });
  }
  // The folder must stay declared before the store: members are initialised in this order, and ini
  // is built from dir.
  std::filesystem::path dir;
  FileIniStore ini;
  Names warnings;
};

TEST_F(Settings, ValuesReplaceTheDefaultsAndBadNamesCostOneLineEach) {
  const ControlSettings d = default_controls();
  // These three lines pin some defaults by name, since many cases below compare only with whatever
  // default_controls() gives.
  EXPECT_EQ(d.keys.lane[0], (Names{"F", "Left"}));
  EXPECT_EQ(d.keys.pause, (Names{"P"}));
  EXPECT_EQ(d.pad.pause, (Names{"start"}));

  const struct {
    const char* name;
    std::string text;
    Names lane1, pause, pad_lane3;
    // One entry per reported line, in order. Bad names beside a good one are dropped with a line,
    // as J,Jay,K gives J and K. When none is good, as with Escape,Pausa, a single line names them
    // together and the default P stays. A value with no names in it, such as two commas, is not an
    // error and reports nothing.
    Names warnings;  // each expected line contains this
  } cases[] = {
      {"no value: defaults",
       "[ads]\nbanner_unit=x\n",
       d.keys.lane[0],
       d.keys.pause,
       d.pad.lane[2],
       {}},
      {"replaced, in any case, blanks around the commas",
       "[keys]\nlane1= j , left shift \npause=space\n[pad]\nlane3=RightShoulder,b5\n",
       {"J", "Left Shift"},
       {"Space"},
       {"rightshoulder", "b5"},
       {}},
      {"an empty value keeps the default",
       "[keys]\nlane1=\npause=,,\n",
       d.keys.lane[0],
       d.keys.pause,
       d.pad.lane[2],
       {}},
      {"a bad name is left out",
       "[keys]\nlane1=J,Jay,K\n",
       {"J", "K"},
       d.keys.pause,
       d.pad.lane[2],
       {"[keys] lane1: not a key name: 'Jay'"}},
      {"nothing good left: the default stays, and says so",
       "[keys]\npause=Escape,Pausa\n",
       d.keys.lane[0],
       d.keys.pause,
       d.pad.lane[2],
       {"[keys] pause: not key names: 'Escape', 'Pausa'; keeping P"}},
      {"the pad's back button is the back key",
       "[pad]\nlane3=back,b\n",
       d.keys.lane[0],
       d.keys.pause,
       {"b"},
       {"[pad] lane3: not a pad button: 'back'"}},
      {"a repeated name counts once",
       "[keys]\nlane1=J,j\n",
       {"J"},
       d.keys.pause,
       d.pad.lane[2],
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ControlSettings s = read(&c.text);
    EXPECT_EQ(s.keys.lane[0], c.lane1);
    EXPECT_EQ(s.keys.pause, c.pause);
    // The settings count lanes from 1 and the array from 0, so lane3 is index 2.
    EXPECT_EQ(s.pad.lane[2], c.pad_lane3);
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(warnings.size(), c.warnings.size());
    for (size_t i = 0; i < warnings.size(); ++i) {
      EXPECT_NE(warnings[i].find(c.warnings[i]), std::string::npos) << warnings[i];
      EXPECT_EQ(warnings[i].find('\n'), std::string::npos);
    }
  }
}

TEST_F(Settings, AMissingOrUnreadableFileGivesTheDefaults) {
  const ControlSettings missing = read(nullptr);
  EXPECT_EQ(missing.keys.lane[1], default_controls().keys.lane[1]);
  // The length is given because the text begins with a zero byte; without it the string would end
  // there and be empty.
  const std::string garbage("\x00\xff[keys\nlane1\n=\n", 14);
  const ControlSettings broken = read(&garbage);
  EXPECT_EQ(broken.keys.lane[0], default_controls().keys.lane[0]);
  // Both reads are expected to be silent, but read() clears the list, so this covers the second
  // one.
  EXPECT_TRUE(warnings.empty());
}

// ---- Translation ----

ButtonEvent key(const char* name, bool down = true) {
  return {ButtonEvent::Device::kKey, down, name};
}
ButtonEvent pad(const char* name, bool down = true) {
  return {ButtonEvent::Device::kPad, down, name};
}

// Runs one frame through the table and gives back its codes in order, without their times. The
// Controls object belongs to the caller, so what it remembers, such as whether the focus shows,
// carries over from one call to the next.
std::vector<int> codes(Controls& c, std::vector<ButtonEvent> buttons, bool in_play,
                       bool focus_lost = false) {
  InputFrame in;
  in.buttons = std::move(buttons);
  in.focus_lost = focus_lost;
  c.translate(in, in_play);
  return {in.keys.begin(), in.keys.end()};
}

// The order of the codes is part of the check: a button that is bound to a lane and also acts on
// the menus gives its lane code first. Left outside play gives l1 and then kCodeMenuLeft, while Up
// has no lane and gives kCodeMenuUp alone. Menu codes come only outside play and only from
// presses.
TEST(Controls, ButtonsBecomeTheCodesOfWhatTheyAreBoundTo) {
  const int l1 = lane_down_code(1), l2 = lane_down_code(2), l3 = lane_down_code(3);
  const struct {
    const char* name;
    std::vector<ButtonEvent> buttons;
    bool in_play;
    std::vector<int> codes;
  } cases[] = {
      {"a chord of two lanes", {key("F"), key("g")}, true, {l1, l2}},
      {"up lets go of the lane", {key("H", false)}, true, {lane_up_code(3)}},
      {"arrows are lanes in play", {key("Left"), key("Down"), key("Right")}, true, {l1, l2, l3}},
      {"and lanes and focus moves on the menus",
       {key("Left"), key("Up")},
       false,
       {l1, kCodeMenuLeft, kCodeMenuUp}},
      {"Return acts on the menus only", {key("Return")}, false, {kCodeMenuConfirm}},
      {"Return plays nothing", {key("Return")}, true, {}},
      {"the pause key", {key("P")}, true, {kCodePause}},
      {"an unbound key", {key("Q")}, true, {}},
      {"pad lanes", {pad("x"), pad("a"), pad("b")}, true, {l1, l2, l3}},
      {"a guitar's frets", {pad("b0"), pad("b1"), pad("b2")}, true, {l1, l2, l3}},
      {"start pauses and, on the menus, acts",
       {pad("start")},
       false,
       {kCodePause, kCodeMenuConfirm}},
      {"the pad's b is the back key on the menus", {pad("b")}, false, {l3, kKeyBack}},
      {"its back button everywhere", {pad("back")}, true, {kKeyBack}},
      {"a key named like a pad button is no pad button", {key("A")}, true, {}},
      {"releases move no focus", {key("Left", false)}, false, {lane_up_code(1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object per case keeps the default table and leaves nothing over from the case
    // before.
    Controls controls;
    EXPECT_EQ(codes(controls, c.buttons, c.in_play), c.codes);
  }
}

// With text_entry on, a key whose name is one character gives kCodeText plus that character
// instead of its lane code: F gives the code for f and no lane. Space types as well. Arrows,
// Return and the pad keep the codes they have on the menus, so a form can still be left or
// confirmed.
TEST(Controls, WhileTextIsAskedForKeysTypeAndTheRestStaysAsItIs) {
  const auto t = [](char c) { return kCodeText + c; };
  const struct {
    const char* name;
    std::vector<ButtonEvent> buttons;
    std::vector<int> codes;
  } cases[] = {
      {"letters type in lower case, lane keys too", {key("M"), key("f")}, {t('m'), t('f')}},
      {"digits, punctuation and space",
       {key("7"), key("-"), key("Space")},
       {t('7'), t('-'), t(' ')}},
      {"a key going up types nothing", {key("M", false)}, {}},
      {"arrows still move the focus", {key("Down")}, {lane_down_code(2), kCodeMenuDown}},
      {"Return still acts", {key("Return")}, {kCodeMenuConfirm}},
      {"keys of more than a character type nothing", {key("Keypad 5"), key("F5")}, {}},
      {"a pad types nothing", {pad("a")}, {lane_down_code(2), kCodeMenuConfirm}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Controls controls;
    // The flag is set from outside; translate() only goes by it.
    controls.text_entry = true;
    EXPECT_EQ(codes(controls, c.buttons, false), c.codes);
    EXPECT_TRUE(is_text_code(t('a')));
    // Text codes must stay apart from the menu codes, since both can come out of the same frame.
    EXPECT_FALSE(is_text_code(kCodeMenuConfirm));
  }
}

TEST(Controls, RemappedNamesPlayInsteadOfTheDefaults) {
  Controls c;
  ControlSettings s = default_controls();
  // This replaces the lane's whole list, so both F and Left stop playing it.
  s.keys.lane[0] = {"J"};
  s.pad.pause = {"y"};
  c.set(s);
  // F now gives nothing, and the lower-case j still matches the J in the table.
  EXPECT_EQ(codes(c, {key("F"), key("j")}, true), (std::vector<int>{lane_down_code(1)}));
  // y is also among the default buttons of lane 2, and set() takes the table as it is given, so
  // one press yields both codes. Taking a name off its other actions is the work of bind().
  EXPECT_EQ(codes(c, {pad("start"), pad("y")}, true),
            (std::vector<int>{lane_down_code(2), kCodePause}));
}

// The new name replaces the whole list of its action and leaves any other list that had it. Down
// bound to lane 3 drops H and Right there and leaves lane 2 with G. If that would empty the other
// action, it receives the old names of the changed one: P bound to lane 2 leaves pause with G and
// Down.
TEST(Controls, ABindingTakesItsNameOffTheOtherActionsAndNoActionIsLeftWithout) {
  using Device = ButtonEvent::Device;
  const struct {
    const char* what;
    ButtonEvent button;
    int action;               // 1..3 a lane, 0 pause
    // In each row at most one of the two lists is filled, and it tells which device the binding
    // changes. Both empty means that bind() must return nothing.
    std::vector<Names> keys;  // lanes 1..3, then pause; empty: the binding is refused
    std::vector<Names> pad;
  } cases[] = {
      {"a new key",
       {Device::kKey, true, "j"},
       1,
       {{"J"}, {"G", "Down"}, {"H", "Right"}, {"P"}},
       {}},
      {"another lane's key: it keeps its other one",
       {Device::kKey, true, "Down"},
       3,
       {{"F", "Left"}, {"G"}, {"Down"}, {"P"}},
       {}},
      {"the pause key's only key: pause takes the lane's",
       {Device::kKey, true, "P"},
       2,
       {{"F", "Left"}, {"P"}, {"H", "Right"}, {"G", "Down"}},
       {}},
      {"a pad button",
       {Device::kPad, true, "Start"},
       1,
       {},
       {{"start"},
        {"a", "y", "dpdown", "b1"},
        {"b", "rightshoulder", "dpright", "b2"},
        {"x", "leftshoulder", "dpleft", "b0"}}},
      {"the pad's back button is the back key", {Device::kPad, true, "back"}, 1, {}, {}},
      {"no key's name", {Device::kKey, true, "two words"}, 1, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto after = bind(default_controls(), c.button, c.action);
    ASSERT_EQ(after.has_value(), !c.keys.empty() || !c.pad.empty());
    if (!after) continue;
    // An empty keys list means the pad was changed, so here the keys are the table that must be
    // untouched.
    const Binding& want_same = c.keys.empty() ? after->keys : after->pad;
    const Binding& defaults = c.keys.empty() ? default_controls().keys : default_controls().pad;
    EXPECT_EQ(want_same.lane, defaults.lane);  // the other device stays as it was
    EXPECT_EQ(want_same.pause, defaults.pause);
    const Binding& changed = c.keys.empty() ? after->pad : after->keys;
    const std::vector<Names>& want = c.keys.empty() ? c.pad : c.keys;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(changed.lane[i], want[i]) << "lane " << i + 1;
    EXPECT_EQ(changed.pause, want[3]);
  }
}

// One object goes through all the steps, so each check depends on the calls before it. The focus
// appears only when a press gives a menu code, which takes both a menu button and a frame outside
// play.
TEST(Controls, FocusShowsAfterMenuKeysAndHidesAtATouch) {
  Controls c;
  EXPECT_FALSE(c.show_focus());
  codes(c, {key("F")}, false);  // a lane key is no menu key
  EXPECT_FALSE(c.show_focus());
  codes(c, {key("Down")}, true);  // nor an arrow in play
  EXPECT_FALSE(c.show_focus());
  codes(c, {pad("dpright")}, false);
  EXPECT_TRUE(c.show_focus());
  InputFrame touch;
  touch.pointers.push_back({PointerEvent::Kind::kDown, 0, 10, 10});
  // The frame holds a pointer press and no buttons, so the touch alone hides the focus.
  c.translate(touch, false);
  EXPECT_FALSE(c.show_focus());
  // Losing the focus gives its code even with no button in the frame.
  EXPECT_EQ(codes(c, {}, true, true), (std::vector<int>{kCodeFocusLost}));
}

// Four buttons become six codes, in the order of the buttons. Start and b each give two codes, and
// both carry the age of the one press, 2000 and 4000.
TEST(Controls, EveryCodeKeepsTheTimeOfItsButton) {
  Controls c;
  InputFrame in;
  in.buttons = {key("F"), pad("start"), key("Left", false), pad("b")};
  // A different age for each button, 1000 to 4000, shows which button a code took its time from.
  for (size_t i = 0; i < in.buttons.size(); ++i) in.buttons[i].age_us = 1000.0 * (i + 1);
  // This code comes from no button, so it is expected last and with age 0.
  in.focus_lost = true;
  c.translate(in, false);
  std::vector<std::pair<int, double>> got;
  for (const KeyPress& k : in.keys) got.emplace_back(k.code, k.age_us);
  EXPECT_EQ(got, (std::vector<std::pair<int, double>>{{lane_down_code(1), 1000},
                                                      {kCodePause, 2000},
                                                      {kCodeMenuConfirm, 2000},
                                                      {lane_up_code(1), 3000},
                                                      {lane_down_code(3), 4000},
                                                      {kKeyBack, 4000},
                                                      {kCodeFocusLost, 0}}));
}

}  // namespace
}  // namespace tf
