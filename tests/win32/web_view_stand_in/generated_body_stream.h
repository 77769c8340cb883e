// A request body for the stand-in web view that is never held in memory: a stream of `size`
// bytes produced as they are read, which counts how many bytes its reader took. It lets a test
// hand the shell a body far over its cap and see where the shell stopped reading: `released`
// is told how many bytes were read once the last reference has gone (the shell is done with it).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/win32/com_object.h"

class GeneratedBodyStream final : public tarmel::platform::win32::ComObject<IStream> {
 public:
  GeneratedBodyStream(std::uint64_t size, std::function<void(std::uint64_t)> released)
      : size_(size), released_(std::move(released)) {}
  ~GeneratedBodyStream() override {
    if (released_) released_(position_);
  }
  std::uint64_t bytes_read() const { return position_; }

  // ISequentialStream::Read: S_FALSE once fewer bytes than asked are left, as streams report
  // their end.
  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG wanted, ULONG* read) override {
    const std::uint64_t left = size_ - position_;
    const ULONG count = static_cast<ULONG>(std::min<std::uint64_t>(wanted, left));
    std::memset(buffer, 'x', count);
    position_ += count;
    if (read) *read = count;
    return count < wanted ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override {
    return STG_E_ACCESSDENIED;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                   ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 protected:
  bool answers(REFIID iid) const override {
    return iid == __uuidof(IUnknown) || iid == __uuidof(ISequentialStream) ||
           iid == __uuidof(IStream);
  }

 private:
  std::uint64_t size_;
  std::function<void(std::uint64_t)> released_;
  std::uint64_t position_ = 0;
};
