// The operating system's services on Windows: BCryptGenRandom (the system-preferred
// generator), the known folders, GetCurrentDirectoryW and CreateProcessW.
#include "platform/system_services.h"

#include <windows.h>
// After windows.h, which declares what these need.
#include <bcrypt.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32/command_line.h"
#include "platform/win32/wide_text.h"

namespace tarmel::platform {
namespace {

using win32::to_utf8;
using win32::to_wide;

std::string known_folder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) folder = to_utf8(path);
  CoTaskMemFree(path);
  return folder;
}

std::string system_message(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length ? to_utf8(std::wstring_view(text, length)) : "";
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace

Result<void> fill_random_bytes(std::span<std::uint8_t> bytes) {
  const NTSTATUS status = BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!BCRYPT_SUCCESS(status)) return Error{"BCryptGenRandom failed"};
  return success();
}

std::map<std::string, std::string, std::less<>> user_base_directories(std::string_view identifier) {
  const std::string home = known_folder(FOLDERID_Profile);
  const std::string roaming = known_folder(FOLDERID_RoamingAppData);
  const std::string local = known_folder(FOLDERID_LocalAppData);
  if (home.empty() || roaming.empty() || local.empty()) return {};
  const std::string id = "\\" + std::string(identifier);
  return {
      {"home", home},
      {"config", roaming},
      {"data", roaming},
      {"localData", local},
      {"cache", local},
      {"appConfig", roaming + id},
      {"appData", roaming + id},
      {"appLocalData", local + id},
      {"appCache", local + id},
  };
}

std::string current_directory() {
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(length, L'\0');
  const DWORD written = GetCurrentDirectoryW(length, folder.data());
  folder.resize(written);
  return to_utf8(folder);
}

Result<void> run_program(const std::vector<std::string>& argv) {
  if (argv.empty()) return Error{"no program to run"};
  std::vector<std::wstring> wide;
  for (const std::string& argument : argv) wide.push_back(to_wide(argument));
  std::wstring line = win32::command_line(wide);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // No application name: the first word of the line is looked up in the search path.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process))
    return Error{"failed to run " + argv[0] + ": " + system_message(GetLastError())};
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  const BOOL got = GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  if (!got) return Error{"failed to wait for " + argv[0]};
  if (status == 0) return success();
  return Error{argv[0] + " exited with status " + std::to_string(status)};
}

}  // namespace tarmel::platform
