// Addresses the shell forms itself: the ERP origin followed directly by a route path.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace tarmel {

// `ERP_ORIGIN` + `route_path`, parsed as an absolute URL and serialised.
Result<std::string> erp_address(std::string_view route_path);

}  // namespace tarmel
