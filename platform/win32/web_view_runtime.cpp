/*
 * Brings up the process-wide web view environment and hands it to whoever asks for it. start()
 * loads the loader, checks that a runtime is installed and keeps the loader's creation function.
 * with_environment() then runs a small state machine: the first request starts the creation,
 * requests made meanwhile queue in waiting_, and environment_created() answers the whole queue
 * with the environment or null. Retries and the final failure report both come back through one
 * thread timer and timer_due(), so everything depends on the calling thread running a message
 * loop.
 */
#include "platform/win32/web_view_runtime.h"

#include <cstdio>
#include <memory>
#include <string>

#include "context/product_identity.h"
#include "platform/failure_report.h"
#include "platform/win32/com_handler.h"
#include "platform/win32/com_text.h"
#include "platform/win32/environment_options.h"
#include "platform/win32/wide_text.h"

namespace tarmel::platform::win32 {
namespace {

using GetBrowserVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

// Refused for options unlike those of a running instance on the same profile folder, the
// environment is asked for again every RETRY_INTERVAL_MS, ENVIRONMENT_ATTEMPTS times in all
// (about five seconds): that instance may be a previous run that is closing.
constexpr int ENVIRONMENT_ATTEMPTS = 11;
constexpr UINT RETRY_INTERVAL_MS = 500;

// The one runtime whose timer runs (the process has one).
WebViewRuntime* retrying = nullptr;

// The hexadecimal code needs ten characters and a terminator, so 16 are enough. A profile folder
// conflict reads "...: im Profilordner ... (0x8007139f)."; any other failure has the code alone.
std::string environment_failure(HRESULT result, const std::wstring& profile_folder) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
  std::string line = "Die Web-Ansicht von " + std::string(PRODUCT_NAME) + " kann nicht starten";
  if (result == OPTIONS_UNLIKE_RUNNING_ONES)
    line += ": " + options_unlike_running_ones_text(profile_folder);
  return line + " (" + code + ").";
}

// Also the answer when the DLL loads but lacks one of the two functions start() looks up.
constexpr char LOADER_MISSING[] =
    "die Web-Ansicht kann nicht geladen werden: WebView2Loader.dll fehlt neben tarmel-erp.exe. "
    "Bitte Tarmel ERP neu installieren.";
constexpr char RUNTIME_MISSING[] =
    "die Laufzeitumgebung der Web-Ansicht (Microsoft Edge WebView2 Runtime) ist nicht "
    "installiert. Bitte die WebView2 Runtime installieren und Tarmel ERP erneut starten.";

// GetModuleFileNameW returns the buffer's size when the path was cut, and a smaller number when it
// fitted. The buffer therefore doubles (260, 520, 1040...) until the length is below its size. The
// result keeps its trailing separator, so a file name can be appended directly.
std::wstring folder_of_executable() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// Only the copy beside the executable: never one found on the search path.
HMODULE load_loader() {
  std::wstring path = folder_of_executable() + WEB_VIEW_LOADER_DLL;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Null when the DLL has no such export. The step through void* avoids GCC's warning about casts
// between unlike function types.
template <typename Function>
Function loader_function(HMODULE loader, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loader, name)));
}

}  // namespace

// A clause without capital or full stop, because environment_failure() puts it after a colon and
// adds the code and the stop itself.
std::string options_unlike_running_ones_text(const std::wstring& profile_folder) {
  return "im Profilordner " + to_utf8(profile_folder) +
         " läuft bereits eine Web-Ansicht mit anderen Einstellungen (etwa von einer anderen "
         "Version von " +
         std::string(PRODUCT_NAME) + "). Bitte alle Fenster von " + std::string(PRODUCT_NAME) +
         " schließen und erneut starten";
}

Result<std::unique_ptr<WebViewRuntime>> WebViewRuntime::start() {
  HMODULE loader = load_loader();
  if (!loader) return Error{LOADER_MISSING};
  // The runtime keeps this address, so the loader must stay loaded as long as the runtime is used.
  auto create =
      loader_function<CreateEnvironment>(loader, "CreateCoreWebView2EnvironmentWithOptions");
  auto version =
      loader_function<GetBrowserVersion>(loader, "GetAvailableCoreWebView2BrowserVersionString");
  if (!create || !version) return Error{LOADER_MISSING};

  LPWSTR installed = nullptr;
  HRESULT found = version(nullptr, &installed);
  // Decided before the string is freed. An empty version counts as no runtime, just like a failed
  // call.
  const bool present = SUCCEEDED(found) && installed && installed[0];
  if (installed) CoTaskMemFree(installed);
  if (!present) return Error{RUNTIME_MISSING};

  return std::unique_ptr<WebViewRuntime>(new WebViewRuntime(create));
}

