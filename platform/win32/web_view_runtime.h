// The web view runtime of the whole process: the loader DLL beside the executable and the one
// environment that every window's web view is created in. The environment holds the persistent
// profile; private windows get in-memory profiles of their own from it (controller option).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/webview2_sdk.h"
#include "support/result.h"

namespace tarmel::platform::win32 {

// The loader's file name; shipped beside tarmel-erp.exe.
inline constexpr wchar_t WEB_VIEW_LOADER_DLL[] = L"WebView2Loader.dll";

class WebViewRuntime {
 public:
  using EnvironmentReady = std::function<void(ICoreWebView2Environment*)>;

  // Loads the loader beside the executable and asks it for an installed runtime. Fails, with a
  // German description a person can act on, when the loader or the runtime is missing. Call on
  // the loop thread before any window exists.
  static Result<std::unique_ptr<WebViewRuntime>> start();

  // Runs `ready` with the environment on the loop thread, at once when it exists, else when it
  // has been created. `ready` gets null when the environment cannot be created. The first call
  // creates the environment on the persistent profile in `profile_folder` (empty: the runtime's
  // default folder); every later call shares it.
  void with_environment(const std::wstring& profile_folder, EnvironmentReady ready);

 private:
  using CreateEnvironment =
      HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

  explicit WebViewRuntime(CreateEnvironment create) : create_(create) {}
  void environment_created(HRESULT result, ICoreWebView2Environment* environment);

  CreateEnvironment create_;
  enum class State { NotRequested, Creating, Ready, Failed } state_ = State::NotRequested;
  ComPtr<ICoreWebView2Environment> environment_;
  std::vector<EnvironmentReady> waiting_;
};

}  // namespace tarmel::platform::win32
