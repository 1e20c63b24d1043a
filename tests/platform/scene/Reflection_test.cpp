// Fields, properties, methods, static members, enumerations and events of registered types,
// read, written and called through Value as a script bridge does.
#include <functional>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/runtime/Application.h"
#include "platform/runtime/Time.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/scene/TypeBuilder.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {

// A minimal event with the shape TypeBuilder::Event expects.
struct ProbeEvent {
  using Listener = std::function<void(int, std::string)>;
  // Pairs keep each listener next to its token, since a std::function can't be compared with
  // another to find the one to remove.
  std::vector<std::pair<int, Listener>> listeners;
  // The last token handed out. It is raised before use, so the first token is 1, and removing a
  // listener doesn't free its number for reuse.
  int next = 0;
  int AddListener(Listener l) {
    listeners.emplace_back(++next, std::move(l));
    return next;
  }
  // An unknown token matches nothing and leaves the list as it is.
  void RemoveListener(int token) { std::erase_if(listeners, [&](auto& e) { return e.first == token; }); }
  void Invoke(int n, const std::string& s) {
    // The loop runs over a copy, so a listener may add or remove listeners during the call without
    // invalidating the iteration. One removed part way through still hears the current call, and
    // one added waits for the next.
    for (auto& [token, l] : std::vector(listeners)) l(n, s);
  }
};

// The values leave a gap on purpose of the checks below: 5 can't be mistaken for the position of
// Running in the list, which is 1.
enum class ProbeMode { Idle = 0, Running = 5 };

// The component the tests reach through its TypeInfo. Its members are public so that a test can
// write through reflection and check the C++ side directly, or the reverse.
class ReflectProbe : public Behaviour {
  SANDTRAY_TYPE(ReflectProbe, Behaviour)

 public:
  int count = 0;
  // One byte wide, so that a modest number such as 300 already falls outside its range.
  std::uint8_t small = 0;
  std::string label;
  glm::vec3 offset{0};
  std::vector<int> steps;
  Ref<Transform> anchor;
  ProbeMode mode = ProbeMode::Idle;
  // Counts of hook runs, which tell a write that goes through the enabling logic from one that
  // just stores a flag.
  int enables = 0, disables = 0;
  ProbeEvent changed;

  void OnEnable() override { ++enables; }
  void OnDisable() override { ++disables; }
  // Appends the word once per count, so 3, "ab" and true give "ababab!". A count of zero or less
  // gives an empty text, or "!" alone when loud.
  std::string Describe(int times, std::string_view word, bool loud) const {
    std::string out;
    for (int i = 0; i < times; ++i) out += word;
    return loud ? out + "!" : out;
  }
  // An empty list sums to 0.
  double Sum(const std::vector<double>& values) const {
    double s = 0;
    for (double v : values) s += v;
    return s;
  }
  // A std::runtime_error is no std::invalid_argument, so this failure can be told apart from the
  // errors reflection raises for bad arguments.
  void Fail() { throw std::runtime_error("the probe failed on purpose"); }
};

// Twice shows that a free callable can serve as a method when it takes the object as its
// parameter. The event accessor must return a reference: listeners have to land in the probe's own
// list, and a copy would lose them.
SANDTRAY_REGISTER(ReflectProbe) {
  t.Field("count", &ReflectProbe::count)
      .Field("small", &ReflectProbe::small)
      .Field("label", &ReflectProbe::label)
      .Field("offset", &ReflectProbe::offset)
      .Field("steps", &ReflectProbe::steps)
      .Field("anchor", &ReflectProbe::anchor)
      .Field("mode", &ReflectProbe::mode)
      .Enum<ProbeMode>("ProbeMode", {{"Idle", ProbeMode::Idle}, {"Running", ProbeMode::Running}})
      .Method("Describe", &ReflectProbe::Describe)
      .Method("Sum", &ReflectProbe::Sum)
      .Method("Fail", &ReflectProbe::Fail)
      .Method("Twice", [](const ReflectProbe& p) { return p.count * 2; })
      .Event("changed", [](ReflectProbe& p) -> ProbeEvent& { return p.changed; });
}

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

