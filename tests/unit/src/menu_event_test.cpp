/*
 * Feeds menu ids to handle_menu_event and reads its effect from the recording shell's call list.
 * The fixture opens a main window before each test and empties the list, so what it holds later
 * stems from the test itself. A known id leads to one navigation or script call on that window.
 */
#include "src/menu_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/build_settings.h"
#include "tests/support/recording_window_shell.h"

namespace tarmel {
namespace {

using testing::RecordingWindowShell;

class MenuEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shell.create_window(RecordingWindowShell::window_named("main")));
    shell.calls.clear();
  }
  RecordingWindowShell shell;
};

std::string navigation(const char* path) {
  return "navigate main " + std::string(ERP_ORIGIN) + path;
}

TEST_F(MenuEventTest, EveryItemActsOnTheMainWindow) {
  struct Case {
    const char* id;
    std::string call;
  };
  // Ids may share a path, as abrechnung and datev do, so a path does not tell which item was
  // chosen.
  const Case cases[] = {
      {"neue_bestellung", navigation("/erp/bestellungen")},
      {"neues_rezept", navigation("/erp/rezepte")},
      {"drucken", "evaluate_script main window.print()"},
      {"abmelden", navigation("/erp/login")},
      {"patienten", navigation("/erp/patienten")},
      {"lieferanten", navigation("/erp/lieferanten")},
      {"bestellungen", navigation("/erp/bestellungen")},
      {"rezepte", navigation("/erp/rezepte")},
      {"abrechnung", navigation("/erp/abrechnung")},
      {"artikelstamm", navigation("/erp/artikel")},
      {"lager", navigation("/erp/lager")},
      {"dashboard", navigation("/erp")},
      {"umsatz", navigation("/erp/reporting")},
      {"datev", navigation("/erp/abrechnung")},
      {"stammdaten", navigation("/erp/einstellungen")},
      {"benutzer", navigation("/erp/benutzer")},
  };
  for (const auto& c : cases) {
    shell.calls.clear();
    handle_menu_event(shell, c.id);
    EXPECT_EQ(shell.calls, std::vector<std::string>{c.call}) << c.id;
  }
}

// Case, blanks, a line break, a missing or an added letter all prevent a match. The menu does
// contain aktualisieren, yet this handler asks nothing of the window shell for it.
TEST_F(MenuEventTest, OnlyExactIdsMatch) {
  for (const char* id :
       {"Dashboard", "DASHBOARD", " dashboard", "dashboard ", "dashboardx", "dashboar", "drucken\n",
        "lager_", "aktualisieren", "beenden", "", "neue_bestellung_neu"}) {
    // The list is not emptied between ids, so one wrong match also fails the ids after it.
    handle_menu_event(shell, id);
    EXPECT_TRUE(shell.calls.empty()) << '"' << id << '"';
  }
}

// Another window stays open to show that the handler does not fall back on it.
TEST_F(MenuEventTest, DoesNothingWithoutAMainWindow) {
  shell.remove_window("main");
  ASSERT_TRUE(shell.create_window(RecordingWindowShell::window_named("vertretung")));
  shell.calls.clear();
  for (const char* id : {"patienten", "drucken", "dashboard"}) handle_menu_event(shell, id);
  EXPECT_TRUE(shell.calls.empty());
}

// Refused calls are still recorded: two entries mean that the first refusal did not keep the
// second event from being handled.
TEST_F(MenuEventTest, WindowShellErrorsAreDropped) {
  shell.failures["navigate"] = "navigation refused";
  shell.failures["evaluate_script"] = "script refused";
  handle_menu_event(shell, "lager");
  handle_menu_event(shell, "drucken");
  EXPECT_EQ(shell.calls.size(), 2u);
}

}  // namespace
}  // namespace tarmel
