/*
 * Turns a JSON list of timed input events into a replay through Input. Parse (and Load, which
 * reads a file and hands its text on) checks the whole text first, so the current timeline is
 * replaced only by one that is completely valid. Play then registers a feed source, and Advance
 * runs from it at each input step, feeding the events whose time has come. A click spans two
 * steps: its press is fed in one, its release in a later one. The replay state is shared between
 * the timeline and the source, and finishing or stopping removes the source but keeps the state,
 * so the replay count stays readable.
 */
#include "platform/runtime/JsonText.h"
#include "platform/input/InputTimeline.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "platform/runtime/Time.h"

namespace sandtray {

// Progress of one Play call. It is held by both the timeline and the feed source's callback, so
// the callback never depends on the InputTimeline object itself.
struct InputTimeline::Replay {
  // Shares ownership of the parsed list, so the list lives as long as this replay even if the
  // timeline takes on another one.
  std::shared_ptr<const std::vector<Event>> events;
  // Unscaled time at which Play was called; event times count from here.
  double start = 0.0;
  // Index of the first event not fed yet. It only moves forward, which relies on the times never
  // decreasing.
  std::size_t next = 0;
  std::size_t replayed = 0;
  std::vector<int> pending_releases;  // buttons of clicks pressed in the previous step
  int token = 0;
};

namespace {

// %g drops trailing zeros, so error messages read "2.5" where std::to_string would give
// "2.500000".
std::string Seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

struct TypeName {
  InputTimeline::EventType type;
  const char* name;
};
constexpr TypeName kTypes[] = {
    {InputTimeline::EventType::Touch, "touch"},   {InputTimeline::EventType::MouseMove, "mouseMove"},
    {InputTimeline::EventType::MouseButton, "mouseButton"}, {InputTimeline::EventType::Click, "click"},
    {InputTimeline::EventType::Scroll, "scroll"}, {InputTimeline::EventType::Key, "key"},
    {InputTimeline::EventType::Joystick, "joystick"},
};

struct PhaseName {
  TouchPhase phase;
  const char* name;
};
// Canceled is listed under two spellings; both give the same phase.
constexpr PhaseName kPhases[] = {
    {TouchPhase::Began, "began"},       {TouchPhase::Moved, "moved"},       {TouchPhase::Stationary, "stationary"},
    {TouchPhase::Ended, "ended"},       {TouchPhase::Canceled, "canceled"}, {TouchPhase::Canceled, "cancelled"},
};

// Reads one event object; every failure names the event and the member.
class EventReader {
 public:
  EventReader(const rapidjson::Value& object, std::size_t index, std::string& error)
      : m_object(object), m_prefix("events[" + std::to_string(index) + "]: "), m_error(error) {}

  // Always returns false, so a check can store its message and leave in one return statement.
  bool Fail(const std::string& what) {
    m_error = m_prefix + what;
    return false;
  }

  const rapidjson::Value* Find(const char* key) {
    auto member = m_object.FindMember(key);
    return member == m_object.MemberEnd() ? nullptr : &member->value;
  }

  bool Number(const char* key, double& out) {
    const rapidjson::Value* value = Find(key);
    if (!value) return Fail(std::string("member '") + key + "' is missing");
    if (!value->IsNumber()) return Fail(std::string("member '") + key + "' must be a number, found " + JsonKindName(*value));
    out = value->GetDouble();
    if (!std::isfinite(out)) return Fail(std::string("member '") + key + "' must be a finite number");
    return true;
  }

  // Writes out only when both members are good. The range check keeps the narrowing to float
  // finite, and Input refuses positions and deltas that are not.
  bool Pair(const char* x_key, const char* y_key, glm::vec2& out) {
    double x = 0, y = 0;
    if (!Number(x_key, x) || !Number(y_key, y)) return false;
    // Pixels and deltas beyond float's range are not positions.
    if (std::fabs(x) > 1e30 || std::fabs(y) > 1e30)
      return Fail(std::string("member '") + (std::fabs(x) > 1e30 ? x_key : y_key) + "' is out of range");
    out = glm::vec2(static_cast<float>(x), static_cast<float>(y));
    return true;
  }

  bool Bool(const char* key, bool& out) {
    const rapidjson::Value* value = Find(key);
    if (!value) return Fail(std::string("member '") + key + "' is missing");
    if (!value->IsBool()) return Fail(std::string("member '") + key + "' must be true or false, found " + JsonKindName(*value));
    out = value->GetBool();
    return true;
  }

