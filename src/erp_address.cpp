/*
 * Joins origin and route as plain text, adding no slash, then returns the parsed address or the
 * parser's error.
 */
#include "src/erp_address.h"

#include "context/build_settings.h"
#include "support/url/url.h"

namespace tarmel {

Result<std::string> erp_address(std::string_view route_path) {
  std::string text(ERP_ORIGIN);
  text += route_path;
  auto parsed = url::parse(text);
  if (!parsed) return parsed.error();
  return parsed->href();
}

}  // namespace tarmel
