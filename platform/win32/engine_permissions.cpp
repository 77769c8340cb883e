#include "platform/win32/engine_permissions.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/web_view/page_permission_rule.h"
#include "platform/win32/com_handler.h"
#include "platform/win32/com_text.h"
#include "support/url/url.h"

namespace tarmel::platform::win32 {
namespace {

// What a request asks for; nothing for the kinds left to the runtime's own default.
std::optional<PagePermissions> permissions_of(COREWEBVIEW2_PERMISSION_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
      return PagePermission::Camera;
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
      return PagePermission::Microphone;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS:
      return PagePermission::Notifications;
    case COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ:
      return PagePermission::ClipboardRead;
    default:
      return std::nullopt;
  }
}

// The runtime names "the origin of the web content that requests the permission" by an address;
// "null" where it cannot be read.
std::string origin_of(const std::string& uri) {
  const auto parsed = url::parse(uri);
  return parsed.ok() ? parsed->origin() : std::string("null");
}

// Answered for this request alone, where the runtime can be told so: "Set the SavesInProfile
// property to FALSE to not persist the state beyond the current request".
void answer_once(ICoreWebView2PermissionRequestedEventArgs* args,
                 COREWEBVIEW2_PERMISSION_STATE state) {
  ComPtr<ICoreWebView2PermissionRequestedEventArgs3> with_profile;
  if (SUCCEEDED(args->QueryInterface(IID_PPV_ARGS(with_profile.GetAddressOf()))) && with_profile)
    with_profile->put_SavesInProfile(FALSE);
  args->put_State(state);
}

}  // namespace

void route_permission_requests(ICoreWebView2* web_view, ControllerOf controller, AskPerson ask) {
  EventRegistrationToken token{};
  web_view->add_PermissionRequested(
      make_handler<ICoreWebView2PermissionRequestedEventHandler>(
          [controller, ask](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
            if (FAILED(args->get_PermissionKind(&kind))) return S_OK;
            const auto permissions = permissions_of(kind);
            if (!permissions) return S_OK;
            LPWSTR uri = nullptr;
            const std::string origin =
                origin_of(SUCCEEDED(args->get_Uri(&uri)) ? take_co_string(uri) : std::string());
            auto decides = controller();
            if (!decides || !decides->permission_may_be_asked(origin, *permissions)) {
              // Kept in the profile as the runtime does by default: the origin is refused for
              // good.
              args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
              return S_OK;
            }
            if (permissions->has(PagePermission::Notifications)) {
              // "no browser permission prompt will be shown for notification requests": the
              // shell asks its own question, after the handler has returned ("Use the deferral
              // object to make the permission decision at a later time"). The answer is kept in
              // the profile, as the runtime keeps its own ("saved in the profile by default"):
              // the lasting one, or a private window's, which goes with it.
              ComPtr<ICoreWebView2Deferral> deferral;
              if (!ask || FAILED(args->GetDeferral(&deferral)) || !deferral) {
                answer_once(args, COREWEBVIEW2_PERMISSION_STATE_DENY);
                return S_OK;
              }
              ComPtr<ICoreWebView2PermissionRequestedEventArgs> held(args);
              ask(permission_question(origin, *permissions), [held, deferral](bool allowed) {
                held->put_State(allowed ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                        : COREWEBVIEW2_PERMISSION_STATE_DENY);
                deferral->Complete();
              });
              return S_OK;
            }
            // State stays DEFAULT: "the default browser behavior is used, which normally prompt
            // users for decision".
            return S_OK;
          })
          .Get(),
      &token);
}

}  // namespace tarmel::platform::win32