  // The one optional member: left out, it means button 0, the left one. A value that is present
  // must still be valid.
  bool Button(int& out) {
    const rapidjson::Value* value = Find("button");
    if (!value) {
      out = 0;
      return true;
    }
    if (!value->IsInt() || value->GetInt() < 0 || value->GetInt() >= Input::kMouseButtons)
      return Fail("member 'button' must be 0 (left), 1 (right) or 2 (middle)");
    out = value->GetInt();
    return true;
  }

  bool Finger(int& out) {
    const rapidjson::Value* value = Find("finger");
    if (!value) return Fail("member 'finger' is missing");
    // A number written as 1.0 is refused too, since rapidjson stores it as a double and IsInt is
    // then false.
    if (!value->IsInt() || value->GetInt() < 0) return Fail("member 'finger' must be a whole number 0 or more");
    out = value->GetInt();
    return true;
  }

  bool Phase(TouchPhase& out) {
    const rapidjson::Value* value = Find("phase");
    if (!value) return Fail("member 'phase' is missing");
    if (!value->IsString()) return Fail(std::string("member 'phase' must be a text, found ") + JsonKindName(*value));
    const std::string_view text(value->GetString(), value->GetStringLength());
    for (const PhaseName& p : kPhases)
      if (text == p.name) {
        out = p.phase;
        return true;
      }
    return Fail("member 'phase' is '" + std::string(text) +
                "', not a touch phase (began, moved, stationary, ended, canceled)");
  }

  // Accepts a name or a numeric code: "W" and 119 (A is 97, plus 22) give the same key. Code 0,
  // None, is refused by IsKeyCode.
  bool Key(KeyCode& out) {
    const rapidjson::Value* value = Find("key");
    if (!value) return Fail("member 'key' is missing");
    if (value->IsString()) {
      const std::string_view text(value->GetString(), value->GetStringLength());
      if (Input::ParseKeyCode(text, out)) return true;
      return Fail("member 'key' is '" + std::string(text) + "', not a key name (such as W, Space, UpArrow, Alpha1)");
    }
    if (value->IsInt()) {
      if (Input::IsKeyCode(value->GetInt())) {
        out = static_cast<KeyCode>(value->GetInt());
        return true;
      }
      return Fail("member 'key' is " + std::to_string(value->GetInt()) + ", not a known key code");
    }
    return Fail(std::string("member 'key' must be a key name or a key code, found ") + JsonKindName(*value));
  }

  // Refuses members other than `allowed` (and "time" and "type").
  bool OnlyMembers(const char* type, std::initializer_list<const char*> allowed) {
    for (auto member = m_object.MemberBegin(); member != m_object.MemberEnd(); ++member) {
      const std::string_view name(member->name.GetString(), member->name.GetStringLength());
      if (name == "time" || name == "type") continue;
      if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return name == a; }))
        return Fail("unknown member '" + std::string(name) + "' for type '" + type + "'");
    }
    return true;
  }

 private:
  const rapidjson::Value& m_object;
  std::string m_prefix;
  std::string& m_error;
};

