// A COM object for one of the web view's completion or event handler interfaces whose Invoke
// calls a C++ function. MinGW has no WRL Callback(); this is the shell's small equivalent.
#pragma once

#include <functional>
#include <utility>

#include "platform/win32/com_object.h"
#include "platform/win32/webview2_sdk.h"

namespace tarmel::platform::win32 {
namespace detail {

template <typename Method>
struct InvokeSignature;
template <typename Class, typename... Args>
struct InvokeSignature<HRESULT (STDMETHODCALLTYPE Class::*)(Args...)> {
  using Function = std::function<HRESULT(Args...)>;
};

}  // namespace detail

template <typename Interface,
          typename Function =
              typename detail::InvokeSignature<decltype(&Interface::Invoke)>::Function>
class ComHandler;

template <typename Interface, typename... Args>
class ComHandler<Interface, std::function<HRESULT(Args...)>> final : public ComObject<Interface> {
 public:
  explicit ComHandler(std::function<HRESULT(Args...)> function) : function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  ~ComHandler() = default;
  std::function<HRESULT(Args...)> function_;
};

// A new handler whose Invoke calls `function`; the caller holds its one reference.
template <typename Interface, typename Function>
ComPtr<Interface> make_handler(Function function) {
  return adopt<Interface>(new ComHandler<Interface>(std::move(function)));
}

}  // namespace tarmel::platform::win32
