// What a window does when its page is lost: after a crash of the web process the page that was
// shown is loaded again, unless the process keeps crashing; when the ERP cannot be reached the
// shell's own page says so and the failed address is tried again. Toolkit-free: the back end
// reports the events, these routines decide.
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

// Why a top-level load failed, as far as the page about it needs to know.
enum class LoadFailureKind {
  Cancelled,     // stopped by a newer load or by the user: not a failure to reach anything
  Interrupted,   // the engine stopped the load itself (a download, a refused navigation)
  HostNotFound,  // the server's name did not resolve
  Refused,       // nobody answers on the server's port
  TimedOut,      // the server did not answer in time
  NetworkDown,   // the network or the host cannot be reached at all
  OtherFailure,  // anything else; the engine's own text says what
};

struct LoadFailure {
  LoadFailureKind kind = LoadFailureKind::OtherFailure;
  std::string engine_message;  // the engine's description of the error, as it gave it
};

// The reason, in plain German words, that the page about an unreachable ERP shows.
std::string unreachable_reason(const LoadFailure& failure);

// The address of the shell's page about an unreachable ERP, when the failed top-level load of
// `failed_url` calls for it: the load failed to reach a server (it was neither cancelled nor
// interrupted) and `failed_url` lies at `erp_origin`. None otherwise: the engine's own handling
// stays.
std::optional<std::string> unreachable_page_address(std::string_view erp_origin,
                                                    std::string_view failed_url,
                                                    const LoadFailure& failure);

// The address of the shell's page about a web process that keeps crashing on `shown_url`.
std::string crashed_page_address(std::string_view shown_url);

// True when `url` is the shell's page about an unreachable ERP (with whatever query).
bool is_unreachable_page(std::string_view url);

}  // namespace tarmel::platform
