#include "platform/web_view/download_start.h"

#include "support/url/url.h"

namespace tarmel::platform {

bool download_may_start(std::string_view download_url, std::string_view erp_origin,
                        bool person_gesture) {
  if (person_gesture) return true;
  const auto address = url::parse(download_url);
  const auto erp = url::parse(erp_origin);
  return address.ok() && erp.ok() && address->origin() == erp->origin();
}

std::string download_refusal_line(std::string_view download_url) {
  // Only the origin is named: the full address may carry a page's crafted text.
  const auto address = url::parse(download_url);
  std::string line = "tarmel: refused a download that no person started, from ";
  line += address.ok() ? address->origin() : std::string("an address that cannot be read");
  line += "\n";
  return line;
}

}  // namespace tarmel::platform
