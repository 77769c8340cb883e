#include "platform/win32/engine_events.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/web_view/page_keys.h"
#include "platform/win32/com_handler.h"
#include "platform/win32/com_text.h"
#include "platform/win32/engine_event_values.h"
#include "support/url/url.h"

namespace tarmel::platform::win32 {
namespace {

std::string origin_of(const std::string& address) {
  auto parsed = url::parse(address);
  return parsed ? parsed->origin() : std::string();
}

std::string shown_address(ICoreWebView2* web_view) {
  LPWSTR source = nullptr;
  return SUCCEEDED(web_view->get_Source(&source)) ? take_co_string(source) : std::string();
}

NavigationRequest navigation_request(ICoreWebView2NavigationStartingEventArgs* args,
                                     bool top_frame) {
  NavigationRequest request;
  request.top_frame = top_frame;
  LPWSTR uri = nullptr;
  if (SUCCEEDED(args->get_Uri(&uri))) request.url = take_co_string(uri);
  // The runtime tells whether a person's gesture (a click, a key) started the navigation.
  BOOL gesture = FALSE;
  request.person_gesture = SUCCEEDED(args->get_IsUserInitiated(&gesture)) && gesture;
  return request;
}

// The top-level navigations under way, by the runtime's navigation id: NavigationCompleted
// names a navigation only by its id, and its failure is the failure of that address.
using NavigationsUnderWay = std::map<UINT64, std::string>;

void on_navigation_starting(ICoreWebView2* web_view, const ControllerOf& controller,
                            const std::shared_ptr<NavigationsUnderWay>& under_way) {
  EventRegistrationToken token{};
  web_view->add_NavigationStarting(
      make_handler<ICoreWebView2NavigationStartingEventHandler>(
          [controller, under_way](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            auto decides = controller();
            if (!decides) return S_OK;
            NavigationRequest request = navigation_request(args, true);
            if (!decides->navigation_may_start(request)) {
              args->put_Cancel(TRUE);
              return S_OK;
            }
            UINT64 id = 0;
            if (SUCCEEDED(args->get_NavigationId(&id))) (*under_way)[id] = request.url;
            return S_OK;
          })
          .Get(),
      &token);
  web_view->add_FrameNavigationStarting(
      make_handler<ICoreWebView2NavigationStartingEventHandler>(
          [controller](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            auto decides = controller();
            if (decides && !decides->navigation_may_start(navigation_request(args, false)))
              args->put_Cancel(TRUE);
            return S_OK;
          })
          .Get(),
      &token);
}

// ContentLoading comes when a new top-level document begins to load, before any of its scripts
// run: a new document generation.
void on_content_loading(ICoreWebView2* web_view, const ControllerOf& controller) {
  EventRegistrationToken token{};
  web_view->add_ContentLoading(
      make_handler<ICoreWebView2ContentLoadingEventHandler>(
          [controller](ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs*) {
            if (auto decides = controller()) decides->document_committed(shown_address(sender));
            return S_OK;
          })
          .Get(),
      &token);
}

// The HTTP status code a server answered the navigation with; 0 when no response was received
// (ICoreWebView2NavigationCompletedEventArgs2), and where the runtime is too old to tell.
int http_status_code(ICoreWebView2NavigationCompletedEventArgs* args) {
  ComPtr<ICoreWebView2NavigationCompletedEventArgs2> with_status;
  int status = 0;
  if (SUCCEEDED(args->QueryInterface(IID_PPV_ARGS(with_status.GetAddressOf()))) && with_status &&
      SUCCEEDED(with_status->get_HttpStatusCode(&status)))
    return status;
  return 0;
}

void on_navigation_completed(ICoreWebView2* web_view, const ControllerOf& controller,
                             const std::shared_ptr<NavigationsUnderWay>& under_way) {
  EventRegistrationToken token{};
  web_view->add_NavigationCompleted(
      make_handler<ICoreWebView2NavigationCompletedEventHandler>(
          [controller, under_way](ICoreWebView2* sender,
                                  ICoreWebView2NavigationCompletedEventArgs* args) {
            std::optional<std::string> address;
            UINT64 id = 0;
            if (SUCCEEDED(args->get_NavigationId(&id))) {
              if (auto found = under_way->find(id); found != under_way->end()) {
                address = std::move(found->second);
                under_way->erase(found);
              }
            }
            BOOL success = TRUE;
            if (FAILED(args->get_IsSuccess(&success)) || success) return S_OK;
            // IsSuccess is FALSE for a server's error page, a login prompt, a stopped or
            // cancelled load as well ("should not just rely on this flag"): the status and the
            // HTTP status code tell whether a server answered.
            COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
            args->get_WebErrorStatus(&status);
            auto decides = controller();
            if (!decides) return S_OK;
            // A navigation the shell did not see start (none of its handlers ran) failed at the
            // address the web view reports.
            decides->load_failed(address ? *address : shown_address(sender),
                                 load_failure_of(status, http_status_code(args)));
            return S_OK;
          })
          .Get(),
      &token);
}

std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> failure_reason(
    ICoreWebView2ProcessFailedEventArgs* args) {
  ComPtr<ICoreWebView2ProcessFailedEventArgs2> with_reason;
  if (FAILED(args->QueryInterface(IID_PPV_ARGS(with_reason.GetAddressOf()))) || !with_reason)
    return std::nullopt;
  COREWEBVIEW2_PROCESS_FAILED_REASON reason = COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED;
  if (FAILED(with_reason->get_Reason(&reason))) return std::nullopt;
  return reason;
}

void on_process_failed(ICoreWebView2* web_view, const ControllerOf& controller,
                       const std::function<void()>& browser_gone) {
  EventRegistrationToken token{};
  web_view->add_ProcessFailed(
      make_handler<ICoreWebView2ProcessFailedEventHandler>(
          [controller, browser_gone](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
            const auto gone = process_gone_of(kind, failure_reason(args));
            if (!gone) return S_OK;
            if (*gone == ProcessGone::BrowserProcessGone && browser_gone) browser_gone();
            if (auto decides = controller()) decides->process_gone(*gone);
            return S_OK;
          })
          .Get(),
      &token);
}

// Only the top-level document's messages arrive here: messages of sub-frames are raised on
// the frames' own objects, which the shell never listens to. The runtime names the posting
// document by its URL (its Source); it counts as committed while the web view shows a document
// of the same origin, and the controller tells an earlier document at the same address apart by
// the per-document id it has read from the shown one.
void on_posted_message(ICoreWebView2* web_view, const ControllerOf& controller) {
  EventRegistrationToken token{};
  web_view->add_WebMessageReceived(
      make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
          [controller](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
            LPWSTR message = nullptr;
            if (FAILED(args->TryGetWebMessageAsString(&message)) || !message) return S_OK;
            std::string text = take_co_string(message);
            LPWSTR source = nullptr;
            std::string document =
                SUCCEEDED(args->get_Source(&source)) ? take_co_string(source) : std::string();
            const bool committed =
                !document.empty() && origin_of(document) == origin_of(shown_address(sender));
            if (auto decides = controller())
              decides->posted_message(PostingDocument{document, true, committed, std::nullopt},
                                      std::move(text));
            return S_OK;
          })
          .Get(),
      &token);
}

}  // namespace

