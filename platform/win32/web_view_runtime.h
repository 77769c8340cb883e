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

// What the runtime answers an environment's or a web view's creation when a running instance on
// the same user data folder has other environment options (another version of the program, a
// previous run still closing).
inline const HRESULT OPTIONS_UNLIKE_RUNNING_ONES = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// The German words for that answer, naming the profile folder `profile_folder`.
std::string options_unlike_running_ones_text(const std::wstring& profile_folder);

class WebViewRuntime {
 public:
  using EnvironmentReady = std::function<void(ICoreWebView2Environment*)>;

  // Loads the loader beside the executable and asks it for an installed runtime. Fails, with a
  // German description a person can act on, when the loader or the runtime is missing. Call on
  // the loop thread before any window exists.
  static Result<std::unique_ptr<WebViewRuntime>> start();

  // Runs `ready` with the environment on the loop thread, at once when it exists, else when it
  // has been created. The first call creates the environment on the persistent profile in
  // `profile_folder` (empty: the runtime's default folder); every later call shares it. Refused
  // for options unlike those of a running instance on the folder (OPTIONS_UNLIKE_RUNNING_ONES),
  // it is asked for again for a few seconds: a previous run may be closing. When the
  // environment cannot be created, the failure is reported to the person, the loop ends with
  // status 1 and `ready` gets null.
  void with_environment(const std::wstring& profile_folder, EnvironmentReady ready);

  // The browser process of `lost` has exited: the web views created in it are closed, and
  // the next with_environment creates a new environment on the same profile folder (held by
  // the exiting process for a moment, so asked again as at start). Nothing when `lost` is not
  // the current environment (another web view of it reported the exit first).
  void environment_lost(ICoreWebView2Environment* lost);

  ~WebViewRuntime();

 private:
  using CreateEnvironment =
      HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

  explicit WebViewRuntime(CreateEnvironment create) : create_(create) {}
  void create_environment();
  void environment_created(HRESULT result, ICoreWebView2Environment* environment);
  // Runs timer_due after `milliseconds`; false when no timer could be set.
  bool schedule(UINT milliseconds);
  static void CALLBACK timer_due(HWND, UINT, UINT_PTR timer, DWORD);
  void report_and_quit();

  CreateEnvironment create_;
  std::wstring profile_folder_;
  int attempts_ = 0;
  UINT_PTR timer_ = 0;
  std::string failure_;
  enum class State { NotRequested, Creating, Ready, Failed } state_ = State::NotRequested;
  ComPtr<ICoreWebView2Environment> environment_;
  std::vector<EnvironmentReady> waiting_;
};

}  // namespace tarmel::platform::win32
