/*
 * Builds the COM object that carries the web view environment's settings. Its interface methods
 * come in get and put pairs over private fields, so a setting reads back as its starting value
 * until a put replaces it. The text settings share one pair of static helpers, which hold the
 * rules for null pointers and failed allocation; the single sign-on flag is copied directly.
 */
#include "platform/win32/environment_options.h"

#include <string>

#include "platform/win32/com_object.h"
#include "platform/win32/com_text.h"

namespace tarmel::platform::win32 {
namespace {

class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return get(additional_browser_arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    return put(additional_browser_arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return get(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return put(language_, value); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return get(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    return put(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = allow_single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    allow_single_sign_on_ = allow;
    return S_OK;
  }

 private:
  // Private, so code outside the class can neither put one on the stack nor delete it through this
  // type.
  ~EnvironmentOptions() = default;

  // A null from co_string is reported as E_OUTOFMEMORY, so S_OK comes only with a non-null string.
  static HRESULT get(const std::wstring& field, LPWSTR* value) {
    if (!value) return E_POINTER;
    *value = co_string(field);
    return *value ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT put(std::wstring& field, LPCWSTR value) {
    // Assigning a null pointer to a std::wstring is undefined, so null is stored as empty text.
    // The field keeps its own copy, and the caller's buffer may go away after the call.
    field = value ? value : L"";
    return S_OK;
  }

  std::wstring additional_browser_arguments_;
  // The runtime's own UI (context menu, its dialogs) speaks German, as the program does.
  std::wstring language_ = L"de";
  std::wstring target_version_ = TARMEL_WEBVIEW2_TARGET_VERSION;
  BOOL allow_single_sign_on_ = FALSE;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options() {
  return adopt<ICoreWebView2EnvironmentOptions>(new EnvironmentOptions());
}

}  // namespace tarmel::platform::win32
