#include "platform/win32/web_view_runtime.h"

#include <cstdio>
#include <memory>

#include "platform/win32/com_handler.h"
#include "platform/win32/com_text.h"
#include "platform/win32/environment_options.h"

namespace tarmel::platform::win32 {
namespace {

using GetBrowserVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

constexpr char LOADER_MISSING[] =
    "die Web-Ansicht kann nicht geladen werden: WebView2Loader.dll fehlt neben tarmel-erp.exe. "
    "Bitte Tarmel ERP neu installieren.";
constexpr char RUNTIME_MISSING[] =
    "die Laufzeitumgebung der Web-Ansicht (Microsoft Edge WebView2 Runtime) ist nicht "
    "installiert. Bitte die WebView2 Runtime installieren und Tarmel ERP erneut starten.";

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

template <typename Function>
Function loader_function(HMODULE loader, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loader, name)));
}

}  // namespace

Result<std::unique_ptr<WebViewRuntime>> WebViewRuntime::start() {
  HMODULE loader = load_loader();
  if (!loader) return Error{LOADER_MISSING};
  auto create =
      loader_function<CreateEnvironment>(loader, "CreateCoreWebView2EnvironmentWithOptions");
  auto version =
      loader_function<GetBrowserVersion>(loader, "GetAvailableCoreWebView2BrowserVersionString");
  if (!create || !version) return Error{LOADER_MISSING};

  LPWSTR installed = nullptr;
  HRESULT found = version(nullptr, &installed);
  const bool present = SUCCEEDED(found) && installed && installed[0];
  if (installed) CoTaskMemFree(installed);
  if (!present) return Error{RUNTIME_MISSING};

  return std::unique_ptr<WebViewRuntime>(new WebViewRuntime(create));
}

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
  waiting_.push_back(std::move(ready));
  state_ = State::Creating;
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this](HRESULT result, ICoreWebView2Environment* environment) {
        environment_created(result, environment);
        return S_OK;
      });
  auto options = make_environment_options();
  HRESULT started = create_(nullptr, profile_folder.empty() ? nullptr : profile_folder.c_str(),
                            options.Get(), handler.Get());
  if (FAILED(started)) environment_created(started, nullptr);
}

void WebViewRuntime::environment_created(HRESULT result, ICoreWebView2Environment* environment) {
  if (state_ != State::Creating) return;
  if (SUCCEEDED(result) && environment) {
    environment_ = environment;
    state_ = State::Ready;
  } else {
    std::fprintf(stderr, "web view environment could not be created (0x%08lx)\n",
                 static_cast<unsigned long>(result));
    state_ = State::Failed;
  }
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& ready : waiting) ready(environment_.Get());
}

}  // namespace tarmel::platform::win32