// Fills out from one array element, or returns false with error set. After a failure out may be
// partly filled, so the caller must discard it.
bool ReadEvent(const rapidjson::Value& value, std::size_t index, double previous_time, InputTimeline::Event& out,
               std::string& error) {
  using Type = InputTimeline::EventType;
  EventReader reader(value, index, error);
  // Has to come before any member lookup, because rapidjson's FindMember requires an object. The
  // reader is built earlier only so that this message gets the event's prefix too.
  if (!value.IsObject()) return reader.Fail(std::string("must be an object, found ") + JsonKindName(value));

  if (!reader.Number("time", out.time)) return false;
  if (out.time < 0) return reader.Fail("member 'time' must be 0 or more");
  // Equal times are allowed and keep their order in the array: 0.5, 0.5 passes, while 0.4 after
  // 0.5 is refused. Advance and duration() both rely on this order.
  if (out.time < previous_time)
    return reader.Fail("time " + Seconds(out.time) + " is before the time of the event before it (" +
                       Seconds(previous_time) + "); times must not decrease");

  const rapidjson::Value* type = reader.Find("type");
  if (!type) return reader.Fail("member 'type' is missing");
  if (!type->IsString()) return reader.Fail(std::string("member 'type' must be a text, found ") + JsonKindName(*type));
  const std::string_view type_name(type->GetString(), type->GetStringLength());
  const TypeName* found = std::find_if(std::begin(kTypes), std::end(kTypes),
                                       [&](const TypeName& t) { return type_name == t.name; });
  if (found == std::end(kTypes))
    return reader.Fail("unknown type '" + std::string(type_name) +
                       "' (expected touch, mouseMove, mouseButton, click, scroll, key or joystick)");
  out.type = found->type;

  // OnlyMembers runs first in each case, so a misspelled member is reported as unknown rather than
  // the intended one as missing. The && chains stop at the first failure, which keeps its message.
  switch (out.type) {
    case Type::Touch:
      return reader.OnlyMembers("touch", {"finger", "phase", "x", "y"}) && reader.Finger(out.finger) &&
             reader.Phase(out.phase) && reader.Pair("x", "y", out.value);
    case Type::MouseMove:
      return reader.OnlyMembers("mouseMove", {"x", "y"}) && reader.Pair("x", "y", out.value);
    case Type::MouseButton:
      return reader.OnlyMembers("mouseButton", {"button", "down"}) && reader.Button(out.button) &&
             reader.Bool("down", out.down);
    case Type::Click:
      return reader.OnlyMembers("click", {"x", "y", "button"}) && reader.Pair("x", "y", out.value) &&
             reader.Button(out.button);
    case Type::Scroll:
      return reader.OnlyMembers("scroll", {"dx", "dy"}) && reader.Pair("dx", "dy", out.value);
    case Type::Key:
      return reader.OnlyMembers("key", {"key", "down"}) && reader.Key(out.key) && reader.Bool("down", out.down);
    case Type::Joystick:
      if (!reader.OnlyMembers("joystick", {"x", "y"}) || !reader.Pair("x", "y", out.value)) return false;
      // Input would clamp such a value silently; refusing it here shows the mistake to whoever
      // wrote the timeline.
      if (std::fabs(out.value.x) > 1.0f || std::fabs(out.value.y) > 1.0f)
        return reader.Fail(std::string("member '") + (std::fabs(out.value.x) > 1.0f ? "x" : "y") +
                           "' must be between -1 and 1");
      return true;
  }
  return true;
}

}  // namespace

// The source owns its share of the replay state, so without this it would go on feeding events
// after the timeline is gone.
InputTimeline::~InputTimeline() { Stop(); }

// On failure error is set, and both the current events and a running replay stay as they were. An
// empty "events" array is valid.
bool InputTimeline::Parse(std::string_view text, std::string& error) {
  rapidjson::Document document;
  JsonError json_error;
  if (!ReadJson(text, document, json_error)) {
    error = "line " + std::to_string(json_error.line) + ", column " + std::to_string(json_error.column) +
            ": not valid JSON: " + json_error.what;
    return false;
  }
  if (!document.IsObject()) {
    error = std::string("the top level must be an object with an \"events\" array, found ") + JsonKindName(document);
    return false;
  }
  for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member) {
    const std::string_view name(member->name.GetString(), member->name.GetStringLength());
    if (name != "events") {
      error = "unknown top-level member '" + std::string(name) + "' (a timeline has only \"events\")";
      return false;
    }
  }
  auto events = document.FindMember("events");
  if (events == document.MemberEnd()) {
    error = "member 'events' is missing";
    return false;
  }
  if (!events->value.IsArray()) {
    error = std::string("member 'events' must be an array, found ") + JsonKindName(events->value);
    return false;
  }
  auto read = std::make_shared<std::vector<Event>>();
  read->reserve(events->value.Size());
  // Starting at 0 lets the first event have any time from 0 up.
  double previous_time = 0.0;
  for (rapidjson::SizeType i = 0; i < events->value.Size(); ++i) {
    Event event;
    if (!ReadEvent(events->value[i], i, previous_time, event, error)) return false;
    previous_time = event.time;
    read->push_back(event);
  }
  // Reached only once every event has been read, so a bad text never interrupts a replay.
  Stop();
  m_events = std::move(read);
  return true;
}

// Fails like Parse, with the file's path put in front of the reason. Binary mode passes the bytes
// on unchanged.
bool InputTimeline::Load(const std::filesystem::path& file, std::string& error) {
  const std::string prefix = "input timeline '" + file.string() + "': ";
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = prefix + "cannot be read: " + std::strerror(errno);
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) {
    error = prefix + "cannot be read";
    return false;
  }
  std::string reason;
  if (!Parse(buffer.str(), reason)) {
    error = prefix + reason;
    return false;
  }
  return true;
}

