/*
 * Carries text both ways between a host application and the running engine, through one
 * process-wide state behind a mutex. Calls from the host are checked and queued; a frame hook
 * swaps the queue out as a batch, shows the calls to the observers and sends them by name to scene
 * objects. Messages to the host skip the queue and go out on the caller's thread. Both directions
 * copy what they need under the lock and run foreign code after releasing it.
 */
#include "platform/host/HostChannel.h"

#include <any>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/GameObject.h"

namespace sandtray {
namespace {

template <class F>
struct Observer {
  int token;
  F call;
};

struct ChannelState {
  std::mutex lock;  // guards every member below
  Engine* engine = nullptr;  // the engine the channel is installed in, or null
  int hook_token = 0;
  std::vector<HostCall> queue;
  HostChannel::MessageCallback host_callback;
  std::vector<Observer<HostChannel::MessageCallback>> message_observers;
  std::vector<Observer<HostChannel::CallObserver>> call_observers;
  // Shared by both observer lists and starting at 1, so a token names one observer across the two
  // and 0 is never handed out.
  int next_token = 1;
};

ChannelState& State() {
  static ChannelState state;
  return state;
}

std::string Describe(const std::string& object, const std::string& method) {
  return "'" + object + "." + method + "'";
}

// Looks for a component that is not being destroyed and whose type knows the method. Deliver asks
// this before sending, which lets it report a missing method itself and tell SendMessage not to
// require a receiver.
bool HasReceiver(const GameObject& target, const std::string& method) {
  for (std::size_t i = 0; i < target.componentCount(); ++i) {
    const Component* c = target.componentAt(i);
    if (!c->destroying() && c->GetType().FindMessage(method)) return true;
  }
  return false;
}

}  // namespace

void HostChannel::Install() {
  Engine& engine = Engine::Current();
  {
    std::lock_guard guard(State().lock);
    if (State().engine == &engine) return;
    State().engine = &engine;
    State().queue.clear();
  }
  int token = engine.AddFrameHook(FramePhase::Input, [] { DeliverPending(); });
  {
    std::lock_guard guard(State().lock);
    State().hook_token = token;
  }
  engine.AddShutdownHook([] { Uninstall(); });
}

bool HostChannel::IsInstalled() {
  std::lock_guard guard(State().lock);
  return State().engine != nullptr;
}

bool HostChannel::Call(std::string object_name, std::string method, std::string argument) {
  if (object_name.empty() || method.empty()) {
    Debug::LogError("Host call " + Describe(object_name, method) + " refused: " +
                    (object_name.empty() ? "the object name is empty" : "the method name is empty"));
    return false;
  }
  {
    // The engine test and the push share one lock, so a call cannot slip into the queue after
    // Uninstall has cleared it. The strings are moved in this branch alone, which leaves them
    // intact for the error message below.
    std::lock_guard guard(State().lock);
    if (State().engine) {
      State().queue.push_back({std::move(object_name), std::move(method), std::move(argument)});
      return true;
    }
  }
  Debug::LogError("Host call " + Describe(object_name, method) + " refused: the engine is not running");
  return false;
}

std::size_t HostChannel::PendingCount() {
  std::lock_guard guard(State().lock);
  return State().queue.size();
}

void HostChannel::SetHostCallback(MessageCallback callback) {
  std::lock_guard guard(State().lock);
  State().host_callback = std::move(callback);
}

bool HostChannel::HasHostCallback() {
  std::lock_guard guard(State().lock);
  return static_cast<bool>(State().host_callback);
}

int HostChannel::AddMessageObserver(MessageCallback observer) {
  std::lock_guard guard(State().lock);
  int token = State().next_token++;
  State().message_observers.push_back({token, std::move(observer)});
  return token;
}

int HostChannel::AddCallObserver(CallObserver observer) {
  std::lock_guard guard(State().lock);
  int token = State().next_token++;
  State().call_observers.push_back({token, std::move(observer)});
  return token;
}

void HostChannel::RemoveObserver(int token) {
  // Searches both lists, as the token does not say which kind it belongs to; an unknown token
  // changes nothing. An observer already copied by a delivery in progress can still be called
  // until that delivery ends.
  std::lock_guard guard(State().lock);
  std::erase_if(State().message_observers, [token](const auto& o) { return o.token == token; });
  std::erase_if(State().call_observers, [token](const auto& o) { return o.token == token; });
}

void HostChannel::SendToHost(const std::string& text) {
  MessageCallback host;
  std::vector<Observer<MessageCallback>> observers;
  {
    // Copies, so that a callback may replace callbacks or queue calls without deadlocking.
    std::lock_guard guard(State().lock);
    host = State().host_callback;
    observers = State().message_observers;
  }
  if (host) {
    Engine::Guard("host message callback", nullptr, [&] { host(text); });
  } else {
    Debug::LogWarning("A message to the host was dropped: no host message callback is installed");
  }
  for (auto& observer : observers) Engine::Guard("host message observer", nullptr, [&] { observer.call(text); });
}

void HostChannel::DeliverPending() {
  std::vector<HostCall> calls;
  std::vector<Observer<CallObserver>> observers;
  {
    std::lock_guard guard(State().lock);
    // Takes the whole queue in one step. With calls A and B waiting, a call C made by A's receiver
    // lands in the emptied queue and waits for the next run, so receivers that call back cannot
    // keep this loop going forever.
    calls.swap(State().queue);
    observers = State().call_observers;
  }
  for (const HostCall& call : calls) {
    for (auto& observer : observers) Engine::Guard("host call observer", nullptr, [&] { observer.call(call); });
    Deliver(call);
  }
}

void HostChannel::Deliver(const HostCall& call) {
  // The name is looked up at delivery, not when the call was queued, so an earlier call in the
  // same batch can affect which object is found.
  GameObject* target = GameObject::Find(call.object);
  if (!target) {
    Debug::LogError("Host call " + Describe(call.object, call.method) + ": no active object named '" + call.object +
                    "' for method '" + call.method + "'");
    return;
  }
  if (!HasReceiver(*target, call.method)) {
    Debug::LogError("Host call " + Describe(call.object, call.method) + ": no component of object '" + call.object +
                    "' has a method '" + call.method + "'");
    return;
  }
  const std::string context = "host call " + Describe(call.object, call.method);
  Engine::Guard(context.c_str(), nullptr,
                [&] { target->SendMessage(call.method, std::any(call.argument), /*require_receiver=*/false); });
}

void HostChannel::Uninstall() {
  std::size_t dropped = 0;
  Engine* engine = nullptr;
  int token = 0;
  {
    std::lock_guard guard(State().lock);
    dropped = State().queue.size();
    State().queue.clear();
    // Exchanging with null and 0 closes the channel to new calls and makes a second Uninstall do
    // nothing. The hook is removed and the warning logged after the lock is released.
    engine = std::exchange(State().engine, nullptr);
    token = std::exchange(State().hook_token, 0);
  }
  if (engine && token) engine->RemoveFrameHook(token);
  if (dropped > 0)
    Debug::LogWarning(std::to_string(dropped) + " host call(s) were dropped undelivered: the engine stopped");
}

}  // namespace sandtray
