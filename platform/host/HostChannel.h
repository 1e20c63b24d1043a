#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace sandtray {

// One call from the host: `method` sent by name to the scene object `object` (a name, or a
// path such as "Tray/Castle" as GameObject::Find reads it) with a text argument.
struct HostCall {
  std::string object;
  std::string method;
  std::string argument;
};

// The link between the engine and the host application that embeds it.
//
// Host to engine: Call queues a call from any thread. Install hooks the channel into the running
// engine; the queue is then delivered in the order the calls were made at the start of the next
// frame (FramePhase::Input), on the main thread: GameObject::Find(object), then SendMessage of
// `method` with the argument as a std::string. A call made while calls are being delivered waits
// for the following frame. An object that cannot be found, or one none of whose components
// registered the method, is an error on the log naming both; an exception thrown by a receiver is
// logged at exception level, and the remaining calls and the frame go on.
//
// Engine to host: SendToHost hands a text to the host callback and then to every message
// observer, on the calling thread (the main thread), before it returns.
//
// When the engine stops, calls not yet delivered are dropped (a warning says how many) and the
// channel is uninstalled; the host callback and the observers stay until they are replaced or
// removed, so that a message sent while the engine stops still reaches them.
class HostChannel {
 public:
  using MessageCallback = std::function<void(const std::string& text)>;
  using CallObserver = std::function<void(const HostCall& call)>;

  // Main thread, after Engine::Start. A second Install for the same engine does nothing.
  static void Install();

  // Any thread. Queues the call; false, with an error logged and nothing queued, when the object
  // or method name is empty or the channel is not installed (no engine is running).
  static bool Call(std::string object_name, std::string method, std::string argument);

  // Any thread. Replaces the host's message callback; an empty callback removes it. A message
  // already being delivered on the main thread may still reach the previous callback.
  static void SetHostCallback(MessageCallback callback);

  // Any thread. Observers run on the main thread: message observers after the host callback,
  // call observers when a call is taken from the queue, before it is delivered. Returns a token
  // for RemoveObserver.
  static int AddMessageObserver(MessageCallback observer);
  static int AddCallObserver(CallObserver observer);
  static void RemoveObserver(int token);

  // Main thread. With no host callback installed, the message reaches the observers only and a
  // warning says it was dropped. An exception thrown by a callback or observer is logged at
  // exception level and the others still run.
  static void SendToHost(const std::string& text);

  // Any thread.
  static bool IsInstalled();
  // Calls queued and not yet delivered.
  static std::size_t PendingCount();
  static bool HasHostCallback();

 private:
  static void DeliverPending();
  static void Deliver(const HostCall& call);
  static void Uninstall();
};

}  // namespace sandtray