// The last event has the largest time because Parse refuses decreasing ones.
double InputTimeline::duration() const { return m_events->empty() ? 0.0 : m_events->back().time; }

// Asks Input rather than keeping a flag, so it also turns false when the replay removes its own
// source or the engine stops and drops all sources.
bool InputTimeline::playing() const { return m_replay && Input::HasFeedSource(m_replay->token); }

// Keeps its value after the replay ends or is stopped, until the next Play starts a new count.
std::size_t InputTimeline::replayed() const { return m_replay ? m_replay->replayed : 0; }

// Restarts from the first event, ending a replay still under way. If no engine runs this throws,
// and m_replay keeps the earlier replay.
void InputTimeline::Play() {
  Stop();
  auto replay = std::make_shared<Replay>();
  replay->events = m_events;
  replay->start = Time::unscaledTime();  // throws when no engine runs
  // The callback first runs at an input step, after the token is stored, so Advance can use the
  // token to remove its own source.
  replay->token = Input::AddFeedSource([replay] { Advance(*replay); });
  m_replay = std::move(replay);
}

// Feeds the releases still due from clicks, so no clicked button stays held. Keys, touches and
// buttons pressed by other events are not released.
void InputTimeline::Stop() {
  if (!playing()) return;
  auto releases = std::move(m_replay->pending_releases);
  // A moved-from vector has no guaranteed content, so it is cleared explicitly.
  m_replay->pending_releases.clear();
  for (int button : releases) Input::FeedMouseButton(button, false);
  Input::RemoveFeedSource(m_replay->token);
}

// Feeds a click's release early and takes it off the list, so it is not fed a second time in the
// next step. Does nothing when none is due for this button.
void InputTimeline::Release(Replay& replay, int button) {
  auto it = std::find(replay.pending_releases.begin(), replay.pending_releases.end(), button);
  if (it == replay.pending_releases.end()) return;
  replay.pending_releases.erase(it);
  Input::FeedMouseButton(button, false);
}

// Results of the feeds are not checked; Input logs what it refuses, and Advance counts the event
// as replayed either way.
void InputTimeline::FeedEvent(Replay& replay, const Event& event) {
  switch (event.type) {
    case EventType::Touch: Input::FeedTouch(event.finger, event.phase, event.value); break;
    case EventType::MouseMove: Input::FeedMouseMove(event.value); break;
    case EventType::MouseButton:
      // A click's release, still due, comes first so the presses and releases keep their order.
      Release(replay, event.button);
      Input::FeedMouseButton(event.button, event.down);
      break;
    case EventType::Click:
      // Two left clicks due in one step queue move, down, up, move, down. Input holds back the up
      // and all after it until the next step, so the first click is released before the pointer
      // moves on, and both clicks are seen.
      Release(replay, event.button);
      Input::FeedMouseMove(event.value);
      Input::FeedMouseButton(event.button, true);
      // The release waits for the next Advance or an earlier Release. As Release ran just above,
      // the list holds at most one entry per button.
      replay.pending_releases.push_back(event.button);
      break;
    case EventType::Scroll: Input::FeedScroll(event.value); break;
    case EventType::Key: Input::FeedKey(event.key, event.down); break;
    // Unlike the other feeds this is not queued: it takes effect at once, and of several due in
    // one step the last one stays.
    case EventType::Joystick: Input::SetJoystick(event.value); break;
  }
}

// Runs once per input step, before Input applies the queue, so what it feeds can take effect in
// the same frame.
void InputTimeline::Advance(Replay& replay) {
  // Releases of the clicks pressed in the previous step.
  auto releases = std::move(replay.pending_releases);
  replay.pending_releases.clear();
  for (int button : releases) Input::FeedMouseButton(button, false);

  const double elapsed = Time::unscaledTime() - replay.start;
  const auto& events = *replay.events;
  // Feeds everything due, so a long frame delays events but skips none: with times 0.1, 0.2 and
  // 0.5 and 0.25 s elapsed, two are fed and next becomes 2. The tolerance keeps a tiny rounding
  // difference from pushing an event to the next frame.
  while (replay.next < events.size() && events[replay.next].time <= elapsed + kTimeTolerance) {
    FeedEvent(replay, events[replay.next]);
    ++replay.next;
    ++replay.replayed;
  }
  // When the last event is a click, its release is still pending here, so the source stays for one
  // more step to feed it and is removed then.
  if (replay.next == events.size() && replay.pending_releases.empty()) Input::RemoveFeedSource(replay.token);
}

}  // namespace sandtray
