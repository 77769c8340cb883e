/*
 * Reads a posted message in two ways: a cheap head and a full tree. The head reader walks the raw
 * text, keeps slices of the members it needs and parses those alone, while the full reader parses
 * everything first. Both then run the same member checks in the same order, which is what keeps
 * their failure texts alike. The walker judges structure loosely, so a successful head does not
 * prove that the whole text is valid JSON. names_same_call ties the two results together.
 */
#include "bridge/posted_message_reader.h"

#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "bridge/page_interface.h"
#include "bridge/page_json.h"

namespace tarmel::bridge {

namespace {

using nlohmann::json;

Error missing(std::string_view member) {
  return Error{"missing field `" + std::string(member) + "` in the posted message"};
}

Error wrong_type(std::string_view member, std::string_view expected) {
  return Error{"invalid type of field `" + std::string(member) +
               "` in the posted message: expected " + std::string(expected)};
}

Result<std::string> string_member(const json& object, std::string_view member) {
  const auto it = object.find(member);
  if (it == object.end()) return missing(member);
  if (!it->is_string()) return wrong_type(member, "a string");
  return it->get<std::string>();
}

Result<std::uint32_t> u32_member(const json& object, std::string_view member) {
  const auto it = object.find(member);
  if (it == object.end()) return missing(member);
  // The parser marks plain non-negative integers as unsigned, so -1, 7.0 and "7" all fail here.
  // 4294967295 passes and 4294967296 is a wrong type, never a truncated id.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value <= std::numeric_limits<std::uint32_t>::max())
      return static_cast<std::uint32_t>(value);
  }
  return wrong_type(member, "a u32");
}

// The document id's value (null: none, an empty text).
Result<std::string> document_id_value(const json& id) {
  // Null gives an empty text, while an empty string is refused below; an empty result therefore
  // always means that no id was given.
  if (id.is_null()) return std::string();
  const std::string field = "options." + std::string(DOCUMENT_ID_PROPERTY);
  if (!id.is_string()) return wrong_type(field, "a string");
  std::string text = id.get<std::string>();
  // The id is written into the answer script: only hex digits, as the transport makes it.
  if (text.empty() || text.size() > 64 ||
      text.find_first_not_of("0123456789abcdef") != std::string::npos)
    return wrong_type(field, "a text of up to 64 hex digits");
  return text;
}

Result<void> read_options(const json& message, PostedMessage& out) {
  const auto options = message.find("options");
  // Absent and null options are equal: `out` keeps its defaults. On a later failure `out` may be
  // partly filled, so the caller must drop it.
  if (options == message.end() || options->is_null()) return success();
  if (!options->is_object()) return wrong_type("options", "an object");
  if (const auto headers = options->find("headers");
      headers != options->end() && !headers->is_null()) {
    if (!headers->is_object()) return wrong_type("options.headers", "an object");
    for (const auto& [name, value] : headers->items()) {
      if (!value.is_string()) return wrong_type("options.headers." + name, "a string");
      out.headers.emplace_back(name, value.get<std::string>());
    }
  }
  if (const auto blocked = options->find("customProtocolIpcBlocked");
      blocked != options->end() && !blocked->is_null()) {
    if (!blocked->is_boolean()) return wrong_type("options.customProtocolIpcBlocked", "a boolean");
    out.custom_protocol_ipc_blocked = blocked->get<bool>();
  }
  if (const auto id = options->find(DOCUMENT_ID_PROPERTY); id != options->end()) {
    auto document_id = document_id_value(*id);
    if (!document_id) return document_id.error();
    out.document_id = std::move(*document_id);
  }
  return success();
}

// The top level of a JSON object, walked without building its values. A value is stepped over
// by its brackets and quotes alone; the full reading validates it later.
constexpr std::size_t NOT_FOUND = std::string_view::npos;
// The value's brackets open deeper than page JSON may nest.
constexpr std::size_t TOO_DEEP = NOT_FOUND - 1;

// These four are the whitespace characters of JSON; a locale-dependent test would accept others.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_space(text[at])) ++at;
  return at;
}

