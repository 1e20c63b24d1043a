#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/input/Input.h"

namespace sandtray {

// A recorded input timeline, read from JSON and replayed frame by frame into Input.
//
// The file is a JSON object with one member, "events": an array of objects, each with "time"
// (seconds from the start of the replay, a number 0 or more; times never decrease down the
// file, equal times are fine), "type", and the members of its type, all required unless a
// default is given:
//
//   {"time": 0.5, "type": "touch", "finger": 0, "phase": "began", "x": 100, "y": 200}
//       finger: whole number 0 or more; phase: began, moved, stationary, ended, canceled
//       (or cancelled); x, y: screen pixels, origin bottom left
//   {"time": 0.6, "type": "mouseMove", "x": 120, "y": 210}
//   {"time": 0.7, "type": "mouseButton", "button": 0, "down": true}
//       button: 0 left (the default), 1 right, 2 middle; down: true pressed, false released
//   {"time": 0.8, "type": "click", "x": 120, "y": 210, "button": 0}
//       a mouse move to (x, y) and a press in the frame of its time, the release in the frame
//       after; button as for mouseButton
//   {"time": 1.0, "type": "key", "key": "W", "down": true}
//       key: a key name as Input::ParseKeyCode reads it ("W", "Space", "UpArrow", any case) or
//       a key code number (119)
//   {"time": 1.2, "type": "scroll", "dx": 0, "dy": -1}
//   {"time": 2.0, "type": "joystick", "x": 0, "y": 1}
//       x, y: -1..1 each; the value stays until the next joystick event
//
// Numbers must be finite. Any other member, at the top level or in an event, is an error, so a
// misspelt optional member is not silently ignored.
//
// Loading either succeeds and replaces the events, or fails with an error naming the place
// and keeps what was there: for text that is not JSON, the line and column ("line 3, column
// 14: ..."); for a wrong event, its index and member ("events[3]: unknown type 'tuch'",
// "events[2]: member 'x' is missing").
//
// Replay: Play starts it at the current unscaled time. At each input step an event is fed once
// its time has come (its time is at most the unscaled seconds since Play, within
// kTimeTolerance), events in file order, so each takes effect in the frame its time falls in.
// Main thread; the replay needs a running engine and ends with the engine run it started in.
class InputTimeline {
 public:
  enum class EventType { Touch, MouseMove, MouseButton, Click, Scroll, Key, Joystick };

  struct Event {
    double time = 0.0;
    EventType type = EventType::Touch;
    // The position (touch, mouseMove, click), the delta (scroll) or the stick (joystick).
    glm::vec2 value{0.0f};
    int finger = 0;
    TouchPhase phase = TouchPhase::Began;
    int button = 0;
    KeyCode key = KeyCode::None;
    bool down = false;
  };

  // Absorbs the rounding of summed frame steps, so an event at 0.1 s falls in the third frame
  // of 1/30 s and not the fourth.
  static constexpr double kTimeTolerance = 1e-6;

  InputTimeline() = default;
  // Stops the replay (see Stop).
  ~InputTimeline();
  InputTimeline(const InputTimeline&) = delete;
  InputTimeline& operator=(const InputTimeline&) = delete;

  // Reads the timeline from JSON text; false with `error` set (see the class comment). On
  // success a replay in progress is stopped first.
  bool Parse(std::string_view text, std::string& error);
  // Reads a file as Parse does; the error starts with "input timeline '<file>': ". A file that
  // cannot be read is an error too.
  bool Load(const std::filesystem::path& file, std::string& error);

  // Starts replaying from the first event; a replay in progress is stopped first. Main thread;
  // std::logic_error when no engine is running.
  void Play();
  // Ends the replay. The release of a click whose press was already fed is fed as well, so
  // no button stays held. Nothing happens when no replay is running.
  void Stop();

  const std::vector<Event>& events() const { return *m_events; }
  // The time of the last event (0 for none).
  double duration() const;
  // True from Play until every event has been fed (and a last click released), Stop, or the
  // end of the engine run.
  bool playing() const;
  // Events fed by the latest replay (a click counts once); kept after it ended.
  std::size_t replayed() const;

 private:
  struct Replay;
  static void Advance(Replay& replay);
  static void FeedEvent(Replay& replay, const Event& event);
  static void Release(Replay& replay, int button);

  std::shared_ptr<const std::vector<Event>> m_events = std::make_shared<const std::vector<Event>>();
  std::shared_ptr<Replay> m_replay;
};

}  // namespace sandtray
