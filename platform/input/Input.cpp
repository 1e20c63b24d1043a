/*
 * Turns raw input fed from any thread into per-frame state that is read on the main thread. The
 * Feed functions check their values and queue them under a lock; a frame hook runs Step, which
 * calls the feed sources, clears the last frame's edges, applies the queue in order and smooths
 * the key axes. A finger, button or key has at most one edge per step, so a feed that needs a
 * second one waits, with everything behind it, for the next frame. Ready installs the hooks on
 * first use in an engine run, and the state is dropped when that run stops.
 */
#include "platform/input/Input.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

#include <glm/geometric.hpp>

#include "platform/runtime/Application.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {
namespace {

constexpr std::size_t kKeySlots = 512;  // above the largest key code

// One queued feed; `id` is the finger, the button or the key code.
struct Feed {
  enum class Kind { Touch, MouseMove, MouseButton, Scroll, Key, Joystick };
  Kind kind = Kind::MouseMove;
  int id = 0;
  TouchPhase phase = TouchPhase::Began;
  bool down = false;
  glm::vec2 value{0.0f};
};

struct FeedSource {
  int token;
  std::function<void()> call;
};

// What other threads touch. Everything here is guarded by `lock`.
struct SharedState {
  std::mutex lock;
  // Changed under the same lock that empties `queue`, so a feed from an ended run cannot show up
  // in the next.
  bool accepting = false;  // the input step of the running engine is installed
  std::deque<Feed> queue;
};

// The frame state; main thread only.
struct FrameState {
  // Alive while the engine run this state belongs to lasts (the engine keeps the owner in a
  // shutdown hook until it is deleted), so a later engine at the same address is not mistaken
  // for this one.
  std::weak_ptr<char> run;
  bool stopped = false;  // the run's shutdown hook has run; the engine is going away

  std::vector<Touch> touches;
  // Code that adds to or erases from `touches` must do the same here at the same index.
  std::vector<bool> touch_edge;  // parallel to touches: began or ended in this step
  glm::vec2 mouse{0.0f};
  glm::vec2 scroll{0.0f};
  bool held[Input::kMouseButtons] = {};
  bool down[Input::kMouseButtons] = {};
  bool up[Input::kMouseButtons] = {};
  std::bitset<kKeySlots> keys_held, keys_down, keys_up;
  float smooth[2] = {0.0f, 0.0f};  // Horizontal, Vertical: smoothed key part
  glm::vec2 joystick{0.0f};
  bool touch_fed = false;
  bool mouse_fed = false;
  std::set<std::string, std::less<>> warned_axes;
  std::vector<FeedSource> sources;
  // The last touch that ended, for counting taps in a row.
  bool has_last_tap = false;
  double last_tap_time = 0.0;
  glm::vec2 last_tap_position{0.0f};
  int last_tap_count = 0;
};

SharedState& Shared() {
  static SharedState state;
  return state;
}

FrameState& Frame() {
  static FrameState state;
  return state;
}

int g_next_source_token = 1;  // main thread; never reset, so tokens of ended runs stay unique

const std::vector<Touch> kNoTouches;

// Parsing, naming and validating keys all read this table, so a key is known when it is listed
// here. The loops rely on consecutive codes: i = 3 gives Alpha0 + 3 as "Alpha3", and 'C' gives A +
// 2 as "C".
const std::vector<std::pair<KeyCode, std::string>>& KeyTable() {
  static const std::vector<std::pair<KeyCode, std::string>> table = [] {
    std::vector<std::pair<KeyCode, std::string>> t = {
        {KeyCode::Backspace, "Backspace"}, {KeyCode::Tab, "Tab"},         {KeyCode::Return, "Return"},
        {KeyCode::Escape, "Escape"},       {KeyCode::Space, "Space"},     {KeyCode::UpArrow, "UpArrow"},
        {KeyCode::DownArrow, "DownArrow"}, {KeyCode::RightArrow, "RightArrow"}, {KeyCode::LeftArrow, "LeftArrow"},
        {KeyCode::LeftShift, "LeftShift"}, {KeyCode::LeftControl, "LeftControl"}, {KeyCode::LeftAlt, "LeftAlt"},
    };
    for (int i = 0; i <= 9; ++i)
      t.emplace_back(static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + i), "Alpha" + std::to_string(i));
    for (char c = 'A'; c <= 'Z'; ++c)
      t.emplace_back(static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (c - 'A')), std::string(1, c));
    return t;
  }();
  return table;
}

