/*
 * Asks the shell for the current user's local application data folder and appends the identifier
 * after a backslash; nothing here creates or checks the resulting folder.
 */
#include "platform/win32/profile_folder.h"

#include <windows.h>
// After windows.h, which declares what these need.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32/wide_text.h"

namespace tarmel::platform::win32 {

std::wstring profile_folder(std::string_view identifier) {
  PWSTR local_app_data = nullptr;
  if (FAILED(
          SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local_app_data))) {
    // The API wants its buffer released after a failure too; CoTaskMemFree ignores null.
    CoTaskMemFree(local_app_data);
    return {};
  }
  std::wstring folder(local_app_data);
  CoTaskMemFree(local_app_data);
  return folder + L"\\" + to_wide(identifier);
}

}  // namespace tarmel::platform::win32