// One past the closing quote of the string that opens at `at`.
std::size_t string_end(std::string_view text, std::size_t at) {
  // Jumps from quote to quote and counts the backslashes just before each: an odd count means the
  // quote is escaped. In "a\"b" the quote at offset 3 follows one backslash, so the search resumes
  // at 4, finds the quote at 5 and returns 6.
  std::size_t from = at + 1;
  // `from` may equal the size when an escaped quote ends the text; the search then covers zero
  // bytes and reports NOT_FOUND.
  while (from <= text.size()) {
    const void* quote = std::memchr(text.data() + from, '"', text.size() - from);
    if (quote == nullptr) return NOT_FOUND;
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(quote) - text.data());
    std::size_t backslashes = 0;
    while (end - backslashes > at + 1 && text[end - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return end + 1;
    from = end + 1;
  }
  return NOT_FOUND;
}

// One past the value that starts at `at`, which lies `depth` levels deep.
std::size_t value_end(std::string_view text, std::size_t at, std::size_t depth) {
  if (at >= text.size()) return NOT_FOUND;
  const char first = text[at];
  if (first == '"') return string_end(text, at);
  if (first == '{' || first == '[') {
    // The level starts at the value's own depth, so the limit counts the brackets around it too.
    // For [[1]] at depth 1 the level runs 2, 3, 2, 1 and the result is 5. Bracket kinds are not
    // matched: [} is stepped over as a value.
    std::size_t level = depth;
    while (at < text.size()) {
      const char c = text[at];
      if (c == '"') {
        at = string_end(text, at);
        if (at == NOT_FOUND) return NOT_FOUND;
        // `at` is already past the closing quote; advancing again would skip a bracket that
        // follows directly.
        continue;
      }
      if (c == '{' || c == '[') {
        if (++level > MAX_PAGE_JSON_DEPTH) return TOO_DEEP;
      } else if (c == '}' || c == ']') {
        if (--level == depth) return at + 1;
      }
      ++at;
    }
    return NOT_FOUND;
  }
  // A number or literal runs to the next space, comma or closing bracket. An empty run, as in
  // {"a":,}, is NOT_FOUND, so a value handed on has at least one character, which head_value needs
  // for front().
  const std::size_t start = at;
  while (at < text.size() && !is_space(text[at]) && text[at] != ',' && text[at] != '}' &&
         text[at] != ']')
    ++at;
  return at == start ? NOT_FOUND : at;
}

enum class Walk { Object, NotAnObject, TooDeep };

// Calls `member(name, value)` with each member of the object that opens `text` (at `depth`, 0
// for the whole message) and the raw text of its value; `end` is set to one past the object.
// A name is decoded only when it holds escapes.
template <typename Member>
Walk walk_members(std::string_view text, std::size_t depth, std::size_t& end, Member member) {
  // `end` is written only on Walk::Object. On the other results `member` may already have been
  // called for earlier members, so what it collected must not be used.
  std::size_t at = skip_space(text, 0);
  if (at >= text.size() || text[at] != '{') return Walk::NotAnObject;
  // The object itself takes one level: at depth 127 it is still allowed, at 128 it is not.
  if (depth + 1 > MAX_PAGE_JSON_DEPTH) return Walk::TooDeep;
  at = skip_space(text, at + 1);
  if (at < text.size() && text[at] == '}') {
    end = at + 1;
    return Walk::Object;
  }
  while (true) {
    if (at >= text.size() || text[at] != '"') return Walk::NotAnObject;
    const std::size_t name_end = string_end(text, at);
    if (name_end == NOT_FOUND) return Walk::NotAnObject;
    std::string_view name = text.substr(at + 1, name_end - at - 2);
    std::string decoded;
    if (name.find('\\') != std::string_view::npos) {
      auto parsed = parse_page_json(text.substr(at, name_end - at));
      if (!parsed || !parsed->is_string()) return Walk::NotAnObject;
      decoded = parsed->get<std::string>();
      // The name now points into `decoded`, which dies with this round of the loop. `member` may
      // keep the value, a slice of `text`, but not the name.
      name = decoded;
    }
    at = skip_space(text, name_end);
    if (at >= text.size() || text[at] != ':') return Walk::NotAnObject;
    at = skip_space(text, at + 1);
    const std::size_t value = value_end(text, at, depth + 1);
    if (value == TOO_DEEP) return Walk::TooDeep;
    if (value == NOT_FOUND) return Walk::NotAnObject;
    member(name, text.substr(at, value - at));
    at = skip_space(text, value);
    if (at >= text.size()) return Walk::NotAnObject;
    if (text[at] == '}') {
      end = at + 1;
      return Walk::Object;
    }
    if (text[at] != ',') return Walk::NotAnObject;
    // After a comma the loop demands a quote, so a trailing comma as in {"a":1,} is refused.
    at = skip_space(text, at + 1);
  }
}

// Why the message `text` does not read, in the words of the full reading.
Error unreadable(std::string_view text) {
  // The fault is sought in the whole text, so that the message and its position match the full
  // reading's. Well-formed text such as [1] has no fault and gets the second message.
  if (auto fault = page_json_fault(text)) return Error{std::move(*fault)};
  return Error{"the posted message is not a JSON object"};
}

// A head member's value, parsed alone when it opens like a value of its kind (a character of
// `opening`) or is null. A value of another kind is not built: an empty array stands for it,
// which fails the type check as the value itself would.
Result<json> head_value(std::string_view value, std::string_view opening, std::string_view text) {
  // For "callback": {"a":1} the brace is no number opening, so the value is checked for faults but
  // not built, and u32_member then reports the wrong type. Null is parsed as it is, because a null
  // document id is valid.
  if (value != "null" && opening.find(value.front()) == std::string_view::npos) {
    if (page_json_fault(value)) return unreadable(text);
    return json::array();
  }
  auto parsed = parse_page_json(value);
  if (!parsed) return unreadable(text);
  return std::move(*parsed);
}

constexpr std::string_view TEXT_OPENING = "\"";
constexpr std::string_view NUMBER_OPENING = "-0123456789";

}  // namespace

