// What a window does when its page is lost: after a crash of the web process the page that was
// shown is loaded again, unless the process keeps crashing; when no server of the ERP answered
// the shell's own page says so and the failed address is tried again; when the server's
// certificate was refused the shell's page about it says why, and nothing is tried again.
// Toolkit-free: the back end reports the events, these routines decide.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tarmel::platform {

// A crash loop: this many crashes within CRASH_LOOP_PERIOD stop the reloading.
inline constexpr std::size_t CRASH_LOOP_CRASHES = 3;
inline constexpr std::chrono::seconds CRASH_LOOP_PERIOD{60};
// How long the page about an unreachable ERP waits before the address is tried again, when the
// network does not come back first.
inline constexpr std::chrono::seconds ERP_RETRY_INTERVAL{30};

// The shell's own pages among the built-in assets (keys without the leading "/").
inline constexpr std::string_view UNREACHABLE_PAGE = "nicht-erreichbar.html";
inline constexpr std::string_view CRASHED_PAGE = "abgestuerzt.html";
inline constexpr std::string_view CERTIFICATE_PAGE = "zertifikat-abgelehnt.html";
// Query keys of those pages: the address to try again and the reason, both shown as text.
inline constexpr std::string_view PAGE_ADDRESS_KEY = "adresse";
inline constexpr std::string_view PAGE_REASON_KEY = "grund";

// Why a web view's web process ended.
enum class ProcessEnd {
  Crashed,
  ExceededMemory,
  EndedByShell,  // the window closed or the shell ended it on purpose
};

using RecoveryClock = std::chrono::steady_clock;

// Counts the crashes of one web view's web process.
class CrashLoopGuard {
 public:
  enum class Action {
    None,           // not a crash: nothing to do
    Reload,         // load the page that was shown again
    ShowCrashPage,  // the process keeps crashing: show the shell's page about it instead
  };

  // The web process ended at `now` (a steady clock, never going back).
  Action web_process_ended(ProcessEnd reason, RecoveryClock::time_point now);

 private:
  std::deque<RecoveryClock::time_point> crashes_;  // within the last CRASH_LOOP_PERIOD
};

// Why a top-level load failed, as far as the pages about it need to know. Only the kinds that
// say no server answered (HostNotFound to ConnectionLost) bring the page about an unreachable
// ERP and its retries; a certificate refused brings the page about it; every other kind leaves
// the engine's own handling.
enum class LoadFailureKind {
  Cancelled,       // stopped by a newer load, by the page (window.stop) or by the user
  Interrupted,     // the engine stopped the load itself (a download, a refused navigation)
  ServerAnswered,  // a server or proxy answered: its error page, a login prompt; the engine shows
                   // it
  CertificateExpired,    // the server's certificate has expired or is not yet valid
  CertificateWrongHost,  // the server's certificate is for another name
  CertificateRevoked,    // the server's certificate was revoked
  CertificateInvalid,    // the server's certificate is not trusted or cannot be used
  HostNotFound,          // the server's name did not resolve
  Refused,               // nobody answers on the server's port
  TimedOut,              // the server did not answer in time
  NetworkDown,           // the network or the host cannot be reached at all
  ConnectionLost,        // the connection broke before any answer; the engine's text says how
  OtherFailure,          // anything else: whether a server answered is not known
};

// True for the kinds that say no server answered the load.
bool no_server_answered(LoadFailureKind kind);

// True for the kinds that say the server's certificate was refused.
bool certificate_refused(LoadFailureKind kind);

struct LoadFailure {
  LoadFailureKind kind = LoadFailureKind::OtherFailure;
  std::string engine_message;  // the engine's description of the error, as it gave it
};

// The reason, in plain German words, that the page about an unreachable ERP shows.
std::string unreachable_reason(const LoadFailure& failure);

// The address of the shell's page about an unreachable ERP, when the failed top-level load of
// `failed_url` calls for it: no server answered the load and `failed_url` lies at `erp_origin`.
// None otherwise: the engine's own handling stays (an error page or login prompt of the
// server, a stopped or cancelled load, a download).
std::optional<std::string> unreachable_page_address(std::string_view erp_origin,
                                                    std::string_view failed_url,
                                                    const LoadFailure& failure);

// The reason, in plain German words, that the page about a refused certificate shows.
std::string certificate_reason(const LoadFailure& failure);

// The address of the shell's page about a refused certificate, when the failed top-level load
// of the web address `failed_url` failed for its server's certificate. The page names the
// cause and offers no way past it. None otherwise.
std::optional<std::string> certificate_page_address(std::string_view failed_url,
                                                    const LoadFailure& failure);

// The address of the shell's page about a web process that keeps crashing on `shown_url`.
std::string crashed_page_address(std::string_view shown_url);

// True when `url` is the shell's page about an unreachable ERP (with whatever query).
bool is_unreachable_page(std::string_view url);

// The address that the shell's page at `page_url` loads with its "Erneut versuchen": the
// value of its PAGE_ADDRESS_KEY, read as the page's script reads it (URLSearchParams, then
// new URL), when that is an http or https address and none of the shell's own protocols (where
// they are http hosts, the button's navigation there is refused); none otherwise.
std::optional<std::string> own_page_retry_address(std::string_view page_url);

}  // namespace tarmel::platform
