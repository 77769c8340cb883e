// url-parse: reads JSON lines {"input": "...", "base": "..." or null} and answers each with
// one JSON line holding the URL's components, or {"error": "<text>"}.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/url/url.h"

namespace {

using nlohmann::json;
using tarmel::Result;
using tarmel::url::Url;

json describe(const Url& url) {
  // A braced list whose elements are all two-item pairs starting with a string becomes a JSON
  // object, not an array.
  return json{
      {"href", url.href()},         {"origin", url.origin()},     {"protocol", url.protocol()},
      {"username", url.username()}, {"password", url.password()}, {"host", url.host()},
      {"hostname", url.hostname()}, {"port", url.port()},         {"pathname", url.pathname()},
      {"search", url.search()},     {"hash", url.hash()},
  };
}

json error(const std::string& text) { return json{{"error", text}}; }

json answer(const std::string& line) {
  // With exceptions off, malformed JSON yields a discarded value, which the next check turns into
  // an error reply.
  const json request = json::parse(line, nullptr, /*allow_exceptions=*/false);
  // The order matters: operator[] on a const object requires the key to exist, so contains must
  // come first.
  if (request.is_discarded() || !request.is_object() || !request.contains("input") ||
      !request["input"].is_string()) {
    return error("expected a JSON object with a string \"input\"");
  }
  const auto& input = request["input"].get_ref<const std::string&>();
  const auto base_field = request.find("base");
  // A missing base and an explicit null are treated alike: the input is parsed on its own.
  if (base_field == request.end() || base_field->is_null()) {
    const auto url = tarmel::url::parse(input);
    return url ? describe(*url) : error(url.error().message);
  }
  if (!base_field->is_string()) return error("expected \"base\" to be a string or null");
  const auto base = tarmel::url::parse(base_field->get_ref<const std::string&>());
  // A bad base fails the request even if the input would parse alone.
  if (!base) return error(base.error().message);
  const auto url = tarmel::url::parse(input, &*base);
  return url ? describe(*url) : error(url.error().message);
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    // Empty lines get no reply, so callers should pair replies with non-empty lines only.
    if (line.empty()) continue;
    // Indent -1 keeps each reply on one line; replace substitutes U+FFFD for invalid UTF-8, where
    // the default handler would throw.
    std::cout << answer(line).dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
    std::cout.flush();
  }
  return 0;
}
