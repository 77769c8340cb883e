// Which print() calls of a page raise the print dialog. Toolkit-free: a back end asks at each
// call and carries the answer out.
//
// The ERP's documents print whenever they ask: the ERP prints a receipt once a sale is booked,
// and the shell's own "Drucken" asks through the ERP's page. A document of another origin (a
// frame of a payment or support service inside an ERP page, or a foreign page in a window of its
// own) prints only while a person's click or key on it is fresh, and not again soon after its
// last dialog: each further dialog waits twice as long as the one before, from 2 s up to 32 s,
// as browsers pace scripted print dialogs.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tarmel::platform {

struct PrintAsk {
  // The origin of the document that called print(), serialised ("null" for an opaque one).
  std::string_view document_origin;
  // A person's click or key on that document is fresh (the engine's transient activation).
  bool person_activated = false;
};

enum class PrintVerdict { Print, RefusedWithoutPerson, RefusedTooSoon };

// The pause after a foreign document's print dialog before it may raise the next one.
inline constexpr std::chrono::seconds FIRST_PRINT_PAUSE{2};
inline constexpr std::chrono::seconds LONGEST_PRINT_PAUSE{32};

// The print calls of one window's pages.
class ScriptedPrintGate {
 public:
  using Clock = std::chrono::steady_clock;

  // `erp_origin` serialised as the engine writes a document's origin ("http://localhost:3000").
  explicit ScriptedPrintGate(std::string erp_origin);

  // The verdict on one print() call. A call answered Print is followed by dialog_closed() once
  // its dialog is gone (the call returns then).
  PrintVerdict ask(const PrintAsk& ask, Clock::time_point now);
  void dialog_closed(std::string_view document_origin, Clock::time_point now);

 private:
  bool is_erp(std::string_view document_origin) const;
  std::chrono::seconds pause() const;

  std::string erp_origin_;
  // Foreign dialogs in a row, each asked for within the longest pause after the one before.
  int foreign_dialogs_ = 0;
  std::optional<Clock::time_point> last_foreign_closed_;
};

// The one line the shell writes for a refused call; it names the origin only.
std::string print_refusal_line(std::string_view document_origin, PrintVerdict verdict);

}  // namespace tarmel::platform
