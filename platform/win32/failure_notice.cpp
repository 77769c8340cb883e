// A GUI-subsystem program has no console: a failure the person must know of is shown in a
// message box with the text of the standard-error line, and the caller ends the process (or
// not) once the person has acknowledged it.
#include "platform/win32/failure_notice.h"

#include <string>
#include <string_view>

#include "context/product_identity.h"
#include "platform/failure_report.h"
#include "platform/win32/wide_text.h"

namespace tarmel::platform::win32 {
namespace {

HWND& notice_owner() {
  static HWND owner = nullptr;
  return owner;
}

}  // namespace

void set_failure_notice_owner(HWND owner) { notice_owner() = owner; }

}  // namespace tarmel::platform::win32

namespace tarmel::platform {

void show_failure_to_person(std::string_view line) {
  HWND owner = win32::notice_owner();
  if (owner && !IsWindow(owner)) owner = nullptr;
  const std::wstring text = win32::to_wide(line);
  const std::wstring title = win32::to_wide(PRODUCT_NAME);
  MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace tarmel::platform
