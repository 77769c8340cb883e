// The operating system's services on Windows: BCryptGenRandom (the system-preferred
// generator), the known folders, GetCurrentDirectoryW, CreateProcessW, and the desktop's opener
// (ShellExecuteW, SHOpenFolderAndSelectItems).
#include "platform/system_services.h"

#include <windows.h>
// After windows.h, which declares what these need.
#include <bcrypt.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <functional>
#include <thread>

#include "platform/win32/command_line.h"
#include "platform/win32/wide_text.h"
#include "support/path/windows_path.h"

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

std::string hresult_text(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return system_message(static_cast<DWORD>(result)) + " (" + code + ")";
}

// Runs `work` on a thread of its own inside a single-threaded COM apartment and waits for it.
// ShellExecuteW may hand its target to shell extensions that are COM objects, some of which
// need a single-threaded apartment (its reference asks for CoInitializeEx with
// COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), and SHOpenFolderAndSelectItems fails
// unless COM is initialised. The callers (the page bridge's workers, a notice's button on the
// loop thread) are in no apartment or in the loop's own: a thread of its own enters and leaves
// one without touching theirs and keeps a slow handler away from the message loop.
Result<void> in_single_threaded_apartment(const std::function<Result<void>()>& work) {
  Result<void> result = success();
  std::thread([&result, &work] {
    const HRESULT entered =
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(entered)) {
      result = Error{"COM could not be initialised: " + hresult_text(entered)};
      return;
    }
    result = work();
    CoUninitialize();
  }).join();
  return result;
}

// What a failed ShellExecuteW reports (its return value, 32 or less), as a reader can act on it.
struct ShellExecuteFailure {
  INT_PTR code;
  const char* reason;
};
constexpr ShellExecuteFailure SHELL_EXECUTE_FAILURES[] = {
    {0, "the system is out of memory or resources"},
    {SE_ERR_FNF, "the file was not found"},
    {SE_ERR_PNF, "the path was not found"},
    {SE_ERR_ACCESSDENIED, "access was denied"},
    {SE_ERR_OOM, "there was not enough memory"},
    {ERROR_BAD_FORMAT, "it is not a valid program"},
    {SE_ERR_SHARE, "it is in use by another program"},
    {SE_ERR_ASSOCINCOMPLETE, "the program registered for it is registered incompletely"},
    {SE_ERR_DDETIMEOUT, "the program registered for it did not answer in time"},
    {SE_ERR_DDEFAIL, "the program registered for it refused it"},
    {SE_ERR_DDEBUSY, "the program registered for it is busy"},
    {SE_ERR_NOASSOC, "no program is registered for it"},
    {SE_ERR_DLLNOTFOUND, "a library that its program needs was not found"},
};

std::string shell_execute_failure(INT_PTR code) {
  for (const ShellExecuteFailure& failure : SHELL_EXECUTE_FAILURES)
    if (failure.code == code) return failure.reason;
  return "error " + std::to_string(code);
}

// A path as Windows itself reads it: "/" as "\", "." and ".." resolved (GetFullPathNameW).
// Shell functions such as ILCreateFromPathW take only that form.
std::wstring full_path(const std::string& path) {
  const std::wstring wide = to_wide(path);
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return wide;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return wide;
  full.resize(written);
  return full;
}

// ShellExecuteW with the verb "open" and no parameters: the target is never part of a command
// line that a program would split. Call inside a single-threaded apartment.
Result<void> shell_open(const std::wstring& target, const std::string& shown) {
  const auto instance = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (instance > 32) return success();
  return Error{"could not open " + shown + ": " + shell_execute_failure(instance)};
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

// An absolute path goes over in the form Windows reads; anything else is a URL and goes as it is.
Result<void> open_with_default_handler(const std::string& target) {
  const std::wstring wide =
      windows_path::is_absolute_path(target) ? full_path(target) : to_wide(target);
  return in_single_threaded_apartment([&] { return shell_open(wide, target); });
}

// The item selected in its folder (SHOpenFolderAndSelectItems with no child list: the list
// names the one item to select); where the shell cannot do that, its folder is opened.
Result<void> show_in_folder(const std::string& path) {
  const std::wstring item = full_path(path);
  return in_single_threaded_apartment([&]() -> Result<void> {
    PIDLIST_ABSOLUTE list = ILCreateFromPathW(item.c_str());
    if (list) {
      const HRESULT shown = SHOpenFolderAndSelectItems(list, 0, nullptr, 0);
      ILFree(list);
      if (SUCCEEDED(shown)) return success();
    }
    const std::string folder = windows_path::dirname_of(to_utf8(item));
    return shell_open(to_wide(folder), folder);
  });
}

bool path_exists(const std::string& path) {
  return GetFileAttributesW(full_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace tarmel::platform