// Payload, headers and the blocked flag are not compared, since the head does not carry them.
// Checks made on the head hold for the full message only if this is true.
bool PostedMessageHead::names_same_call(const PostedMessage& message) const {
  return command == message.command && callback == message.callback && error == message.error &&
         document_id == message.document_id && invoke_key == message.invoke_key;
}

Result<PostedMessageHead> read_posted_message_head(std::string_view text) {
  const std::string key_field(INVOKE_KEY_FIELD);
  // The raw text of the members that the head is read from: the last occurrence of each.
  std::optional<std::string_view> cmd, callback, error, payload, options, key;
  std::size_t end = 0;
  const Walk walk = walk_members(text, 0, end, [&](std::string_view name, std::string_view value) {
    if (name == "cmd")
      cmd = value;
    else if (name == "callback")
      callback = value;
    else if (name == "error")
      error = value;
    else if (name == "payload")
      payload = value;
    else if (name == "options")
      options = value;
    else if (name == key_field)
      key = value;
  });
  if (walk == Walk::TooDeep) return Error{"recursion limit exceeded"};
  // `end` is valid only after a complete walk, hence the order of the tests. Anything but
  // whitespace behind the object, as in {} x, makes the text unreadable.
  if (walk != Walk::Object || skip_space(text, end) != text.size()) return unreadable(text);

  json head = json::object();
  const struct {
    const std::string name;
    const std::optional<std::string_view>& value;
    std::string_view opening;
  } members[] = {{"cmd", cmd, TEXT_OPENING},
                 {"callback", callback, NUMBER_OPENING},
                 {"error", error, NUMBER_OPENING},
                 {key_field, key, TEXT_OPENING}};
  // All four are parsed before any type is checked, because the full reading also reports a syntax
  // fault ahead of a missing or mistyped member.
  for (const auto& member : members) {
    // An absent member stays out of `head`, so the checks below report it as missing.
    if (!member.value) continue;
    auto value = head_value(*member.value, member.opening, text);
    if (!value) return value.error();
    head[member.name] = std::move(*value);
  }
  PostedMessageHead out;
  auto command = string_member(head, "cmd");
  if (!command) return command.error();
  out.command = std::move(*command);
  auto callback_id = u32_member(head, "callback");
  if (!callback_id) return callback_id.error();
  out.callback = *callback_id;
  auto error_id = u32_member(head, "error");
  if (!error_id) return error_id.error();
  out.error = *error_id;
  // Only its presence is tested; a null payload counts as present, and its contents stay unparsed.
  if (!payload) return missing("payload");
  // The slice carries no surrounding whitespace, so a plain text comparison recognises null.
  if (options && *options != "null") {
    std::optional<std::string_view> document_id;
    std::size_t options_end = 0;
    // The options object lies inside the message, so its walk starts at depth 1 and the nesting
    // limit stays that of the whole text. Its headers and blocked flag are not checked here.
    const Walk inner =
        walk_members(*options, 1, options_end, [&](std::string_view name, std::string_view value) {
          if (name == DOCUMENT_ID_PROPERTY) document_id = value;
        });
    if (inner == Walk::TooDeep) return Error{"recursion limit exceeded"};
    if (inner != Walk::Object) {
      // Options that open with a brace but fail the walk are malformed JSON. Anything else is a
      // type error if it is valid, such as 7 or [], and a syntax fault if not.
      if (options->front() == '{' || page_json_fault(*options)) return unreadable(text);
      return wrong_type("options", "an object");
    }
    if (document_id) {
      auto value = head_value(*document_id, TEXT_OPENING, text);
      if (!value) return value.error();
      auto id = document_id_value(*value);
      if (!id) return id.error();
      out.document_id = std::move(*id);
    }
  }
  // The key comes last, after the options, so that a message with several faults reports the same
  // first one as the full reading.
  auto invoke_key = string_member(head, key_field);
  if (!invoke_key) return invoke_key.error();
  out.invoke_key = std::move(*invoke_key);
  return out;
}

Result<PostedMessage> read_posted_message(std::string_view text) {
  auto parsed = parse_page_json(text);
  if (!parsed) return parsed.error();
  json message = std::move(*parsed);
  if (!message.is_object()) return Error{"the posted message is not a JSON object"};

  PostedMessage out;
  auto command = string_member(message, "cmd");
  if (!command) return command.error();
  out.command = std::move(*command);
  auto callback = u32_member(message, "callback");
  if (!callback) return callback.error();
  out.callback = *callback;
  auto error = u32_member(message, "error");
  if (!error) return error.error();
  out.error = *error;
  const auto payload = message.find("payload");
  if (payload == message.end()) return missing("payload");
  // Moving avoids copying a tree that may be large. It empties just this member, so the options
  // and the key can still be read from `message`.
  out.payload = std::move(*payload);
  if (auto options = read_options(message, out); !options) return options.error();
  auto key = string_member(message, INVOKE_KEY_FIELD);
  if (!key) return key.error();
  out.invoke_key = std::move(*key);
  return out;
}

}  // namespace tarmel::bridge
