// Runs the url-parse program on a few JSON lines and reads its answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

std::vector<json> run_url_parse(const std::string& input) {
  char path[] = "/tmp/url-parse-input-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  close(fd);
  std::ofstream(path) << input;
  const std::string command = std::string(URL_PARSE_PROGRAM) + " < " + path;
  FILE* pipe = popen(command.c_str(), "r");
  std::vector<json> answers;
  std::string line;
  for (int c = 0; pipe != nullptr && (c = std::fgetc(pipe)) != EOF;) {
    if (c != '\n') {
      line.push_back(char(c));
      continue;
    }
    answers.push_back(json::parse(line));
    line.clear();
  }
  EXPECT_EQ(pipe != nullptr ? pclose(pipe) : -1, 0);
  std::remove(path);
  return answers;
}

TEST(UrlParseProgram, AnswersEachLineWithTheComponentsOrTheError) {
  const auto answers = run_url_parse(
      R"({"input": "https://user:pw@ERP.tarmel.de:8443/erp/patienten?id=42#top", "base": null})"
      "\n"
      R"({"input": "../lieferanten", "base": "https://erp.tarmel.de/erp/patienten/"})"
      "\n"
      R"({"input": "/erp/login", "base": null})"
      "\n"
      R"({"input": "x", "base": "http://[::1"})"
      "\n"
      R"({"input": "http://a\u0000b/"})"
      "\n");
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[0],
            (json{{"href", "https://user:pw@erp.tarmel.de:8443/erp/patienten?id=42#top"},
                  {"origin", "https://erp.tarmel.de:8443"},
                  {"protocol", "https:"},
                  {"username", "user"},
                  {"password", "pw"},
                  {"host", "erp.tarmel.de:8443"},
                  {"hostname", "erp.tarmel.de"},
                  {"port", "8443"},
                  {"pathname", "/erp/patienten"},
                  {"search", "?id=42"},
                  {"hash", "#top"}}));
  EXPECT_EQ(answers[1]["href"], "https://erp.tarmel.de/erp/lieferanten");
  EXPECT_EQ(answers[2], (json{{"error", "relative URL without a base"}}));
  EXPECT_EQ(answers[3], (json{{"error", "invalid IPv6 address"}}));
  EXPECT_EQ(answers[4], (json{{"error", "invalid domain character"}}));
}

}  // namespace
