// What a test asks the stand-in loader to play: STAND_IN_SCENARIO names one or more scenarios,
// separated by commas (STAND_IN_MODE is the older name of the same variable). Each scenario is
// a row of the table in scenarios.cpp; a name that is not there ends the process at its first
// runtime call, so a misspelt scenario never passes as the default one.
#pragma once

#include <string_view>

namespace stand_in {

// Whether the test asked for the scenario `name` (a name of the table).
bool scenario_active(std::string_view name);

// Records the scenarios asked for, or refuses an unknown name; once per process.
void check_scenarios();

}  // namespace stand_in
