// Invoke key, command names and the argument reader.
#include <gtest/gtest.h>

#include "bridge/arguments.h"
#include "bridge/command_name.h"
#include "bridge/invoke_key.h"

namespace tarmel::bridge {
namespace {

using nlohmann::json;

TEST(InvokeKey, TwentyZ85CharactersAndExactComparison) {
  // Generating a key can fail, so both results are checked before they are read.
  auto a = InvokeKey::generate();
  auto b = InvokeKey::generate();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->text().size(), 20u);
  EXPECT_NE(a->text(), b->text());
  const std::string alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  for (char c : a->text()) EXPECT_NE(alphabet.find(c), std::string::npos);
  EXPECT_TRUE(a->matches(a->text()));
  std::string off = a->text();
  // Changes the last character to a different one, whatever it was, so a comparison that stops
  // early would wrongly accept the key. The 19-character prefix below checks that the length
  // counts too.
  off[19] = off[19] == '0' ? '1' : '0';
  EXPECT_FALSE(a->matches(off));
  EXPECT_FALSE(a->matches(a->text().substr(0, 19)));
  EXPECT_FALSE(a->matches(""));
}

TEST(CommandName, SplitsPluginNames) {
  struct Case {
    const char* name;
    bool plugin;
    const char* group;
    const char* command;
  };
  // The name is split at the first "|", and what follows a second one is dropped: "event|listen|x"
  // gives the command "listen". Without a "|" the command is empty. An empty group still counts as
  // a plugin name, but the prefix is case-sensitive.
  const Case cases[] = {
      {"plugin:opener|open_url", true, "opener", "open_url"},
      {"plugin:event|listen|x", true, "event", "listen"},
      {"plugin:opener", true, "opener", ""},
      {"plugin:|x", true, "", "x"},
      {"open_impersonation_window", false, "", ""},
      {"Plugin:window|title", false, "", ""},
  };
  for (const auto& c : cases) {
    const auto split = split_plugin_command(c.name);
    ASSERT_EQ(split.has_value(), c.plugin) << c.name;
    if (!split) continue;
    EXPECT_EQ(split->group, c.group) << c.name;
    EXPECT_EQ(split->command, c.command) << c.name;
  }
}

TEST(Arguments, FailureTexts) {
  // 4294967296 is 2^32, one more than a u32 can hold. The key "n" is present but null, which is
  // not the same as a missing key.
  const InvokeBody object = json{{"url", 5}, {"label", "x"}, {"n", nullptr}, {"big", 4294967296}};
  const InvokeBody bytes = std::vector<std::uint8_t>{1, 2};
  const Arguments args("open_url", object);
  const Arguments raw("open_url", bytes);
  const std::string prefix = "invalid args `";
  struct Case {
    Result<std::string> got;
    std::string expected;
  };
  // Turns a number into text and passes an error on unchanged, so that one table can hold both
  // result types.
  auto u32_text = [](Result<std::uint32_t> r) -> Result<std::string> {
    if (!r) return r.error();
    return std::to_string(*r);
  };
  // A missing key and a null value fail with different texts, and a bytes payload has a text of
  // its own because it has no keys to look up. The number above the u32 range is reported as a
  // wrong type.
  const Case cases[] = {
      {args.string("label"), "x"},
      {args.string("missing"),
       "invalid args `missing` for command `open_url`: command open_url missing required key "
       "missing"},
      {args.string("url"),
       "invalid args `url` for command `open_url`: invalid type: number, expected a string"},
      {args.string("n"),
       "invalid args `n` for command `open_url`: invalid type: null, expected a string"},
      {raw.string("url"),
       "invalid args `url` for command `open_url`: command open_url expected a value for key url "
       "but the IPC call used a bytes payload"},
      {args.string(""),
       "invalid args `` for command `open_url`: command open_url has an argument with no name "
       "with a non-optional value"},
      {u32_text(args.u32("big")),
       "invalid args `big` for command `open_url`: invalid type: number, expected a u32"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got ? *c.got : c.got.error().message, c.expected);
  // The same null that fails as a required string is a success without a value when the argument
  // is optional.
  auto optional = args.optional_string("n");
  ASSERT_TRUE(optional.ok());
  EXPECT_FALSE(optional->has_value());
}

}  // namespace
}  // namespace tarmel::bridge
