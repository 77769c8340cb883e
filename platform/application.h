// Building and running the application object: the registrations that `run` makes, and
// the event loop that the window shell runs with them.
//
// This header includes nothing of any toolkit; platform/window_shell_factory.h builds the
// application object with the back end that the build chose.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/icon.h"
#include "platform/web_view_hooks.h"
#include "platform/window_shell.h"
#include "support/result.h"

namespace tarmel::platform {

// Runs once on the loop thread when the event loop is ready. An error ends the process:
// the window shell writes "Failed to setup app: " and the error text to standard error.
using SetupStep = std::function<Result<void>(WindowShell&)>;

// Produces the hooks that every web view carries. Called once, on the loop thread, with
// the window shell, before the set-up step runs and before any web view exists.
using WebViewHooksFactory = std::function<WebViewHooks(WindowShell&)>;

// Runs on the loop thread when the program is started again while this process runs: the
// later start has handed over to this one and ended.
using LaterStartHandler = std::function<void(WindowShell&)>;

// What the shell registers before the application object is built.
struct ApplicationBuilder {
  WebViewHooksFactory web_view_hooks;  // none: web views carry no page bridge
  SetupStep setup;
  LaterStartHandler later_start;
};

// A TLS certificate that every web view accepts for one host, whatever its issuer.
struct TrustedCertificate {
  std::string certificate_file;  // PEM
  std::string host;
};

// Values from the generated context that the window shell itself needs.
struct ApplicationSettings {
  // Reverse-domain identifier; names the main web view's profile folder and the program's
  // one running instance.
  std::string identifier;
  // The ERP origin (scheme, host and port, no path): a load there that cannot reach the server
  // shows the shell's own page about it.
  std::string erp_origin;
  // Icon of every window and picture of the tray entry; none leaves the toolkit's default.
  std::optional<Icon> window_icon;
  // None in the product; a test build passes the certificate of its own test server. Any
  // other certificate error still fails the load.
  std::optional<TrustedCertificate> trusted_certificate;
};

class Application {
 public:
  virtual ~Application() = default;

  // Runs the event loop on the calling thread: calls the set-up step once the loop is
  // ready, and returns the process's exit status when the loop ends (0 when the last
  // window closed or the quit item was chosen).
  virtual int run() = 0;
};

}  // namespace tarmel::platform
