// Hears when the machine's network comes back, through the system's network list manager
// (INetworkListManager, every supported Windows): its events come to the loop thread's
// single-threaded apartment through the message loop.
#pragma once

#include <functional>
#include <memory>

namespace tarmel::platform::win32 {

class NetworkWatch {
 public:
  // Calls `came_back` on the loop thread each time the system reports connectivity that carries
  // traffic (a network joined or back). Null when the system has no network list manager or
  // refuses the subscription: then nothing is heard, and the caller's timer still retries.
  static std::unique_ptr<NetworkWatch> start(std::function<void()> came_back);
  virtual ~NetworkWatch() = default;
};

}  // namespace tarmel::platform::win32
