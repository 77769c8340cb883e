#include "platform/web_view/protocol_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarmel::platform {
namespace {

TEST(ProtocolRequest, HeadersAreFoundWhateverTheirCase) {
  const Headers headers = {{"ORIGIN", "https://fremd.example"},
                           {"origin", "https://zweit.example"}};
  struct Case {
    const char* name;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"Origin", "https://fremd.example"},  // the first of that name, whatever its case
      {"origin", "https://fremd.example"},
      {"Origin ", std::nullopt},
      {"Content-Type", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string* value = find_header(headers, c.name);
    EXPECT_EQ(value ? std::optional<std::string>(*value) : std::nullopt, c.value) << c.name;
  }
}

TEST(ProtocolRequest, AnnouncedBodySizeIsAHintWithinTheCap) {
  const std::string cap = std::to_string(MAX_PROTOCOL_BODY_BYTES);
  const std::string over = std::to_string(MAX_PROTOCOL_BODY_BYTES + 1);
  struct Case {
    Headers headers;
    std::size_t size;
  };
  const Case cases[] = {
      {{{"Content-Length", "10485760"}}, 10485760},
      {{{"content-length", "0"}}, 0},
      {{{"Content-Length", cap}}, MAX_PROTOCOL_BODY_BYTES},
      // Nothing set aside for a body the shell would not read, nor for a value that is no size.
      {{{"Content-Length", over}}, 0},
      {{{"Content-Length", "99999999999999999999999"}}, 0},
      {{{"Content-Length", "-5"}}, 0},
      {{{"Content-Length", "12 "}}, 0},
      {{{"Content-Length", "0x10"}}, 0},
      {{{"Content-Length", ""}}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) {
    const std::string shown = c.headers.empty() ? "none" : c.headers[0].second;
    EXPECT_EQ(announced_body_size(c.headers), c.size) << shown;
  }
}

TEST(ProtocolRequest, BodyIsCappedWhileItIsRead) {
  struct Case {
    const char* name;
    std::vector<std::size_t> chunks;
    bool too_large;
    std::size_t chunks_taken;  // before the reader was told to stop
  };
  constexpr std::size_t CAP = MAX_PROTOCOL_BODY_BYTES;
  const Case cases[] = {
      {"no body", {}, false, 0},
      {"exactly the cap", {CAP / 2, CAP / 2}, false, 2},
      {"one byte over the cap", {CAP, 1, 1}, true, 2},
      {"one chunk over the cap", {CAP + 1, 1}, true, 1},
  };
  std::vector<std::uint8_t> bytes(CAP + 1, 'x');
  for (const Case& c : cases) {
    ProtocolRequest request;
    std::size_t taken = 0;
    std::size_t total = 0;
    for (std::size_t size : c.chunks) {
      ++taken;
      if (!append_body_chunk(request, bytes.data(), size)) break;
      total += size;
    }
    EXPECT_EQ(request.body_too_large, c.too_large) << c.name;
    EXPECT_EQ(taken, c.chunks_taken) << c.name;
    // A body over the cap is not held.
    EXPECT_EQ(request.body.size(), c.too_large ? 0 : total) << c.name;
    if (c.too_large) {
      EXPECT_EQ(request.body.capacity(), 0u) << c.name;
    }
  }
}

}  // namespace
}  // namespace tarmel::platform
