// The loop thread's COM apartment. The web view and its objects are single-threaded and need
// a single-threaded apartment on the thread that creates them; OLE (drag and drop, the
// clipboard) needs one too. Entered before the first call into the web view's loader, left
// after the last web view object has been released.
#pragma once

#include "support/result.h"

namespace tarmel::platform::win32 {

class ComApartment {
 public:
  // Enters a single-threaded apartment on the calling thread (OleInitialize).
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  // Fails, with the reason, when the thread could not enter the apartment (for example
  // because it already is in a multi-threaded one).
  Result<void> entered() const;

  // Leaves the apartment; once only, also when called before destruction.
  void leave();

 private:
  long result_ = 0;  // HRESULT of OleInitialize
  bool inside_ = false;
};

}  // namespace tarmel::platform::win32
