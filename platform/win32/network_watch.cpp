/*
 * Subscribes a sink to the connectivity events of the system's network list manager and turns them
 * into plain callbacks. A successful start returns a watch holding the connection point, the sink
 * and the subscription's cookie; destroying that watch ends the subscription. COM must already be
 * initialised on the calling thread, or creating the manager fails and start returns null.
 */
#include "platform/win32/network_watch.h"

#include <netlistmgr.h>
#include <ocidl.h>

#include <utility>

#include "platform/win32/com_object.h"

namespace tarmel::platform::win32 {
namespace {

// Leaves out the two no-traffic bits, and disconnected is zero, so neither passes the test. IPv4
// without traffic together with IPv6 internet does pass, since one matching bit is enough.
constexpr NLM_CONNECTIVITY WITH_TRAFFIC = static_cast<NLM_CONNECTIVITY>(
    NLM_CONNECTIVITY_IPV4_SUBNET | NLM_CONNECTIVITY_IPV4_LOCALNETWORK |
    NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_SUBNET |
    NLM_CONNECTIVITY_IPV6_LOCALNETWORK | NLM_CONNECTIVITY_IPV6_INTERNET);

class ConnectivitySink final : public ComObject<INetworkListManagerEvents> {
 public:
  explicit ConnectivitySink(std::function<void()> came_back) : came_back_(std::move(came_back)) {}
  HRESULT STDMETHODCALLTYPE ConnectivityChanged(NLM_CONNECTIVITY connectivity) override {
    // The previous state is not kept, so a change from internet to local network only also calls
    // back.
    if ((connectivity & WITH_TRAFFIC) != 0 && came_back_) came_back_();
    return S_OK;
  }
  // The watch is gone: a notification already on its way is dropped.
  void forget() { came_back_ = nullptr; }

 private:
  std::function<void()> came_back_;
};

class ListManagerWatch final : public NetworkWatch {
 public:
  ListManagerWatch(ComPtr<IConnectionPoint> point, ComPtr<ConnectivitySink> sink, DWORD cookie)
      : point_(std::move(point)), sink_(std::move(sink)), cookie_(cookie) {}
  ~ListManagerWatch() override {
    // Comes before Unadvise, so the callback is cleared even if unsubscribing fails and the sink
    // lives on.
    sink_->forget();
    point_->Unadvise(cookie_);
  }

 private:
  ComPtr<IConnectionPoint> point_;
  ComPtr<ConnectivitySink> sink_;
  DWORD cookie_;
};

}  // namespace

std::unique_ptr<NetworkWatch> NetworkWatch::start(std::function<void()> came_back) {
  ComPtr<INetworkListManager> manager;
  if (FAILED(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL,
                              IID_PPV_ARGS(manager.GetAddressOf()))))
    return nullptr;
  ComPtr<IConnectionPointContainer> points;
  ComPtr<IConnectionPoint> point;
  if (FAILED(manager.As(&points)) ||
      FAILED(points->FindConnectionPoint(__uuidof(INetworkListManagerEvents), &point)) || !point)
    return nullptr;
  auto sink = adopt(new ConnectivitySink(std::move(came_back)));
  DWORD cookie = 0;
  // The cookie set here is what Unadvise later needs to find this subscription.
  if (FAILED(point->Advise(sink.Get(), &cookie))) return nullptr;
  return std::make_unique<ListManagerWatch>(std::move(point), std::move(sink), cookie);
}

}  // namespace tarmel::platform::win32