bool Finite(glm::vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

std::string Describe(glm::vec2 v) {
  char text[64];
  std::snprintf(text, sizeof text, "(%g, %g)", static_cast<double>(v.x), static_cast<double>(v.y));
  return text;
}

// Leaves `run`, `stopped` and `sources` to its callers. The last tap's time and place may stay as
// they are, since has_last_tap = false keeps them from being read.
void ClearFrame(FrameState& f) {
  f.touches.clear();
  f.touch_edge.clear();
  f.mouse = f.scroll = glm::vec2(0.0f);
  std::fill(std::begin(f.held), std::end(f.held), false);
  std::fill(std::begin(f.down), std::end(f.down), false);
  std::fill(std::begin(f.up), std::end(f.up), false);
  f.keys_held.reset();
  f.keys_down.reset();
  f.keys_up.reset();
  f.smooth[0] = f.smooth[1] = 0.0f;
  f.joystick = glm::vec2(0.0f);
  f.touch_fed = f.mouse_fed = false;
  f.warned_axes.clear();
  f.has_last_tap = false;
  f.last_tap_count = 0;
}

void Step();

// Drops the state of the run `run` when the engine stops. Sources are destroyed last, once the
// state is consistent, since what they own may be anything.
void OnShutdown(const std::shared_ptr<char>& run) {
  FrameState& f = Frame();
  if (f.run.lock() != run) return;
  // Ready answers false from here on and does not install the input again while the engine is
  // going away.
  f.stopped = true;
  ClearFrame(f);
  // Held in a local that is destroyed at the end of the function, after the queue lock has been
  // released. The clear makes sure the moved-from vector is empty.
  auto sources = std::move(f.sources);
  f.sources.clear();
  {
    std::lock_guard guard(Shared().lock);
    Shared().accepting = false;
    Shared().queue.clear();
  }
}

void InstallIn(Engine& engine) {
  // The queue is emptied and opened in one locked step, before the hooks are added. The shutdown
  // hook's copy of `run` is what keeps the weak pointer alive once this function returns; when the
  // engine drops that hook, Ready sees the run as expired.
  FrameState& f = Frame();
  ClearFrame(f);
  auto sources = std::move(f.sources);  // of an earlier run that ended without its shutdown hook
  f.sources.clear();
  auto run = std::make_shared<char>();
  f.run = run;
  f.stopped = false;
  {
    std::lock_guard guard(Shared().lock);
    Shared().queue.clear();
    Shared().accepting = true;
  }
  engine.AddFrameHook(FramePhase::Input, [] { Step(); });
  engine.AddShutdownHook([run] { OnShutdown(run); });
}

// True when the calling thread may read and change the frame state of a running engine, whose
// input step is then installed (installing it on first use in an engine run).
bool Ready() {
  // The thread test comes first because the frame state has no lock.
  if (!Debug::IsMainThread()) return false;
  FrameState& f = Frame();
  // A run that is still alive answers by its `stopped` flag; an expired one means that a new
  // engine, if there is one, still needs the input step.
  if (!f.run.expired()) return !f.stopped;
  Engine* engine = Engine::TryCurrent();
  if (!engine) return false;
  InstallIn(*engine);
  return true;
}

// Why Ready() said no, for error messages.
std::string NotReadyReason() {
  if (!Debug::IsMainThread()) return "called off the main thread";
  if (Engine::TryCurrent()) return "the engine is stopping";
  return "no engine is running";
}

bool Refuse(const char* call, const std::string& why) {
  Debug::LogError(std::string("Input::") + call + " refused: " + why);
  return false;
}

// Last stage of the Feed functions, after their value checks. Another thread cannot install the
// input step, so its feeds are refused until a main-thread call has done so. The test and the push
// share one lock, so a feed cannot enter a queue that shutdown has just closed.
bool Queue(const char* call, const Feed& feed) {
  // On the main thread this also installs the input step on first use.
  if (Debug::IsMainThread() && !Ready()) return Refuse(call, NotReadyReason());
  {
    std::lock_guard guard(Shared().lock);
    if (Shared().accepting) {
      Shared().queue.push_back(feed);
      return true;
    }
  }
  return Refuse(call,
                "input is not installed for a running engine (no engine runs, or no Input call was made on "
                "the main thread since it started)");
}

int FindTouch(const FrameState& f, int finger) {
  for (std::size_t i = 0; i < f.touches.size(); ++i)
    if (f.touches[i].fingerId == finger) return static_cast<int>(i);
  return -1;
}

bool Ending(TouchPhase phase) { return phase == TouchPhase::Ended || phase == TouchPhase::Canceled; }

// The finger must not be in the list yet, or FindTouch would see just the first entry. Marking the
// touch as an edge makes its later feeds wait, so the Began phase lasts for one whole frame.
void BeginTouch(FrameState& f, int finger, glm::vec2 position) {
  const double now = Engine::Current().time.unscaled_time;
  Touch touch;
  touch.fingerId = finger;
  touch.position = position;
  touch.phase = TouchPhase::Began;
  // A touch that starts soon enough after the last tap ended, and near enough to it, continues the
  // row: after a tap counted 1 it gets 2. The 1e-9 lets a gap equal to the limit pass despite
  // rounding.
  if (f.has_last_tap && now - f.last_tap_time <= Input::kMultiTapSeconds + 1e-9 &&
      glm::distance(position, f.last_tap_position) <= Input::kMultiTapPixels)
    touch.tapCount = f.last_tap_count + 1;
  f.touches.push_back(touch);
  f.touch_edge.push_back(true);
}

// Applies a touch feed; false when it must wait for the next step.
bool ApplyTouch(FrameState& f, const Feed& feed) {
  f.touch_fed = true;
  const int index = FindTouch(f, feed.id);
  // This finger already began or ended in this step. Began and Ended fed within one frame thus
  // give Began now and Ended a step later, and a new Began after an Ended waits until BeginStep
  // has erased the old touch.
  if (index >= 0 && f.touch_edge[index]) return false;
  const std::string finger = "Input: finger " + std::to_string(feed.id);
  if (index < 0) {
    switch (feed.phase) {
      case TouchPhase::Began: break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary:
        Debug::LogWarning(finger + " moved without having begun; taken as began at " + Describe(feed.value));
        break;
      case TouchPhase::Ended:
      case TouchPhase::Canceled:
        Debug::LogWarning(finger + (feed.phase == TouchPhase::Ended ? " ended" : " was canceled") +
                          " but was not down; ignored");
        return true;
    }
    BeginTouch(f, feed.id, feed.value);
    return true;
  }
  Touch& touch = f.touches[index];
  if (feed.phase == TouchPhase::Began)
    Debug::LogWarning(finger + " began while already down; taken as a move to " + Describe(feed.value));
  // Adds up the moves of the step: from (10, 10) by way of (15, 10) to (25, 10) the delta is 5 +
  // 10 = 15 on x.
  touch.deltaPosition += feed.value - touch.position;
  touch.position = feed.value;
  if (Ending(feed.phase)) {
    touch.phase = feed.phase;
    f.touch_edge[index] = true;
    // A canceled touch is no tap and breaks the row. The time kept is that of the end, so a long
    // press does not use up the gap allowed before the next tap.
    f.has_last_tap = feed.phase == TouchPhase::Ended;
    f.last_tap_time = Engine::Current().time.unscaled_time;
    f.last_tap_position = touch.position;
    f.last_tap_count = touch.tapCount;
  } else {
    // Judged by the total, not by the feed's phase: a move away and back to the start within one
    // step reads as Stationary.
    touch.phase = touch.deltaPosition != glm::vec2(0.0f) ? TouchPhase::Moved : TouchPhase::Stationary;
  }
  return true;
}

// Applies a press or release to a held/down/up triple; false when it must wait.
bool ApplyPress(bool down, bool& held, bool& went_down, bool& went_up) {
  if (down == held) return true;  // no change: a repeat, or a release of what is not held
  // One edge per step: a press and release fed in one frame give `down` with `held` now, and `up`
  // with `held` cleared a step later, so a quick click is not lost.
  if (went_down || went_up) return false;
  held = down;
  (down ? went_down : went_up) = true;
  return true;
}

// Values were checked before they were queued, so `id` indexes the arrays here without a test.
// False means that the feed must stay queued.
bool Apply(FrameState& f, const Feed& feed) {
  switch (feed.kind) {
    case Feed::Kind::Touch: return ApplyTouch(f, feed);
    case Feed::Kind::MouseMove:
      f.mouse_fed = true;
      f.mouse = feed.value;
      return true;
    case Feed::Kind::Scroll:
      f.mouse_fed = true;
      f.scroll += feed.value;
      return true;
    case Feed::Kind::MouseButton:
      f.mouse_fed = true;
      return ApplyPress(feed.down, f.held[feed.id], f.down[feed.id], f.up[feed.id]);
    case Feed::Kind::Joystick:
      // Clamped per component, so a diagonal of (1, 1) stays as it is and is not cut to unit
      // length.
      f.joystick = glm::clamp(feed.value, glm::vec2(-1.0f), glm::vec2(1.0f));
      return true;
    case Feed::Kind::Key: {
      // A bitset hands out proxies, not bool references, so the three bits go through locals and
      // are written back on success.
      bool held = f.keys_held[feed.id], went_down = f.keys_down[feed.id], went_up = f.keys_up[feed.id];
      if (!ApplyPress(feed.down, held, went_down, went_up)) return false;
      f.keys_held[feed.id] = held;
      f.keys_down[feed.id] = went_down;
      f.keys_up[feed.id] = went_up;
      return true;
    }
  }
  return true;
}

void BeginStep(FrameState& f) {
  // Counts down so that an erase does not shift entries still to be visited.
  for (std::size_t i = f.touches.size(); i-- > 0;) {
    if (Ending(f.touches[i].phase)) {
      f.touches.erase(f.touches.begin() + static_cast<std::ptrdiff_t>(i));
      f.touch_edge.erase(f.touch_edge.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  for (std::size_t i = 0; i < f.touches.size(); ++i) {
    f.touches[i].phase = TouchPhase::Stationary;
    f.touches[i].deltaPosition = glm::vec2(0.0f);
    f.touch_edge[i] = false;
  }
  std::fill(std::begin(f.down), std::end(f.down), false);
  std::fill(std::begin(f.up), std::end(f.up), false);
  f.keys_down.reset();
  f.keys_up.reset();
  // Scroll is a sum per step, while held buttons and keys, the mouse position and the joystick
  // carry over.
  f.scroll = glm::vec2(0.0f);
}

bool Held(const FrameState& f, KeyCode key) { return f.keys_held[static_cast<std::size_t>(key)]; }

// The key part of an axis: -1, 0 or 1.
float KeyAxis(const FrameState& f, int axis) {
  // Either key of a pair is enough, and opposite keys cancel: D with LeftArrow gives 1 - 1 = 0.
  const bool positive = axis == 0 ? Held(f, KeyCode::D) || Held(f, KeyCode::RightArrow)
                                  : Held(f, KeyCode::W) || Held(f, KeyCode::UpArrow);
  const bool negative = axis == 0 ? Held(f, KeyCode::A) || Held(f, KeyCode::LeftArrow)
                                  : Held(f, KeyCode::S) || Held(f, KeyCode::DownArrow);
  return (positive ? 1.0f : 0.0f) - (negative ? 1.0f : 0.0f);
}

float MoveToward(float value, float target, float step) {
  // Lands on the target when it is within one step, so the value does not overshoot: 0.9 toward 1
  // by 0.3 gives 1, while 0.2 gives 0.5.
  if (std::fabs(target - value) <= step) return target;
  return value + (target > value ? step : -step);
}

void Smooth(FrameState& f, float dt) {
  for (int axis = 0; axis < 2; ++axis) {
    const float target = KeyAxis(f, axis);
    float& value = f.smooth[axis];
    if (target != 0.0f) {
      // With -0.6 left over and a target of 1, a step of 0.05 gives 0.05 and not -0.55.
      if (value * target < 0.0f) value = 0.0f;  // snap when turning round
      value = MoveToward(value, target, Input::kAxisSensitivity * dt);
    } else {
      value = MoveToward(value, 0.0f, Input::kAxisGravity * dt);
    }
  }
}

void Step() {
  FrameState& f = Frame();
  auto sources = f.sources;  // a source may add or remove sources
  // Looked up again before each call, since an earlier source may have removed this one; a source
  // added meanwhile first runs in the next step. Running them before the swap puts what they feed
  // into this same frame.
  for (const FeedSource& source : sources)
    if (Input::HasFeedSource(source.token)) Engine::Guard("input feed source", nullptr, source.call);

  BeginStep(f);
  std::deque<Feed> feeds;
  {
    std::lock_guard guard(Shared().lock);
    feeds.swap(Shared().queue);
  }
  // Stops at the first feed that must wait, even if later ones concern other fingers or keys, so
  // that feeds keep their order.
  std::size_t applied = 0;
  while (applied < feeds.size() && Apply(f, feeds[applied])) ++applied;
  if (applied < feeds.size()) {
    // Other threads may have queued feeds since the swap; the leftovers are older and go in front
    // of them.
    std::lock_guard guard(Shared().lock);
    auto& queue = Shared().queue;
    queue.insert(queue.begin(), feeds.begin() + static_cast<std::ptrdiff_t>(applied), feeds.end());
  }
  Smooth(f, Engine::Current().time.unscaled_delta);
}

// 0 Horizontal, 1 Vertical, -1 unknown (logged once per name and run).
int AxisIndex(std::string_view axis) {
  if (axis == "Horizontal") return 0;
  if (axis == "Vertical") return 1;
  // The set of reported names is cleared with the run, so a new run reports the name again.
  // Without a usable frame state nothing is logged.
  if (Ready()) {
    FrameState& f = Frame();
    if (f.warned_axes.find(axis) == f.warned_axes.end()) {
      f.warned_axes.emplace(axis);
      Debug::LogError("Input axis '" + std::string(axis) + "' is not set up (the axes are Horizontal and Vertical)");
    }
  }
  return -1;
}

bool ValidButton(int button) { return button >= 0 && button < Input::kMouseButtons; }

bool ValidKey(KeyCode key) { return Input::IsKeyCode(static_cast<int>(key)); }

}  // namespace

void Input::Install() {
  // Throws off the main thread or without an engine; a repeated call in the same run changes
  // nothing. Once the input step is installed, feeds from other threads are accepted too.
  if (!Debug::IsMainThread() || !Engine::TryCurrent())
    throw std::logic_error("Input::Install: " + NotReadyReason());
  Ready();
}

int Input::touchCount() { return Ready() ? static_cast<int>(Frame().touches.size()) : 0; }

Touch Input::GetTouch(int index) {
  const int count = touchCount();
  if (index < 0 || index >= count)
    throw std::out_of_range("Input::GetTouch: index " + std::to_string(index) + " is out of range (touchCount is " +
                            std::to_string(count) + ")");
  return Frame().touches[static_cast<std::size_t>(index)];
}

// Refers to the live list, which the next step changes; code that needs the touches beyond this
// frame must copy them.
const std::vector<Touch>& Input::touches() { return Ready() ? Frame().touches : kNoTouches; }

glm::vec2 Input::mousePosition() { return Ready() ? Frame().mouse : glm::vec2(0.0f); }

glm::vec2 Input::mouseScrollDelta() { return Ready() ? Frame().scroll : glm::vec2(0.0f); }

// The range test must come first, as it guards the array index; an unknown button reads as not
// pressed.
bool Input::GetMouseButton(int button) { return ValidButton(button) && Ready() && Frame().held[button]; }
bool Input::GetMouseButtonDown(int button) { return ValidButton(button) && Ready() && Frame().down[button]; }
bool Input::GetMouseButtonUp(int button) { return ValidButton(button) && Ready() && Frame().up[button]; }

bool Input::GetKey(KeyCode key) { return ValidKey(key) && Ready() && Frame().keys_held[static_cast<std::size_t>(key)]; }
bool Input::GetKeyDown(KeyCode key) {
  return ValidKey(key) && Ready() && Frame().keys_down[static_cast<std::size_t>(key)];
}
bool Input::GetKeyUp(KeyCode key) { return ValidKey(key) && Ready() && Frame().keys_up[static_cast<std::size_t>(key)]; }

bool Input::anyKey() {
  if (!Ready()) return false;
  const FrameState& f = Frame();
  return f.keys_held.any() || std::any_of(std::begin(f.held), std::end(f.held), [](bool b) { return b; });
}

float Input::GetAxis(std::string_view axis) {
  const int index = AxisIndex(axis);
  if (index < 0 || !Ready()) return 0.0f;
  const FrameState& f = Frame();
  float keys = f.smooth[index];
  // The dead zone drops small smoothed key values before the joystick is added, so a slight
  // joystick tilt still passes. The sum is clamped: 0.8 left from the keys and 0.5 from the
  // joystick give 1.
  if (std::fabs(keys) < kAxisDeadZone) keys = 0.0f;
  return std::clamp(keys + (index == 0 ? f.joystick.x : f.joystick.y), -1.0f, 1.0f);
}

float Input::GetAxisRaw(std::string_view axis) {
  const int index = AxisIndex(axis);
  if (index < 0 || !Ready()) return 0.0f;
  const FrameState& f = Frame();
  // Uses the keys as they are now, without smoothing or dead zone: D with a joystick x of -0.25
  // gives 0.75.
  return std::clamp(KeyAxis(f, index) + (index == 0 ? f.joystick.x : f.joystick.y), -1.0f, 1.0f);
}

void Input::SetJoystick(glm::vec2 value) {
  if (!Finite(value)) {
    Refuse("SetJoystick", "the value " + Describe(value) + " is not finite");
    return;
  }
  if (!Ready()) {
    Refuse("SetJoystick", NotReadyReason());
    return;
  }
  // Takes effect at once, unlike FeedJoystick, whose value waits in the queue; one still queued
  // overwrites this when it is applied. The value holds until it is changed, as BeginStep leaves
  // it alone.
  Frame().joystick = glm::clamp(value, glm::vec2(-1.0f), glm::vec2(1.0f));
}

glm::vec2 Input::joystick() { return Ready() ? Frame().joystick : glm::vec2(0.0f); }

// Off mobile platforms the answer turns true once a touch feed has been applied, and stays so for
// the run.
bool Input::touchSupported() { return Ready() && (Application::isMobilePlatform() || Frame().touch_fed); }

bool Input::mousePresent() { return Ready() && (!Application::isMobilePlatform() || Frame().mouse_fed); }

bool Input::multiTouchEnabled() { return true; }

bool Input::FeedTouch(int finger_id, TouchPhase phase, glm::vec2 position) {
  if (finger_id < 0) return Refuse("FeedTouch", "finger id " + std::to_string(finger_id) + " is negative");
  const int phase_value = static_cast<int>(phase);
  if (phase_value < static_cast<int>(TouchPhase::Began) || phase_value > static_cast<int>(TouchPhase::Canceled))
    return Refuse("FeedTouch", "phase " + std::to_string(phase_value) + " is not a touch phase (0..4)");
  if (!Finite(position)) return Refuse("FeedTouch", "position " + Describe(position) + " is not finite");
  Feed feed;
  feed.kind = Feed::Kind::Touch;
  feed.id = finger_id;
  feed.phase = phase;
  feed.value = position;
  return Queue("FeedTouch", feed);
}

bool Input::FeedMouseMove(glm::vec2 position) {
  if (!Finite(position)) return Refuse("FeedMouseMove", "position " + Describe(position) + " is not finite");
  Feed feed;
  feed.kind = Feed::Kind::MouseMove;
  feed.value = position;
  return Queue("FeedMouseMove", feed);
}

bool Input::FeedMouseButton(int button, bool down) {
  // Apply uses the button as an array index, so this test is what keeps it within bounds; FeedKey
  // does the same for the key bitsets.
  if (!ValidButton(button))
    return Refuse("FeedMouseButton", "button " + std::to_string(button) + " is not 0 (left), 1 (right) or 2 (middle)");
  Feed feed;
  feed.kind = Feed::Kind::MouseButton;
  feed.id = button;
  feed.down = down;
  return Queue("FeedMouseButton", feed);
}

bool Input::FeedScroll(glm::vec2 delta) {
  if (!Finite(delta)) return Refuse("FeedScroll", "delta " + Describe(delta) + " is not finite");
  Feed feed;
  feed.kind = Feed::Kind::Scroll;
  feed.value = delta;
  return Queue("FeedScroll", feed);
}

bool Input::FeedKey(KeyCode key, bool down) {
  if (!ValidKey(key))
    return Refuse("FeedKey", "key code " + std::to_string(static_cast<int>(key)) + " is not a known key");
  Feed feed;
  feed.kind = Feed::Kind::Key;
  feed.id = static_cast<int>(key);
  feed.down = down;
  return Queue("FeedKey", feed);
}

bool Input::FeedJoystick(glm::vec2 value) {
  if (!Finite(value)) return Refuse("FeedJoystick", "the value " + Describe(value) + " is not finite");
  Feed feed;
  feed.kind = Feed::Kind::Joystick;
  feed.value = value;
  return Queue("FeedJoystick", feed);
}

int Input::AddFeedSource(std::function<void()> source) {
  if (!Ready()) throw std::logic_error("Input::AddFeedSource: " + NotReadyReason());
  const int token = g_next_source_token++;
  Frame().sources.push_back({token, std::move(source)});
  return token;
}

void Input::RemoveFeedSource(int token) {
  if (!Debug::IsMainThread()) return;
  // Moved out before destruction: what the source owns may call back into Input.
  std::vector<FeedSource> removed;
  auto& sources = Frame().sources;
  for (auto it = sources.begin(); it != sources.end();) {
    if (it->token == token) {
      removed.push_back(std::move(*it));
      it = sources.erase(it);
    } else {
      ++it;
    }
  }
}

bool Input::HasFeedSource(int token) {
  if (!Debug::IsMainThread()) return false;
  const auto& sources = Frame().sources;
  return std::any_of(sources.begin(), sources.end(), [token](const FeedSource& s) { return s.token == token; });
}

bool Input::ParseKeyCode(std::string_view name, KeyCode& out) {
  for (const auto& [key, key_name] : KeyTable()) {
    // Equal lengths are required first, which also keeps key_name[i] in range. Letter case is
    // ignored, so "space" finds Space; the casts are there because tolower is undefined for most
    // negative values. `out` is written on a match alone.
    if (key_name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(name[i])) == std::tolower(static_cast<unsigned char>(key_name[i]));
    if (same) {
      out = key;
      return true;
    }
  }
  return false;
}

std::string_view Input::KeyCodeName(KeyCode key) {
  for (const auto& [code, name] : KeyTable())
    if (code == key) return name;
  return {};
}

bool Input::IsKeyCode(int code) {
  static const std::bitset<kKeySlots> known = [] {
    std::bitset<kKeySlots> bits;
    for (const auto& entry : KeyTable()) bits.set(static_cast<std::size_t>(entry.first));
    return bits;
  }();
  // The bounds are tested before the lookup because a bitset's operator[] does not check them.
  return code > 0 && static_cast<std::size_t>(code) < kKeySlots && known[static_cast<std::size_t>(code)];
}

namespace {
Value TouchRecord(const Touch& touch) {
  return ValueRecord{"Touch",
                     {{"fingerId", touch.fingerId},
                      {"position", ValueTraits<glm::vec2>::To(touch.position)},
                      {"deltaPosition", ValueTraits<glm::vec2>::To(touch.deltaPosition)},
                      {"phase", static_cast<int>(touch.phase)},
                      {"tapCount", touch.tapCount}}};
}

KeyCode KeyFrom(const Value& key) {
  // A key by code or by name ("Space", "A").
  if (key.kind() == Value::Kind::String) {
    KeyCode code;
    if (!Input::ParseKeyCode(key.AsString(), code)) throw ValueError("expected a key name, got '" + key.AsString() + "'");
    return code;
  }
  const std::int64_t code = key.AsInt();
  // Tested while still 64 bits wide: 4294967328 would otherwise narrow to 32 and be taken for that
  // code.
  if (code < 0 || code > 4096 || !Input::IsKeyCode(static_cast<int>(code)))
    throw ValueError("expected a key code, got " + std::to_string(code));
  return static_cast<KeyCode>(code);
}
}  // namespace

SANDTRAY_REGISTER(Input) {
  using P = TouchPhase;
  t.Enum<P>("TouchPhase", {{"Began", P::Began}, {"Moved", P::Moved}, {"Stationary", P::Stationary},
                           {"Ended", P::Ended}, {"Canceled", P::Canceled}});
  EnumInfo keys;
  keys.name = "KeyCode";
  for (int code = 0; code < 512; ++code)
    if (Input::IsKeyCode(code) || code == 0)
      keys.values.emplace_back(std::string(Input::KeyCodeName(static_cast<KeyCode>(code))), code);
  t.info.enums.push_back(std::move(keys));
  t.StaticProperty("touchCount", &Input::touchCount);
  t.StaticMethod("GetTouch", [](int index) -> Value {
    // Tested here so that a bad index raises ValueError and not the std::out_of_range of
    // Input::GetTouch. With two touches the message says "from 0 to 2 (exclusive)".
    if (index < 0 || index >= Input::touchCount())
      throw ValueError("expected a touch index from 0 to " + std::to_string(Input::touchCount()) + " (exclusive), got " +
                       std::to_string(index));
    return TouchRecord(Input::GetTouch(index));
  });
  t.StaticProperty("mousePosition", &Input::mousePosition);
  t.StaticProperty("mouseScrollDelta", &Input::mouseScrollDelta);
  t.StaticProperty("anyKey", &Input::anyKey);
  t.StaticProperty("touchSupported", &Input::touchSupported);
  t.StaticProperty("mousePresent", &Input::mousePresent);
  t.StaticProperty("multiTouchEnabled", &Input::multiTouchEnabled);
  t.StaticMethod("GetMouseButton", &Input::GetMouseButton);
  t.StaticMethod("GetMouseButtonDown", &Input::GetMouseButtonDown);
  t.StaticMethod("GetMouseButtonUp", &Input::GetMouseButtonUp);
  // Through KeyFrom a key may be given by code or by name, and an unknown one throws, where
  // Input::GetKey itself would answer false.
  t.StaticMethod("GetKey", [](const Value& key) { return Input::GetKey(KeyFrom(key)); });
  t.StaticMethod("GetKeyDown", [](const Value& key) { return Input::GetKeyDown(KeyFrom(key)); });
  t.StaticMethod("GetKeyUp", [](const Value& key) { return Input::GetKeyUp(KeyFrom(key)); });
  t.StaticMethod("GetAxis", &Input::GetAxis);
  t.StaticMethod("GetAxisRaw", &Input::GetAxisRaw);
}

// Builds every registered type of this folder (tests/layout checks that none is missing).
void RegisterInputTypes() { RegisterTypes<Input>(); }

}  // namespace sandtray