// Only the call that finds NotRequested uses its profile_folder; in the other states the argument
// is ignored.
void WebViewRuntime::with_environment(const std::wstring& profile_folder, EnvironmentReady ready) {
  switch (state_) {
    case State::Ready:
      ready(environment_.Get());
      return;
    case State::Failed:
      ready(nullptr);
      return;
    case State::Creating:
      waiting_.push_back(std::move(ready));
      return;
    case State::NotRequested:
      break;
  }
  // Queued before the creation starts: create_environment() can fail at once, and
  // environment_created() then answers waiting_ before this call returns.
  waiting_.push_back(std::move(ready));
  state_ = State::Creating;
  profile_folder_ = profile_folder;
  create_environment();
}

void WebViewRuntime::environment_lost(ICoreWebView2Environment* lost) {
  if (state_ != State::Ready || environment_.Get() != lost) return;
  environment_.Reset();
  // Gives the replacement its full number of attempts again.
  attempts_ = 0;
  state_ = State::NotRequested;
}

WebViewRuntime::~WebViewRuntime() {
  if (timer_) KillTimer(nullptr, timer_);
  if (retrying == this) retrying = nullptr;
}

void WebViewRuntime::create_environment() {
  ++attempts_;
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this](HRESULT result, ICoreWebView2Environment* environment) {
        environment_created(result, environment);
        return S_OK;
      });
  auto options = make_environment_options();
  HRESULT started = create_(nullptr, profile_folder_.empty() ? nullptr : profile_folder_.c_str(),
                            options.Get(), handler.Get());
  // An immediate refusal takes the same path as a reported one, so it can be retried too.
  if (FAILED(started)) environment_created(started, nullptr);
}

void WebViewRuntime::environment_created(HRESULT result, ICoreWebView2Environment* environment) {
  // One outcome per attempt counts; a second report after the state has settled is ignored.
  if (state_ != State::Creating) return;
  if (SUCCEEDED(result) && environment) {
    environment_ = environment;
    state_ = State::Ready;
  } else if (result == OPTIONS_UNLIKE_RUNNING_ONES && attempts_ < ENVIRONMENT_ATTEMPTS &&
             schedule(RETRY_INTERVAL_MS)) {
    // Callers stay in waiting_ and the state stays Creating. Attempts 1 to 10 can end here; after
    // the eleventh, 11 < 11 is false and the creation fails.
    return;
  } else {
    state_ = State::Failed;
    failure_ = environment_failure(FAILED(result) ? result : E_FAIL, profile_folder_);
    // The message box is a modal loop: it runs from the loop, not inside the runtime's
    // completion handler.
    if (!schedule(0)) report_and_quit();
  }
  // Moved out first, because a callback may call with_environment() again. The state is settled by
  // now, so such a call is answered directly and leaves this list alone.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& ready : waiting) ready(environment_.Get());
}

bool WebViewRuntime::schedule(UINT milliseconds) {
  retrying = this;
  // Without a window, SetTimer ignores the id passed and returns a new one, which timer_due()
  // compares with timer_.
  timer_ = SetTimer(nullptr, 0, milliseconds, &WebViewRuntime::timer_due);
  return timer_ != 0;
}

void WebViewRuntime::report_and_quit() {
  report_failure(failure_);
  // On the loop thread: its loop ends with status 1.
  PostQuitMessage(1);
}

// The next attempt, or the report of the last one's failure.
void CALLBACK WebViewRuntime::timer_due(HWND, UINT, UINT_PTR timer, DWORD) {
  // Win32 timers repeat until killed; this one must fire once.
  KillTimer(nullptr, timer);
  WebViewRuntime* runtime = retrying;
  retrying = nullptr;
  if (!runtime || runtime->timer_ != timer) return;
  runtime->timer_ = 0;
  if (runtime->state_ == State::Failed)
    runtime->report_and_quit();
  else
    runtime->create_environment();
}

}  // namespace tarmel::platform::win32
