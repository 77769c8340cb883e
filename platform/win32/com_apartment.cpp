#include "platform/win32/com_apartment.h"

#include <ole2.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace tarmel::platform::win32 {

ComApartment::ComApartment() {
  // OleInitialize enters a single-threaded apartment (COINIT_APARTMENTTHREADED) and sets up
  // OLE on top of it. S_FALSE: the thread was in one already; it must still be left once.
  const HRESULT result = OleInitialize(nullptr);
  result_ = result;
  inside_ = SUCCEEDED(result);
}

ComApartment::~ComApartment() { leave(); }

Result<void> ComApartment::entered() const {
  if (inside_) return success();
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result_));
  return Error{"der Programmfaden kann COM nicht im Single-Thread-Apartment starten (" +
               std::string(code) + ")"};
}

void ComApartment::leave() {
  if (!inside_) return;
  inside_ = false;
  OleUninitialize();
}

}  // namespace tarmel::platform::win32
