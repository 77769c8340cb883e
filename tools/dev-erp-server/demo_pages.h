// The German demo pages of the development ERP server.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarmel::dev_erp {

struct PageOptions {
  bool signed_in = false;
  // Who is signed in, shown in the page header.
  std::string user_name;
  // Adds the script that reports page facts to POST /__probe and replaces window.print.
  bool test_probes = false;
  // Script text placed into every page after the probe script (end-to-end tests only).
  std::string test_script;
};

// The login page ("/erp/login").
std::string login_page(const PageOptions& options);

// The section page of a route path of the shell's menu, or nothing for an unknown path.
std::optional<std::string> section_page(std::string_view path, const PageOptions& options);

// The ERP's own page for an HTTP error `status` (404 for an unknown path, 500 for a failure of
// the server), as a real ERP sends one with its status.
std::string error_page(unsigned status, const PageOptions& options);

}  // namespace tarmel::dev_erp
