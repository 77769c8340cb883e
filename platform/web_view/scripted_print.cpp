/*
 * Paces foreign print dialogs with one count and one closing time, shared by all foreign origins
 * that use the gate. ask() reads both and dialog_closed() advances them, so a refused call neither
 * lengthens nor restarts the pause.
 */
#include "platform/web_view/scripted_print.h"

#include <algorithm>
#include <utility>

namespace tarmel::platform {

ScriptedPrintGate::ScriptedPrintGate(std::string erp_origin) : erp_origin_(std::move(erp_origin)) {}

std::chrono::seconds ScriptedPrintGate::pause() const {
  if (foreign_dialogs_ == 0) return std::chrono::seconds{0};
  // One dialog gives 2 s, two give 4 s, five or more 2 * 16 = 32 s; the limit of 4 also keeps the
  // shift small however high the count goes.
  const int doublings = std::min(foreign_dialogs_ - 1, 4);
  return std::min(FIRST_PRINT_PAUSE * (1 << doublings), LONGEST_PRINT_PAUSE);
}

bool ScriptedPrintGate::is_erp(std::string_view document_origin) const {
  return document_origin == erp_origin_;
}

PrintVerdict ScriptedPrintGate::ask(const PrintAsk& ask, Clock::time_point now) {
  if (is_erp(ask.document_origin)) return PrintVerdict::Print;
  if (!ask.person_activated) return PrintVerdict::RefusedWithoutPerson;
  if (last_foreign_closed_) {
    const auto quiet = now - *last_foreign_closed_;
    if (quiet < pause()) return PrintVerdict::RefusedTooSoon;
    // After the longest pause without a dialog, the page starts afresh.
    if (quiet >= LONGEST_PRINT_PAUSE) foreign_dialogs_ = 0;
  }
  return PrintVerdict::Print;
}

void ScriptedPrintGate::dialog_closed(std::string_view document_origin, Clock::time_point now) {
  if (is_erp(document_origin)) return;
  // Counted at closing, so the time a dialog stays open does not use up the pause.
  ++foreign_dialogs_;
  last_foreign_closed_ = now;
}

std::string print_refusal_line(std::string_view document_origin, PrintVerdict verdict) {
  std::string line = "tarmel: refused a print dialog that a page of " +
                     std::string(document_origin) + " asked for ";
  // Any verdict but RefusedTooSoon gets the second text, so call this only for refusals.
  line += verdict == PrintVerdict::RefusedTooSoon ? "again too soon after its last one\n"
                                                  : "without a person's click or key\n";
  return line;
}

}  // namespace tarmel::platform