void route_accelerator_keys(ICoreWebView2Controller* controller, ControllerOf decisions) {
  EventRegistrationToken token{};
  controller->add_AcceleratorKeyPressed(
      make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
          [decisions](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
            COREWEBVIEW2_KEY_EVENT_KIND kind{};
            UINT key = 0;
            if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key)))
              return S_OK;
            // A key pressed with Alt held comes as a system key.
            if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN &&
                kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN)
              return S_OK;
            // The runtime documents GetKeyState for the modifiers of the key being handled.
            const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
            const bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
            const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
            auto decides = decisions();
            if (!decides) return S_OK;
            const auto zoom = zoom_key_of(key);
            if (kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN && ctrl && !alt && zoom) {
              args->put_Handled(TRUE);
              decides->zoom_key(*zoom);
              return S_OK;
            }
            const auto name = key_name_of(key);
            if (!name) return S_OK;
            Accelerator pressed;
            pressed.control = ctrl;
            pressed.shift = shift;
            pressed.alt = alt;
            pressed.super = (GetKeyState(VK_LWIN) & 0x8000) || (GetKeyState(VK_RWIN) & 0x8000);
            pressed.key = *name;
            // The runtime's find bar is its own: whether it is open is not known here, and F3
            // opens it or steps in it alike.
            const auto action = page_key_action(pressed, {});
            if (action && decides->page_key(*action) == PageKeyOutcome::Taken)
              args->put_Handled(TRUE);
            return S_OK;
          })
          .Get(),
      &token);
}

void route_engine_events(ICoreWebView2* web_view, ControllerOf controller, bool posted_messages,
                         std::function<void()> browser_gone) {
  auto under_way = std::make_shared<NavigationsUnderWay>();
  on_navigation_starting(web_view, controller, under_way);
  on_content_loading(web_view, controller);
  on_navigation_completed(web_view, controller, under_way);
  on_process_failed(web_view, controller, browser_gone);
  if (posted_messages) on_posted_message(web_view, controller);
}

}  // namespace tarmel::platform::win32
