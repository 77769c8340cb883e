// Which pages may ask the person for the camera, the microphone, notifications or the
// clipboard, and the German question they get. Toolkit-free, so both back ends ask and refuse
// the same requests: a back end names the request in plain values and carries out the answer.
//
// Only the ERP's own pages ask: a request from a document of the ERP origin, shown top-level
// or in a frame of an ERP page. Every other page, a frame of another origin inside an ERP page
// and the shell's own pages are refused without a question.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarmel::platform {

// What a page may ask for. A request may ask for several at once (the camera and the
// microphone for one call); each is answered and remembered on its own.
enum class PagePermission : std::uint8_t {
  Camera = 1 << 0,
  Microphone = 1 << 1,
  Notifications = 1 << 2,
  ClipboardRead = 1 << 3,
  // The list of cameras and microphones with their names (enumerateDevices).
  DeviceList = 1 << 4,
};

// A set of PagePermission values.
class PagePermissions {
 public:
  PagePermissions() = default;
  PagePermissions(PagePermission one) : bits_(static_cast<std::uint8_t>(one)) {}  // NOLINT
  PagePermissions& add(PagePermission one) {
    bits_ |= static_cast<std::uint8_t>(one);
    return *this;
  }
  bool has(PagePermission one) const { return (bits_ & static_cast<std::uint8_t>(one)) != 0; }
  bool empty() const { return bits_ == 0; }
  bool operator==(const PagePermissions&) const = default;

 private:
  std::uint8_t bits_ = 0;
};

// Every permission, in the order texts name them.
inline constexpr PagePermission ALL_PAGE_PERMISSIONS[] = {
    PagePermission::Camera, PagePermission::Microphone, PagePermission::Notifications,
    PagePermission::ClipboardRead, PagePermission::DeviceList};

// The permission's name in refusal lines and in the file of remembered answers
// ("camera", "microphone", "notifications", "clipboard-read", "device-list").
std::string_view page_permission_name(PagePermission permission);
std::optional<PagePermission> page_permission_of_name(std::string_view name);

// Who asks: the origin of the document that asked (the frame's; the top-level document's where
// the engine does not say which frame asked) and the origin of the top-level document around
// it, both serialised ("https://erp.tarmel.de"; "null" for an opaque origin).
struct PermissionAsker {
  std::string_view frame_origin;
  std::string_view top_origin;
};

struct PermissionRuling {
  bool ask = false;  // the person is asked (or a remembered answer is given)
  // For a refused request: the one line the shell writes to standard error, naming the origins
  // and what was asked for.
  std::string refusal_line;
};

PermissionRuling judge_permission_request(const PermissionAsker& asker, PagePermissions permissions,
                                          std::string_view erp_origin);

// The question the person is asked: "<host> möchte <what> verwenden." in German, naming the
// asking origin by its host (and a port that is not its scheme's default).
std::string permission_question(std::string_view origin, PagePermissions permissions);

// The buttons of the question.
inline constexpr char PERMISSION_ALLOW_LABEL[] = "Erlauben";
inline constexpr char PERMISSION_BLOCK_LABEL[] = "Blockieren";

}  // namespace tarmel::platform