// The text of the std::invalid_argument `call` throws; fails the test when it throws nothing.
template <class Call>
std::string ErrorOf(Call call) {
  // Any other exception type passes through here and fails the calling test as an uncaught
  // exception.
  try {
    call();
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  // ADD_FAILURE doesn't end the test, so an empty text is returned and the caller's own checks
  // still run.
  ADD_FAILURE() << "no std::invalid_argument was thrown";
  return {};
}

// Lets a test write a list with mixed kinds in braces, such as {1, "two"}.
Value List(std::initializer_list<Value> values) { return Value(ValueList(values)); }

class ReflectionTest : public testing::EngineTest {
 protected:
  // The probe type has to be registered before a test asks for its members or for the ProbeMode
  // enumeration.
  void Configure(EngineSettings&) override { RegisterTypes<ReflectProbe>(); }
  const TypeInfo& go_type = GameObject::StaticType();
  const TypeInfo& transform_type = Transform::StaticType();
};

TEST_F(ReflectionTest, GameObjectMembersReadWriteAndCallThroughValues) {
  GameObject* go = GameObject::Create("Cube");
  EXPECT_EQ(go_type.Get(go, "name"), Value("Cube"));
  go_type.Set(go, "name", "Sphere");
  EXPECT_EQ(go->name(), "Sphere");
  go_type.Set(go, "tag", "Player");
  go_type.Set(go, "layer", 5);
  EXPECT_EQ(go->tag(), "Player");
  EXPECT_EQ(go_type.Get(go, "layer"), Value(5));

  EXPECT_EQ(go_type.Get(go, "activeSelf"), Value(true));
  const Value off[] = {Value(false)};
  // A method without a result comes back as a null Value.
  EXPECT_TRUE(go_type.Invoke(go, "SetActive", off).is_null());
  EXPECT_FALSE(go->activeSelf());
  EXPECT_EQ(go_type.Get(go, "transform").AsObject(), go->transform());

  // Constructors and static functions need no object.
  const Value name[] = {Value("Made")};
  Object* made = go_type.Construct(name).AsObject();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->name(), "Made");
  // The same one-element array serves both calls, as the constructor and Find each take a name
  // first. The null object is accepted because Find is static.
  EXPECT_EQ(go_type.Invoke(nullptr, "Find", name).AsObject(), made);
}

TEST_F(ReflectionTest, TransformPropertiesTakeListsAndObjectHandles) {
  GameObject* parent = GameObject::Create("Parent");
  GameObject* child = GameObject::Create("Child");
  Transform* p = parent->transform();
  Transform* c = child->transform();
  transform_type.Set(p, "position", List({1, 2, 3}));
  transform_type.Set(c, "parent", Value(p));
  EXPECT_EQ(c->parent(), p);
  transform_type.Set(c, "localPosition", List({0.5, 0, 0}));
  // The parent is neither turned nor scaled, so the world position is the plain sum: (1, 2, 3) +
  // (0.5, 0, 0) = (1.5, 2, 3).
  EXPECT_EQ(transform_type.Get(c, "position"), List({1.5, 2, 3}));
  EXPECT_EQ(transform_type.Get(c, "parent").AsObject(), p);

  const Value path[] = {Value("Child")};
  EXPECT_EQ(transform_type.Invoke(p, "Find", path).AsObject(), c);
  const Value missing[] = {Value("Nobody")};
  // A search without a match is an ordinary null result and raises no error.
  EXPECT_TRUE(transform_type.Invoke(p, "Find", missing).is_null());

  // A base's members are found from the derived type, with the base's name in errors.
  EXPECT_EQ(transform_type.Get(c, "gameObject").AsObject(), child);
  // Writing a null Value to an object property clears it, which here moves the child back to the
  // root.
  transform_type.Set(c, "parent", Value());
  EXPECT_EQ(c->parent(), nullptr);
}

