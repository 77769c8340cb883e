#include "platform/win32/engine_popups.h"

#include <utility>

#include "platform/web_view/popup_admission.h"
#include "platform/win32/com_handler.h"
#include "platform/win32/com_text.h"

namespace tarmel::platform::win32 {
namespace {

std::string shown_address(ICoreWebView2* web_view) {
  LPWSTR source = nullptr;
  return SUCCEEDED(web_view->get_Source(&source)) ? take_co_string(source) : std::string();
}

// The document that asked for the new window: the frame the runtime names as the request's
// source (ICoreWebView2NewWindowRequestedEventArgs3), so that a foreign frame's request is not
// taken for the ERP page's; the top-level document where the runtime names no frame.
std::string opener_address(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) {
  ComPtr<ICoreWebView2NewWindowRequestedEventArgs3> with_frame;
  ComPtr<ICoreWebView2FrameInfo> frame;
  LPWSTR source = nullptr;
  if (SUCCEEDED(args->QueryInterface(IID_PPV_ARGS(with_frame.GetAddressOf()))) && with_frame &&
      SUCCEEDED(with_frame->get_OriginalSourceFrameInfo(&frame)) && frame &&
      SUCCEEDED(frame->get_Source(&source)) && source)
    return take_co_string(source);
  return shown_address(sender);
}

// Where and how large the page asked the new window to be (window.open's features).
void read_features(ICoreWebView2NewWindowRequestedEventArgs* args, PopupRequest& popup) {
  ComPtr<ICoreWebView2WindowFeatures> features;
  if (FAILED(args->get_WindowFeatures(&features)) || !features) return;
  BOOL has = FALSE;
  UINT32 first = 0;
  UINT32 second = 0;
  if (SUCCEEDED(features->get_HasPosition(&has)) && has && SUCCEEDED(features->get_Left(&first)) &&
      SUCCEEDED(features->get_Top(&second))) {
    popup.x = static_cast<int>(first);
    popup.y = static_cast<int>(second);
  }
  if (SUCCEEDED(features->get_HasSize(&has)) && has && SUCCEEDED(features->get_Width(&first)) &&
      SUCCEEDED(features->get_Height(&second))) {
    popup.width = static_cast<int>(first);
    popup.height = static_cast<int>(second);
  }
}

}  // namespace

HRESULT NewWindowTarget::adopt(ICoreWebView2* web_view) {
  const HRESULT result = args->put_NewWindow(web_view);
  adopted = SUCCEEDED(result);
  if (adopted) args->put_Handled(TRUE);
  return result;
}

void NewWindowTarget::complete() {
  if (completed) return;
  completed = true;
  deferral->Complete();
}

void NewWindowTarget::decline() {
  if (completed) return;
  // Handled without a new window: the runtime opens nothing and window.open returns null.
  if (!adopted) args->put_Handled(TRUE);
  complete();
}

NewWindowTarget::~NewWindowTarget() { decline(); }

void route_new_windows(ICoreWebView2* web_view, ControllerOf controller,
                       std::function<OpenerSession()> session,
                       std::function<void(PopupRequest)> open_popup, PostToLoop post_to_loop) {
  EventRegistrationToken token{};
  web_view->add_NewWindowRequested(
      make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
          [controller, session, open_popup, post_to_loop](
              ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) {
            auto decides = controller();
            NewWindowRequest request;
            LPWSTR uri = nullptr;
            if (SUCCEEDED(args->get_Uri(&uri))) request.url = take_co_string(uri);
            BOOL gesture = FALSE;
            request.person_gesture = SUCCEEDED(args->get_IsUserInitiated(&gesture)) && gesture;
            request.opener_url = opener_address(sender, args);
            ComPtr<ICoreWebView2Deferral> deferral;
            const NewWindowAnswer answer =
                decides ? decides->new_window_requested(request) : NewWindowAnswer{};
            if (!answer.open) {
              args->put_Handled(TRUE);
              return S_OK;
            }
            if (!open_popup || FAILED(args->GetDeferral(&deferral)) || !deferral) {
              decides->popup_closed();
              args->put_Handled(TRUE);
              return S_OK;
            }
            const OpenerSession opener = session();
            auto target = std::make_shared<NewWindowTarget>();
            target->args = args;
            target->deferral = deferral;
            target->environment = opener.environment;
            target->private_profile = opener.private_profile;
            target->keeps_opener = answer.keeps_opener;
            target->url = request.url;
            if (is_blank_document(request.url)) target->inherited_origin = answer.origin;
            PopupRequest popup;
            popup.url = request.url;
            read_features(args, popup);
            popup.private_browsing = opener.private_browsing;
            popup.user_agent = opener.user_agent;
            popup.origin = answer.origin;
            popup.target = std::move(target);
            popup.gone = [controller] {
              if (auto opener_decides = controller()) opener_decides->popup_closed();
            };
            // The window is made from the loop, outside the runtime's handler; the request
            // waits on its deferral.
            post_to_loop([open_popup, popup = std::move(popup)] { open_popup(popup); });
            return S_OK;
          })
          .Get(),
      &token);
}

void route_popup_window_events(ICoreWebView2* web_view, ControllerOf controller,
                               std::function<void(const std::string&)> title_changed,
                               std::function<void()> close_requested) {
  EventRegistrationToken token{};
  if (title_changed)
    web_view->add_DocumentTitleChanged(
        make_handler<ICoreWebView2DocumentTitleChangedEventHandler>([controller, title_changed](
                                                                        ICoreWebView2* sender,
                                                                        IUnknown*) {
          LPWSTR title = nullptr;
          auto decides = controller();
          if (SUCCEEDED(sender->get_DocumentTitle(&title)) && title && decides) {
            std::string text = take_co_string(title);
            // "If the document has no explicit title or is otherwise empty, a default that may
            // or may not match the URI of the document is used": the address is no title.
            if (text == shown_address(sender)) text.clear();
            title_changed(decides->popup_title(text));
          }
          return S_OK;
        }).Get(),
        &token);
  // The runtime raises this for window.close() only in a window that a script opened.
  if (close_requested)
    web_view->add_WindowCloseRequested(
        make_handler<ICoreWebView2WindowCloseRequestedEventHandler>([close_requested](
                                                                        ICoreWebView2*, IUnknown*) {
          close_requested();
          return S_OK;
        }).Get(),
        &token);
}

}  // namespace tarmel::platform::win32
