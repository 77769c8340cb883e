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
  // the loop thread before any window exists; `profile_folder` may be empty (then the runtime's
  // default folder is used).
  static Result<std::unique_ptr<WebViewRuntime>> start(std::wstring profile_folder);

  // Runs `ready` with the environment on the loop thread, at once when it exists, else when it
  // has been created. `ready` gets null when the environment cannot be created.
  void with_environment(EnvironmentReady ready);

 private:
  using CreateEnvironment =
      HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

  WebViewRuntime(CreateEnvironment create, std::wstring profile_folder)
      : create_(create), profile_folder_(std::move(profile_folder)) {}
  void environment_created(HRESULT result, ICoreWebView2Environment* environment);

  CreateEnvironment create_;
  std::wstring profile_folder_;
  enum class State { NotRequested, Creating, Ready, Failed } state_ = State::NotRequested;
  ComPtr<ICoreWebView2Environment> environment_;
  std::vector<EnvironmentReady> waiting_;
};

}  // namespace tarmel::platform::win32
