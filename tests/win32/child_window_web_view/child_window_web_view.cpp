// The window-shell tests' web view: a plain child window that fills the client area and writes
// every request it gets to standard error, one line each ("web view <label>: navigate <url>",
// "web view <label>: evaluate <script>"), so that the window shell can be driven and watched
// without a web engine. It loads nothing and runs no script.
#include <cstdio>
#include <string>
#include <utility>

#include "platform/win32/web_view_host.h"

namespace tarmel::platform::win32 {
namespace {

class ChildWindowWebView : public WebViewHost {
 public:
  ChildWindowWebView(HWND child, WebViewContext labels, const WebViewHooks* hooks)
      : child_(child), label_(labels.web_view_label), labels_(std::move(labels)), hooks_(hooks) {}
  ~ChildWindowWebView() override {
    // The hooks hear that the web view has gone before any new window can take its label.
    if (hooks_ && hooks_->web_view_closed) hooks_->web_view_closed(labels_);
    if (IsWindow(child_)) DestroyWindow(child_);
  }

  void fit_to(const RECT& client_area) override {
    MoveWindow(child_, client_area.left, client_area.top, client_area.right - client_area.left,
               client_area.bottom - client_area.top, TRUE);
  }

  Result<void> navigate(std::string_view url) override { return report("navigate", url); }

  Result<void> evaluate_script(std::string_view script) override {
    return report("evaluate", script);
  }

  // A plain child window has no page to focus and no pop-ups to place.
  void take_focus() override {}
  void window_moved() override {}

  Result<void> toggle_devtools() override {
    return Error{"developer tools are not available in this build"};
  }

  // This web view has no controller: it shows no foreign page, and has no start to go back to.
  void return_to_start() override {}

 private:
  Result<void> report(std::string_view request, std::string_view text) {
    std::fprintf(stderr, "web view %s: %.*s %.*s\n", label_.c_str(),
                 static_cast<int>(request.size()), request.data(), static_cast<int>(text.size()),
                 text.data());
    std::fflush(stderr);
    return success();
  }

  HWND child_;
  std::string label_;
  WebViewContext labels_;
  const WebViewHooks* hooks_;
};

}  // namespace

Result<void> prepare_web_views() { return success(); }

void release_web_views() {}

Result<std::unique_ptr<WebViewHost>> create_web_view_host(const WebViewSetup& setup) {
  HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, setup.parent,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!child) return Error{"cannot create the web view's window"};
  auto host = std::make_unique<ChildWindowWebView>(child, setup.context, setup.hooks);
  if (auto started = host->navigate(setup.description->url); !started) return started.error();
  return std::unique_ptr<WebViewHost>(std::move(host));
}

}  // namespace tarmel::platform::win32
