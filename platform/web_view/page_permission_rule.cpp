/*
 * Decides whether a permission request may be put to the person, and words both the refusal line
 * and the German question. One table ties each permission to its stored name and its phrase; the
 * name lookups, the refusal line and the question all read it. Judging comes first: a request that
 * passes carries no text, a refused one carries its finished line. Nothing is kept between calls.
 */
#include "platform/web_view/page_permission_rule.h"

#include <vector>

#include "platform/web_view/popup_admission.h"
#include "support/url/url.h"

namespace tarmel::platform {
namespace {

struct PermissionText {
  PagePermission permission;
  std::string_view name;
  std::string_view phrase;  // what the page wants, after "<host> möchte "
};

// The row order is the order in which refusal lines and questions list several permissions. A
// permission without a row would have an empty name and drop out of both texts.
constexpr PermissionText TEXTS[] = {
    {PagePermission::Camera, "camera", "Ihre Kamera"},
    {PagePermission::Microphone, "microphone", "Ihr Mikrofon"},
    {PagePermission::Notifications, "notifications", "Benachrichtigungen"},
    {PagePermission::ClipboardRead, "clipboard-read", "die Zwischenablage"},
    {PagePermission::DeviceList, "device-list", "die Liste Ihrer Kameras und Mikrofone"},
};

std::string names_of(PagePermissions permissions) {
  std::string out;
  for (const auto& text : TEXTS) {
    if (!permissions.has(text.permission)) continue;
    if (!out.empty()) out += ", ";
    out += text.name;
  }
  return out;
}

}  // namespace

std::string_view page_permission_name(PagePermission permission) {
  for (const auto& text : TEXTS)
    if (text.permission == permission) return text.name;
  return {};
}

std::optional<PagePermission> page_permission_of_name(std::string_view name) {
  for (const auto& text : TEXTS)
    if (text.name == name) return text.permission;
  return std::nullopt;
}

PermissionRuling judge_permission_request(const PermissionAsker& asker, PagePermissions permissions,
                                          std::string_view erp_origin) {
  const bool frame_of_erp = is_erp_origin(asker.frame_origin, erp_origin);
  const bool top_of_erp = is_erp_origin(asker.top_origin, erp_origin);
  // Both origins must be the ERP's: an ERP frame inside a foreign page is refused just like a
  // foreign frame inside an ERP page. An empty set is refused too, as it leaves nothing to ask.
  if (frame_of_erp && top_of_erp && !permissions.empty()) return {true, {}};
  // Only origins are named: a full address may carry a page's crafted text.
  std::string line = "tarmel: refused " + names_of(permissions) + " that ";
  if (asker.frame_origin == asker.top_origin)
    line += "a page of " + std::string(asker.frame_origin);
  else
    line += "a frame of " + std::string(asker.frame_origin) + " inside a page of " +
            std::string(asker.top_origin);
  line += " asked for\n";
  return {false, std::move(line)};
}

std::string permission_question(std::string_view origin, PagePermissions permissions) {
  // An origin that does not parse is shown as it stands.
  const auto parsed = url::parse(origin);
  std::string out = parsed.ok() ? parsed->host() : std::string(origin);
  std::vector<std::string_view> phrases;
  for (const auto& text : TEXTS)
    if (permissions.has(text.permission)) phrases.push_back(text.phrase);
  if (permissions.has(PagePermission::Notifications) && phrases.size() == 1) {
    // Notifications are shown, not used.
    return out + " möchte Ihnen Benachrichtigungen anzeigen.";
  }
  if (permissions.has(PagePermission::ClipboardRead) && phrases.size() == 1)
    return out + " möchte die Zwischenablage lesen.";
  if (permissions.has(PagePermission::DeviceList) && phrases.size() == 1)
    return out + " möchte die Liste Ihrer Kameras und Mikrofone sehen.";
  out += " möchte ";
  for (std::size_t i = 0; i < phrases.size(); ++i) {
    // Three phrases become "Ihre Kamera, Ihr Mikrofon und Benachrichtigungen": at i = 1 a comma
    // goes in front, at i = 2, the last, " und ".
    if (i > 0) out += i + 1 == phrases.size() ? " und " : ", ";
    out += phrases[i];
  }
  out += " verwenden.";
  return out;
}

}  // namespace tarmel::platform