TEST_F(ReflectionTest, ErrorsNameTheMemberAndWhatWasExpected) {
  GameObject* go = GameObject::Create("Cube");
  Transform* tr = go->transform();
  // One refused call: a label for the failure output, the call itself, and the pieces its message
  // must contain. Several pieces allow a check around a part left open, such as the exact limits
  // of an integer range.
  struct Case {
    const char* what;
    std::function<void()> call;
    std::vector<std::string> fragments;
  };
  const Value text[] = {Value("yes")};
  // Holds one null argument, so the count is right for SetActive. Null is no bool either, yet the
  // missing object is what the error reports.
  const Value none[] = {Value()};
  // The calls capture by reference and run while the objects and argument arrays above are still
  // in scope. In the range case the shift is done in 64 bits, and 1 << 40 is the 1099511627776 the
  // message must quote. The constructor case passes three null values, one more than a count
  // problem needs.
  const std::vector<Case> cases = {
      {"argument of the wrong kind", [&] { go_type.Invoke(go, "SetActive", text); },
       {"GameObject.SetActive: argument 1: expected bool, got text"}},
      {"too few arguments", [&] { go_type.Invoke(go, "SetActive", {}); },
       {"GameObject.SetActive: takes 1 argument, given 0"}},
      {"integer out of range", [&] { go_type.Set(go, "layer", std::int64_t{1} << 40); },
       {"GameObject.layer: expected integer from", "got 1099511627776"}},
      {"fractional number for an integer", [&] { go_type.Set(go, "layer", 2.5); },
       {"GameObject.layer: expected integer, got number"}},
      {"read-only property", [&] { go_type.Set(go, "activeSelf", true); }, {"GameObject.activeSelf: read-only"}},
      {"object of the wrong type", [&] { transform_type.Set(tr, "parent", Value(go)); },
       {"Transform.parent: expected Transform, got GameObject 'Cube'"}},
      {"vector of the wrong length", [&] { transform_type.Set(tr, "position", List({1, 2})); },
       {"Transform.position: expected a list of 3 numbers", "got a list of 2"}},
      {"member on an unrelated object", [&] { go_type.Get(tr, "name"); }, {"GameObject.name: called on a Transform"}},
      {"member without an object", [&] { go_type.Invoke(nullptr, "SetActive", none); }, {"GameObject.SetActive: no object"}},
      {"unknown member", [&] { go_type.Get(go, "colour"); }, {"GameObject has no property or field 'colour'"}},
      {"unknown method", [&] { go_type.Invoke(go, "Explode", {}); }, {"GameObject has no method 'Explode'"}},
      {"constructor arity", [&] { go_type.Construct(std::vector<Value>(3)); }, {"GameObject.new: takes 0 or 1 arguments"}},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorOf(c.call);
    for (const auto& fragment : c.fragments) EXPECT_THAT(error, HasSubstr(fragment)) << c.what;
  }
  // Nothing was changed by the refused calls.
  EXPECT_TRUE(go->activeSelf());
  // Cutting 2.5 down to an integer would have left 2 here. The 1 << 40 case proves less at this
  // point, as its low 32 bits are 0 as well; its error text is the evidence.
  EXPECT_EQ(go->layer(), 0);
  EXPECT_EQ(tr->parent(), nullptr);
}

TEST_F(ReflectionTest, AHandleToADestroyedObjectReadsAsNull) {
  GameObject* go = GameObject::Create("Doomed");
  Value handle(go);
  EXPECT_EQ(handle.kind(), Value::Kind::Object);
  // Destroys the object within the call, so the handle made above can be checked straight away,
  // without running a frame.
  Object::DestroyImmediate(go);
  EXPECT_TRUE(handle.is_null());
  EXPECT_EQ(handle.AsObject(), nullptr);
  // The handle yields a null pointer, so the read is refused in the same way as a call without an
  // object.
  EXPECT_THAT(ErrorOf([&] { go_type.Get(handle.AsObject(), "name"); }), HasSubstr("GameObject.name: no object"));
}

