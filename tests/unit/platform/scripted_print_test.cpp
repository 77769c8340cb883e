#include "platform/web_view/scripted_print.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarmel::platform {
namespace {

constexpr char ERP[] = "http://localhost:3000";
constexpr char PAYMENT[] = "https://zahlung.example";

// One print() call at `at` seconds; a call that prints closes its dialog `open_for` seconds later.
struct Call {
  double at;
  const char* origin;
  bool activated;
  double open_for = 1;
};

TEST(ScriptedPrint, TheErpPrintsAlwaysAForeignDocumentOnAClickAndNotTooOften) {
  const auto P = PrintVerdict::Print;
  const auto NOBODY = PrintVerdict::RefusedWithoutPerson;
  const auto SOON = PrintVerdict::RefusedTooSoon;
  const struct {
    const char* name;
    std::vector<Call> calls;
    std::vector<PrintVerdict> verdicts;
  } cases[] = {
      {"the ERP prints with and without a click, as often as it asks",
       {{0, ERP, false}, {1.1, ERP, false}, {2.2, ERP, true}, {3.3, ERP, false}},
       {P, P, P, P}},
      {"a foreign frame without a click never",
       {{0, PAYMENT, false}, {60, PAYMENT, false}},
       {NOBODY, NOBODY}},
      {"an opaque document without a click never", {{0, "null", false}}, {NOBODY}},
      {"an origin that only starts like the ERP's is foreign",
       {{0, "http://localhost:30000", false}},
       {NOBODY}},
      {"a foreign frame on a click prints once", {{0, PAYMENT, true}}, {P}},
      {"its next dialog waits 2 s after the last one closed",
       {{0, PAYMENT, true}, {2.5, PAYMENT, true}, {5, PAYMENT, true}},
       {P, SOON, P}},
      {"and each further one twice as long",
       {{0, PAYMENT, true}, {3, PAYMENT, true}, {7, PAYMENT, true}, {11, PAYMENT, true}},
       {P, P, SOON, P}},
      {"up to 32 s",
       {{0, PAYMENT, true},
        {3, PAYMENT, true},
        {8, PAYMENT, true},
        {17, PAYMENT, true},
        {34, PAYMENT, true},
        {66, PAYMENT, true},
        {99, PAYMENT, true}},
       {P, P, P, P, P, SOON, P}},
      {"after 32 s without a dialog it starts afresh",
       {{0, PAYMENT, true},
        {3, PAYMENT, true},
        {8, PAYMENT, true},
        {50, PAYMENT, true},
        {53, PAYMENT, true}},
       {P, P, P, P, P}},
      {"the ERP's dialogs neither wait for nor delay a foreign one",
       {{0, PAYMENT, true}, {1.5, ERP, false}, {2, PAYMENT, true}, {2.5, ERP, false}},
       {P, P, SOON, P}},
  };
  for (const auto& c : cases) {
    ScriptedPrintGate gate(ERP);
    const auto start = ScriptedPrintGate::Clock::time_point{};
    const auto at = [&](double seconds) {
      return start + std::chrono::duration_cast<ScriptedPrintGate::Clock::duration>(
                         std::chrono::duration<double>(seconds));
    };
    std::vector<PrintVerdict> verdicts;
    for (const Call& call : c.calls) {
      verdicts.push_back(gate.ask({call.origin, call.activated}, at(call.at)));
      if (verdicts.back() == PrintVerdict::Print)
        gate.dialog_closed(call.origin, at(call.at + call.open_for));
    }
    EXPECT_EQ(verdicts, c.verdicts) << c.name;
  }
}

TEST(ScriptedPrint, ARefusalNamesTheOriginAndWhy) {
  EXPECT_EQ(print_refusal_line(PAYMENT, PrintVerdict::RefusedWithoutPerson),
            "tarmel: refused a print dialog that a page of https://zahlung.example asked for "
            "without a person's click or key\n");
  EXPECT_EQ(print_refusal_line(PAYMENT, PrintVerdict::RefusedTooSoon),
            "tarmel: refused a print dialog that a page of https://zahlung.example asked for "
            "again too soon after its last one\n");
}

}  // namespace
}  // namespace tarmel::platform
