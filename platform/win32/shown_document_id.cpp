#include "platform/win32/shown_document_id.h"

#include <memory>
#include <utility>

#include "platform/web_view/web_view_controller.h"
#include "platform/win32/com_handler.h"
#include "platform/win32/wide_text.h"

namespace tarmel::platform::win32 {

void read_shown_document_id(ICoreWebView2* web_view, const std::string& id_script,
                            std::function<void(std::string id)> done) {
  auto answer = std::make_shared<std::function<void(std::string)>>(std::move(done));
  // The runtime runs the script in the top-level document it shows and hands back its value as
  // JSON, later, on the loop thread.
  HRESULT asked = web_view->ExecuteScript(
      to_wide(id_script).c_str(),
      make_handler<ICoreWebView2ExecuteScriptCompletedHandler>([answer](HRESULT error,
                                                                        LPCWSTR value) {
        (*answer)(SUCCEEDED(error) && value ? document_id_of_script_result(to_utf8(value))
                                            : std::string());
        return S_OK;
      }).Get());
  if (FAILED(asked)) (*answer)(std::string());
}

}  // namespace tarmel::platform::win32