TEST_F(ReflectionTest, FieldsReadAndWriteThroughValues) {
  auto* probe = GameObject::Create("Probe")->AddComponent<ReflectProbe>();
  GameObject* other = GameObject::Create("Other");
  const TypeInfo& type = ReflectProbe::StaticType();
  type.Set(probe, "count", 4);
  type.Set(probe, "label", "four");
  type.Set(probe, "offset", List({1, 0, -1}));
  type.Set(probe, "steps", List({1, 2, 3}));
  type.Set(probe, "anchor", Value(other->transform()));
  // An enumeration field is written by its number, not by its name.
  type.Set(probe, "mode", 5);
  EXPECT_EQ(probe->count, 4);
  EXPECT_EQ(probe->label, "four");
  EXPECT_EQ(probe->offset, glm::vec3(1, 0, -1));
  EXPECT_EQ(probe->steps, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(probe->anchor.get(), other->transform());
  EXPECT_EQ(probe->mode, ProbeMode::Running);
  EXPECT_EQ(type.Get(probe, "steps"), List({1, 2, 3}));
  EXPECT_EQ(type.Get(probe, "anchor").AsObject(), other->transform());

  // Elements are counted from 1 in messages: "two" sits at index 1 and is reported as element 2.
  EXPECT_THAT(ErrorOf([&] { type.Set(probe, "steps", List({1, "two"})); }),
              HasSubstr("ReflectProbe.steps: element 2: expected integer, got text"));
  EXPECT_THAT(ErrorOf([&] { type.Set(probe, "small", 300); }),
              HasSubstr("ReflectProbe.small: expected integer from 0 to 255, got 300"));
  // The first element of the refused list was a valid 1, yet the field still holds its old three
  // values, so a list is taken whole or not at all.
  EXPECT_EQ(probe->steps, (std::vector<int>{1, 2, 3}));
}

TEST_F(ReflectionTest, MethodsConvertEveryArgumentAndResultAndPassTheirOwnErrorsThrough) {
  auto* probe = GameObject::Create("Probe")->AddComponent<ReflectProbe>();
  const TypeInfo& type = ReflectProbe::StaticType();
  const MethodInfo* describe = type.FindMethod("Describe");
  ASSERT_NE(describe, nullptr);
  // Parameters are described by the kinds a script sees, not by C++ types: int becomes integer and
  // std::string_view becomes text. The object itself is not listed.
  EXPECT_EQ(describe->parameters, (std::vector<std::string>{"integer", "text", "bool"}));
  EXPECT_EQ(describe->result, "text");
  const Value args[] = {Value(3), Value("ab"), Value(true)};
  EXPECT_EQ(type.Invoke(probe, "Describe", args), Value("ababab!"));
  // A whole-valued number is an integer.
  const Value args2[] = {Value(2.0), Value("x"), Value(false)};
  EXPECT_EQ(type.Invoke(probe, "Describe", args2), Value("xx"));
  // The whole list is a single argument, hence an array of one. 1 + 2.5 + 3 = 6.5.
  const Value values[] = {List({1, 2.5, 3})};
  EXPECT_EQ(type.Invoke(probe, "Sum", values), Value(6.5));
  probe->count = 21;
  EXPECT_EQ(type.Invoke(probe, "Twice", {}), Value(42));
  // The method's own exception arrives with its type intact instead of being turned into a
  // std::invalid_argument.
  EXPECT_THROW(type.Invoke(probe, "Fail", {}), std::runtime_error);
}

TEST_F(ReflectionTest, BehaviourEnabledRunsTheHooksWhileTheDocumentFieldOnlySetsTheFlag) {
  auto* probe = GameObject::Create("Probe")->AddComponent<ReflectProbe>();
  const TypeInfo& type = ReflectProbe::StaticType();
  // Adding the component to an active object has already run OnEnable once, so the counts below
  // start from 1.
  ASSERT_EQ(probe->enables, 1);
  type.Set(probe, "enabled", false);
  EXPECT_FALSE(probe->enabled());
  EXPECT_EQ(probe->disables, 1);
  EXPECT_EQ(type.Get(probe, "enabled"), Value(false));
  type.Set(probe, "enabled", true);
  EXPECT_EQ(probe->enables, 2);
  // The same name exists as a field beside the property. The hook counts above show that Set goes
  // to the property.
  ASSERT_NE(type.FindField("enabled"), nullptr);
}

TEST_F(ReflectionTest, StaticMembersAndEnumerationsNeedNoObject) {
  const TypeInfo* time = TypeRegistry::Find("Time");
  const TypeInfo* application = TypeRegistry::Find("Application");
  const TypeInfo* debug = TypeRegistry::Find("Debug");
  ASSERT_TRUE(time && application && debug);
  // Frames are run first, so that frameCount is compared after the loop has advanced.
  RunFrames(3);
  EXPECT_EQ(time->Get(nullptr, "frameCount"), Value(Time::frameCount()));
  time->Set(nullptr, "timeScale", 0.5);
  // 0.5 has an exact float form, so plain equality holds after the conversion from double.
  EXPECT_EQ(Time::timeScale(), 0.5f);
  EXPECT_THAT(ErrorOf([&] { time->Set(nullptr, "deltaTime", 1); }), HasSubstr("Time.deltaTime: read-only"));

  EXPECT_EQ(application->Get(nullptr, "version"), Value(Application::version()));
  const EnumInfo* platforms = TypeRegistry::FindEnum("RuntimePlatform");
  ASSERT_NE(platforms, nullptr);
  EXPECT_EQ(application->Get(nullptr, "platform"), Value(*platforms->ValueOf("Android")));
  EXPECT_EQ(*platforms->NameOf(static_cast<std::int64_t>(RuntimePlatform::LinuxPlayer)), "LinuxPlayer");
  EXPECT_FALSE(platforms->ValueOf("Amiga").has_value());
  // ValueOf returns an optional, and comparing it with 5 also fails when it is empty.
  EXPECT_EQ(TypeRegistry::FindEnum("ProbeMode")->ValueOf("Running"), 5);

  const Value line[] = {Value("hello from a script")};
  debug->Invoke(nullptr, "Log", line);
  EXPECT_TRUE(Logged(LogType::Log, "hello from a script"));
}

TEST_F(ReflectionTest, EventListenersAreFunctionValuesAndCanBeRemoved) {
  auto* probe = GameObject::Create("Probe")->AddComponent<ReflectProbe>();
  const EventInfo* changed = ReflectProbe::StaticType().FindEvent("changed");
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->parameters, (std::vector<std::string>{"integer", "text"}));
  std::vector<Value> heard;
  // The arguments are copied into heard because a span doesn't own what it points to. The callback
  // must return a Value, so it gives back a null one.
  const std::int64_t token = changed->Add(probe, [&](std::span<const Value> args) {
    heard.assign(args.begin(), args.end());
    return Value();
  });
  // The event is raised from C++, and the int and the string reach the listener as Values.
  probe->changed.Invoke(7, "seven");
  EXPECT_EQ(heard, (std::vector<Value>{Value(7), Value("seven")}));
  changed->Remove(probe, token);
  probe->changed.Invoke(8, "eight");
  // Had the listener stayed subscribed, this would now be 8.
  EXPECT_EQ(heard[0], Value(7));
  // An empty function is refused when it is added, rather than failing later when the event is
  // raised.
  EXPECT_THAT(ErrorOf([&] { changed->Add(probe, ValueFunction()); }),
              HasSubstr("ReflectProbe.changed: expected function, got null"));
}

}  // namespace
}  // namespace sandtray
