#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/scene/TypeDeclare.h"

namespace sandtray {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int fingerId = 0;
  glm::vec2 position{0.0f};       // screen pixels, origin bottom left
  glm::vec2 deltaPosition{0.0f};  // movement since the last frame (0 in the frame it began)
  TouchPhase phase = TouchPhase::Began;
  // Taps in a row: a touch that begins within kMultiTapSeconds and kMultiTapPixels of where
  // the previous touch ended counts one more than that touch; otherwise 1.
  int tapCount = 1;
};

// Key codes of the keys the module reads (values are stable: timelines and the C interface use
// the numbers or the names).
enum class KeyCode {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
  Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  UpArrow = 273, DownArrow = 274, RightArrow = 275, LeftArrow = 276,
  LeftShift = 304, LeftControl = 306, LeftAlt = 308,
};

// The input state of the current frame, fed by the host (C interface) or a recorded timeline and
// frozen at the start of each frame (the frame loop's input step), so every reader in a frame
// sees the same state. "Down" and "Up" hold for exactly the frame in which the change took
// effect. Main thread only, except the Feed* calls, which any thread may make (they queue until
// the next input step).
//
// Installation: the input step is a frame hook (FramePhase::Input) of the running engine. The
// first Input call on the main thread while an engine runs installs it (Install() does the same
// explicitly; the C interface calls it when the module is created). Each engine run gets its
// own installation: when the engine stops, all input state, queued feeds and feed sources are
// dropped, and the first call in the next engine run installs afresh. A Feed* from another
// thread cannot install; before the input step of the running engine is installed it is
// refused (false, error logged). With no engine running, queries read the idle state (no
// touches, nothing held, axes 0) and Feed* is refused.
//
// The input step, in order: feed sources run (see AddFeedSource); touches that ended or were
// canceled in the previous frame are removed, the others become Stationary with no delta, and
// every Down/Up and the scroll delta are cleared; queued feeds are applied in the order they
// were made; the axis smoothing advances by the frame's unscaled delta time.
//
// Applying feeds: a feed that would undo a change already made in this step (a button or key
// going up in the step it went down, or down in the step it went up; any feed for a finger
// whose touch began or ended in this step) waits for the next step, and so does every feed
// made after it, so no press, release, began or ended is ever lost and the order is kept.
// Feeds that change nothing (a key going down while held, up while not held) are ignored.
// Mouse moves within a step keep the last position; scroll deltas add up.
//
// Touches: a finger's touch is Began in the frame its began feed applied, then Moved in frames
// where its position changed since the last frame (deltaPosition is that change) and
// Stationary otherwise, whichever of moved or stationary was fed; Ended or Canceled in the
// frame that feed applied (with the last movement as delta), and gone in the frame after.
// touches() lists them in the order they began. Feeds that do not fit a finger's state are
// logged as warnings and taken as the host most likely meant: began for a finger that is down
// is a move; moved or stationary for a finger that is not down begins a touch there; ended or
// canceled for a finger that is not down is ignored. Touches do not move the mouse.
class Input {
  SANDTRAY_STATIC_TYPE(Input)

 public:
  // Taps in a row (Touch::tapCount): the next touch must begin within this many seconds of
  // unscaled time and this many pixels of where the previous one ended.
  static constexpr double kMultiTapSeconds = 0.5;
  static constexpr float kMultiTapPixels = 25.0f;
  // GetAxis smoothing of the key part, in axis units per second of unscaled time: towards a
  // held direction at kAxisSensitivity, back to 0 at kAxisGravity when no direction is held;
  // pressing the opposite direction snaps the value to 0 first. Smoothed values nearer to 0
  // than kAxisDeadZone read as 0. From rest a key reaches full deflection in 1/3 s.
  static constexpr float kAxisSensitivity = 3.0f;
  static constexpr float kAxisGravity = 3.0f;
  static constexpr float kAxisDeadZone = 0.001f;
  static constexpr int kMouseButtons = 3;

  // Installs the input step in the running engine (see the class comment); main thread. A
  // second call in the same engine run does nothing. std::logic_error when no engine runs.
  static void Install();

  // Feeding (host, timeline, tests). Take effect at the next input step. True when queued;
  // false, with an error logged naming the call and what was wrong, for a negative finger id,
  // a phase outside the enumeration, a position or delta that is not finite, a button outside
  // 0..2, a key that is not a KeyCode, or when the input step is not installed (see above).
  static bool FeedTouch(int finger_id, TouchPhase phase, glm::vec2 position);
  static bool FeedMouseMove(glm::vec2 position);
  static bool FeedMouseButton(int button, bool down);
  static bool FeedScroll(glm::vec2 delta);
  static bool FeedKey(KeyCode key, bool down);

  // The stick, queued like the other feeds (any thread; takes effect at the next input step,
  // the last one fed within a step wins); each part clamped to -1..1. False, with an error, for
  // a value that is not finite or when the input step is not installed.
  static bool FeedJoystick(glm::vec2 value);

  // e.g. the walking overlay's stick; each part clamped to -1..1. Takes effect at once (readers
  // later in the same frame see it) and stays until set again or the engine stops. A value
  // that is not finite is refused with an error and the joystick stays as it was.
  static void SetJoystick(glm::vec2 value);

  // Feed sources run on the main thread at the start of every input step, before the queued
  // feeds are applied, so what they feed takes effect in the same frame (a recorded timeline
  // is one). They run in the order added; one may remove itself or others while running. An
  // exception escaping a source is logged at exception level and the step goes on. Sources
  // belong to the engine run they were added in and are dropped when it stops. Main thread;
  // AddFeedSource needs a running engine (std::logic_error otherwise). Returns a token.
  static int AddFeedSource(std::function<void()> source);
  static void RemoveFeedSource(int token);
  static bool HasFeedSource(int token);

  // Per-frame state. Queries made off the main thread read the idle state.
  static int touchCount();
  // index in 0..touchCount()-1; std::out_of_range naming the index and the count otherwise.
  static Touch GetTouch(int index);
  // Valid until the next input step.
  static const std::vector<Touch>& touches();
  static glm::vec2 mousePosition();  // screen pixels, origin bottom left; (0, 0) until fed
  static glm::vec2 mouseScrollDelta();
  // 0 left, 1 right, 2 middle; any other button is never held.
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  // A key or a mouse button is held.
  static bool anyKey();
  // "Horizontal" and "Vertical": -1..1 from A/D and Left/Right (W/S and Up/Down), plus the
  // joystick value set by SetJoystick; GetAxisRaw without smoothing. The key part is -1, 0
  // or 1 (raw) or smoothed as the constants above say; the joystick part is never smoothed;
  // the sum is clamped to -1..1. Unknown names: 0 with an error logged once per name and
  // engine run.
  static float GetAxis(std::string_view axis);
  static float GetAxisRaw(std::string_view axis);
  static glm::vec2 joystick();
  // On the mobile platforms (Android, iPhone), and on the others once a touch was fed in this
  // engine run.
  static bool touchSupported();
  // On the desktop platforms, and on the mobile ones once a mouse feed was made in this engine
  // run.
  static bool mousePresent();
  static bool multiTouchEnabled();  // always true

  // Key names are the enumerators' names ("W", "Space", "UpArrow", "Alpha1"), in any case.
  static bool ParseKeyCode(std::string_view name, KeyCode& out);
  // The enumerator's name; empty for a value that is not a key code (None included).
  static std::string_view KeyCodeName(KeyCode key);
  // True for the values of the enumeration other than None.
  static bool IsKeyCode(int code);
};

}  // namespace sandtray
