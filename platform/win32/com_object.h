// Reference counting and QueryInterface for a COM object of the shell that implements one
// interface. `Base` is the class whose methods the object overrides: the interface itself, or a
// class that gives the interface's methods bodies of its own (the tests' stand-in web view).
#pragma once

#include <atomic>

#include "platform/win32/webview2_sdk.h"

namespace tarmel::platform::win32 {

template <typename Interface, typename Base = Interface>
class ComObject : public Base {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (answers(iid)) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    asked_for(iid);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;
  // Whether QueryInterface hands out this object for `iid`.
  virtual bool answers(REFIID iid) const {
    return iid == __uuidof(IUnknown) || iid == __uuidof(Interface);
  }
  // Called for every interface the object is asked for and does not answer.
  virtual void asked_for(REFIID) {}

 private:
  // The creator holds the first reference.
  std::atomic<ULONG> references_{1};
};

}  // namespace tarmel::platform::win32
