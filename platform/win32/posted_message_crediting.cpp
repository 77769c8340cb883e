#include "platform/win32/posted_message_crediting.h"

#include <utility>

#include "platform/win32/com_handler.h"
#include "platform/win32/wide_text.h"

namespace tarmel::platform::win32 {

PostedMessageCrediting::PostedMessageCrediting(const WebViewHooks& hooks,
                                               std::shared_ptr<const WebViewContext> current)
    : hooks_(hooks), current_(std::move(current)) {}

void PostedMessageCrediting::received(ICoreWebView2* web_view, PostingDocument document,
                                      std::string text) {
  if (hooks_.document_id_script.empty()) {
    hooks_.posted_message(*current_, document, std::move(text));
    return;
  }
  waiting_.push_back({*current_, std::move(document), std::move(text)});
  deliver_waiting(web_view);
}

void PostedMessageCrediting::deliver_waiting(ICoreWebView2* web_view) {
  while (!waiting_.empty()) {
    Waiting& next = waiting_.front();
    const std::uint64_t generation = next.context.document_generation;
    if (generation == known_generation_ && known_id_) {
      next.document.shown_document_id = *known_id_;
    } else if (generation != current_->document_generation) {
      // Its document is gone: no shown document can be named for it.
      next.document.shown_document_id = std::string();
    } else {
      if (!asking_) ask(web_view);
      return;
    }
    Waiting message = std::move(next);
    waiting_.pop_front();
    hooks_.posted_message(message.context, message.document, std::move(message.text));
  }
}

void PostedMessageCrediting::ask(ICoreWebView2* web_view) {
  asking_ = true;
  const std::uint64_t generation = current_->document_generation;
  std::wstring script = to_wide(hooks_.document_id_script);
  ComPtr<ICoreWebView2> view(web_view);
  std::weak_ptr<PostedMessageCrediting> self = weak_from_this();
  // The runtime runs the script in the top-level document it shows and hands back its value as
  // JSON, later, on the loop thread.
  HRESULT result = web_view->ExecuteScript(
      script.c_str(),
      make_handler<ICoreWebView2ExecuteScriptCompletedHandler>([self, view, generation](
                                                                   HRESULT error, LPCWSTR value) {
        if (auto crediting = self.lock())
          crediting->answered(
              view.Get(), generation,
              SUCCEEDED(error) && value ? document_id_of_result(to_utf8(value)) : std::string());
        return S_OK;
      }).Get());
  if (FAILED(result)) answered(web_view, generation, std::string());
}

void PostedMessageCrediting::answered(ICoreWebView2* web_view, std::uint64_t generation,
                                      std::string id) {
  asking_ = false;
  // An answer read while another document was already shown names no document of `generation`
  // for certain; the waiting messages of the new generation ask again.
  if (generation == current_->document_generation) {
    known_generation_ = generation;
    known_id_ = std::move(id);
  }
  deliver_waiting(web_view);
}

std::string document_id_of_result(std::string_view result_json) {
  if (result_json.size() < 3 || result_json.front() != '"' || result_json.back() != '"') return {};
  std::string_view id = result_json.substr(1, result_json.size() - 2);
  if (id.find_first_not_of("0123456789abcdef") != std::string_view::npos) return {};
  return std::string(id);
}

}  // namespace tarmel::platform::win32
