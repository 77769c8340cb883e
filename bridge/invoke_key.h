// The per-run key that every page call must carry. It reaches pages only inside the injected
// transport script; it is never logged and never written anywhere.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace tarmel::bridge {

class InvokeKey {
 public:
  // 16 bytes from getrandom(2), Z85-encoded to 20 characters.
  static Result<InvokeKey> generate();
  // A key with a known text, for tests and benchmarks.
  static InvokeKey from_text(std::string text) { return InvokeKey(std::move(text)); }

  // Compares in constant time for candidates of the key's length.
  bool matches(std::string_view candidate) const;

  // The key's text, to be placed into the injected transport script.
  const std::string& text() const { return text_; }

 private:
  explicit InvokeKey(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace tarmel::bridge
