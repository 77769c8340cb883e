#include "support/url/url.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tarmel::url {
namespace {

struct HrefCase {
  std::string input;
  std::string href;
};

struct RelativeCase {
  std::string input;
  std::string base;
  std::string href;
};

struct ErrorCase {
  std::string input;
  std::string base;  // "" for none
  std::string error;
};

void expect_href(const std::vector<HrefCase>& cases) {
  for (const auto& c : cases) {
    const auto url = parse(c.input);
    ASSERT_TRUE(url.ok()) << c.input << ": " << url.error().message;
    EXPECT_EQ(url->href(), c.href) << c.input;
    // Parsing the serialisation gives the same URL.
    const auto again = parse(url->href());
    ASSERT_TRUE(again.ok()) << url->href();
    EXPECT_EQ(again->href(), url->href());
  }
}

TEST(UrlParse, SchemeAndWhitespace) {
  expect_href({
      {"  \t http://example.com/ \n ", "http://example.com/"},
      {"h\tt\nt\rp://h\to\ns\rt/p", "http://host/p"},
      {"HTTP://EXAMPLE.COM/", "http://example.com/"},
      {std::string("\x01 http://h/a\0b \x1F", 15), "http://h/a%00b"},
      {"http:example.com/", "http://example.com/"},
      {"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
      {"https:///////example.com", "https://example.com/"},
      {"a+b-c.d:x", "a+b-c.d:x"},
  });
}

TEST(UrlParse, Userinfo) {
  expect_href({
      {"http://user:pass@host/", "http://user:pass@host/"},
      {"http://a@b@host/", "http://a%40b@host/"},
      {"http://:pass@host/", "http://:pass@host/"},
      {"http://user:@host/", "http://user@host/"},
      {"http://@host/", "http://host/"},
      {"http://:@host/", "http://host/"},
      {"http://us er:p:w@host/", "http://us%20er:p%3Aw@host/"},
      {"http://user@host/a@b", "http://user@host/a@b"},
      {"foo://u:p@h/", "foo://u:p@h/"},
  });
}

TEST(UrlParse, DomainHosts) {
  expect_href({
      {"http://EXAMPLE.com./", "http://example.com./"},
      {"http://ex%61mple.com/", "http://example.com/"},
      {"http://B\xC3\xBC\x63her.de/", "http://xn--bcher-kva.de/"},
      {"http://fa\xC3\x9F.de/", "http://xn--fa-hia.de/"},
      {"http://\xEF\xBC\xA5\xEF\xBC\xB8.com/", "http://ex.com/"},  // fullwidth letters
      {"http://a\xE3\x80\x82\x62/", "http://a.b/"},                // ideographic full stop
      {"http://%C3%BC.com/", "http://xn--tda.com/"},
      {"http://xn--bcher-kva.de/", "http://xn--bcher-kva.de/"},
      {"http://a..b/", "http://a..b/"},
      {"http://foo.1x/", "http://foo.1x/"},
      {"http://a_b$c/", "http://a_b$c/"},
  });
}

TEST(UrlParse, Ipv4Hosts) {
  expect_href({
      {"http://192.168.0.1/", "http://192.168.0.1/"},
      {"http://0x7F.1/", "http://127.0.0.1/"},
      {"http://0300.0250.0.1/", "http://192.168.0.1/"},
      {"http://3232235521/", "http://192.168.0.1/"},
      {"http://192.168.1/", "http://192.168.0.1/"},
      {"http://192.0x00A80001/", "http://192.168.0.1/"},
      {"http://4294967295/", "http://255.255.255.255/"},
      {"http://1.2.3.4./", "http://1.2.3.4/"},
      {"http://0x/", "http://0.0.0.0/"},
      {"http://%30%78%37%66.1/", "http://127.0.0.1/"},
      {"http://\xEF\xBC\x90\xEF\xBC\xB8\xEF\xBD\x83\xEF\xBC\x90.1/", "http://192.0.0.1/"},
      {"foo://1.2.3/", "foo://1.2.3/"},  // opaque hosts are not addresses
  });
}

TEST(UrlParse, Ipv6Hosts) {
  expect_href({
      {"http://[::1]/", "http://[::1]/"},
      {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
      {"http://[1:2:3:4:5:6:7:8]/", "http://[1:2:3:4:5:6:7:8]/"},
      {"http://[1:0:0:0:0:0:0:0]/", "http://[1::]/"},
      {"http://[::]/", "http://[::]/"},
      {"http://[2001:DB8::1]:8080/", "http://[2001:db8::1]:8080/"},
      {"http://[2001:db8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
      {"http://[1:0:1:0:1:0:1:0]/", "http://[1:0:1:0:1:0:1:0]/"},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      {"http://[0::1.2.3.4]/", "http://[::102:304]/"},
      {"foo://[::1]/", "foo://[::1]/"},
      {"file://[::1]/x", "file://[::1]/x"},
  });
}

TEST(UrlParse, OpaqueHostsOfOtherSchemes) {
  expect_href({
      {"foo://EXAMPLE.com/", "foo://EXAMPLE.com/"},
      {"foo://\xC3\xBC/", "foo://%C3%BC/"},
      {"foo://a%zz/", "foo://a%zz/"},
      {"foo://", "foo://"},
      {"foo://h:8080/", "foo://h:8080/"},
      {"ipc://localhost/plugin%3Aopener%7Copen_url", "ipc://localhost/plugin%3Aopener%7Copen_url"},
      {"tarmel://localhost/index.html", "tarmel://localhost/index.html"},
  });
}

TEST(UrlParse, Ports) {
  expect_href({
      {"http://h:80/", "http://h/"},
      {"http://h:0080/", "http://h/"},
      {"http://h:/", "http://h/"},
      {"https://h:80/", "https://h:80/"},
      {"https://h:443", "https://h/"},
      {"http://h:65535/", "http://h:65535/"},
      {"ws://h:80/", "ws://h/"},
      {"wss://h:443/", "wss://h/"},
      {"ftp://h:21/", "ftp://h/"},
      {"http://h:8080?q", "http://h:8080/?q"},
  });
}

TEST(UrlParse, PathsAndDotSegments) {
  expect_href({
      {"http://h", "http://h/"},
      {"http://h/a/./b/../c", "http://h/a/c"},
      {"http://h/a/%2e/b/%2E%2e/c", "http://h/a/c"},
      {"http://h/a/.%2E/b", "http://h/b"},
      {"http://h/..", "http://h/"},
      {"http://h/a/b/..", "http://h/a/"},
      {"http://h/a/b/.", "http://h/a/b/"},
      {"http://h/a/b/..?q", "http://h/a/?q"},
      {"http://h/...", "http://h/..."},
      {"http://h/a\\b", "http://h/a/b"},
      {"foo://h/a\\b", "foo://h/a\\b"},
      {"http://h/a b\"<>`{}|^", "http://h/a%20b%22%3C%3E%60%7B%7D|^"},
      {"http://h/\xC3\xBC/%zz", "http://h/%C3%BC/%zz"},
      {"foo:/a/../b", "foo:/b"},
      {"foo:/", "foo:/"},
      {"foo:///x", "foo:///x"},
      {"foo://h", "foo://h"},
      {"foo:/..//x", "foo:/.//x"},
      {"web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/"},
  });
}

TEST(UrlParse, QueryAndFragmentEncoding) {
  expect_href({
      {"http://h/?a b'\"<>`#f", "http://h/?a%20b%27%22%3C%3E`#f"},
      {"foo://h/?a b'", "foo://h/?a%20b'"},
      {"http://h/?\xC3\xBC", "http://h/?%C3%BC"},
      {"http://h/#a b\"<>`#", "http://h/#a%20b%22%3C%3E%60#"},
      {"http://h/?#", "http://h/?#"},
  });
}

TEST(UrlParse, OpaquePaths) {
  expect_href({
      {"data:text/html,<b>x</b>", "data:text/html,<b>x</b>"},
      {"data:,a b?c d#e f", "data:,a b?c%20d#e%20f"},
      {"mailto:User@Example.COM", "mailto:User@Example.COM"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"sc:\xC3\xBC\x01x", "sc:%C3%BC%01x"},
  });
}

TEST(UrlParse, FileUrls) {
  expect_href({
      {"file:///C:/a", "file:///C:/a"},
      {"file:///C|/a", "file:///C:/a"},
      {"file://C|/a", "file:///C:/a"},
      {"file:/C|/a", "file:///C:/a"},
      {"file:C|/a", "file:///C:/a"},
      {"file:c:\\foo\\bar", "file:///c:/foo/bar"},
      {"file://localhost/x", "file:///x"},
      {"file://LOCALHOST/x", "file:///x"},
      {"file://host/x", "file://host/x"},
      {"file:\\\\server\\share", "file://server/share"},
      {"file:///C:/..", "file:///C:/"},
      {"file:///C:/a/../../..", "file:///C:/"},
      {"file:///a/C:", "file:///a/C:"},
      {"file:", "file:///"},
      {"file://", "file:///"},
      {"file:?q#f", "file:///?q#f"},
  });
}

TEST(UrlParse, ResolvesRelativeReferencesAgainstABase) {
  const std::string rfc = "http://a/b/c/d;p?q";
  const std::string file_base = "file:///C:/a/b";
  const std::string other = "foo://h/a/b";
  const RelativeCase cases[] = {
      {"g:h", rfc, "g:h"},
      {"g", rfc, "http://a/b/c/g"},
      {"./g", rfc, "http://a/b/c/g"},
      {"g/", rfc, "http://a/b/c/g/"},
      {"/g", rfc, "http://a/g"},
      {"//g", rfc, "http://g/"},
      {"?y", rfc, "http://a/b/c/d;p?y"},
      {"g?y", rfc, "http://a/b/c/g?y"},
      {"#s", rfc, "http://a/b/c/d;p?q#s"},
      {"g#s", rfc, "http://a/b/c/g#s"},
      {";x", rfc, "http://a/b/c/;x"},
      {"", rfc, "http://a/b/c/d;p?q"},
      {".", rfc, "http://a/b/c/"},
      {"..", rfc, "http://a/b/"},
      {"../g", rfc, "http://a/b/g"},
      {"../..", rfc, "http://a/"},
      {"../../../g", rfc, "http://a/g"},
      {"/./g", rfc, "http://a/g"},
      {"/../g", rfc, "http://a/g"},
      {"g.", rfc, "http://a/b/c/g."},
      {"..g", rfc, "http://a/b/c/..g"},
      {"./g/.", rfc, "http://a/b/c/g/"},
      {"g;x=1/../y", rfc, "http://a/b/c/y"},
      {"g?y/./x", rfc, "http://a/b/c/g?y/./x"},
      {"g#s/../x", rfc, "http://a/b/c/g#s/../x"},
      {"http:g", rfc, "http://a/b/c/g"},
      {"http:/g", rfc, "http://a/g"},
      {"https:g", rfc, "https://g/"},
      {"\\\\server\\x", rfc, "http://server/x"},
      {"?", rfc, "http://a/b/c/d;p?"},
      {"#", rfc, "http://a/b/c/d;p?q#"},
      {"file:g", rfc, "file:///g"},
      {"/x", file_base, "file:///C:/x"},
      {"//x", file_base, "file://x/"},
      {"D|/y", file_base, "file:///D:/y"},
      {"x", file_base, "file:///C:/a/x"},
      {"../../..", file_base, "file:///C:/"},
      {"?q", file_base, "file:///C:/a/b?q"},
      {"file:x", file_base, "file:///C:/a/x"},
      {"c", other, "foo://h/a/c"},
      {"/c", other, "foo://h/c"},
      {"//o/c", other, "foo://o/c"},
      {"\\c", other, "foo://h/a/\\c"},
      {"x", "foo:/.//a/b", "foo:/.//a/x"},
      {"#f", "mailto:a@b?s", "mailto:a@b?s#f"},
      {"/erp/patienten?id=42", "https://erp.tarmel.de/erp/login",
       "https://erp.tarmel.de/erp/patienten?id=42"},
  };
  for (const auto& c : cases) {
    const auto base = parse(c.base);
    ASSERT_TRUE(base.ok()) << c.base;
    const auto url = parse(c.input, &*base);
    ASSERT_TRUE(url.ok()) << c.input << " against " << c.base << ": " << url.error().message;
    EXPECT_EQ(url->href(), c.href) << c.input << " against " << c.base;
    const auto again = parse(url->href());
    ASSERT_TRUE(again.ok()) << url->href();
    EXPECT_EQ(*again, *url);
  }
}

TEST(UrlParse, FailuresCarryTheirTexts) {
  const ErrorCase cases[] = {
      {"http://", "", "empty host"},
      {"http://@/", "", "empty host"},
      {"http://user:pass@/x", "", "empty host"},
      {"https://:443", "", "empty host"},
      {"foo://user@/", "", "empty host"},
      {"foo://:1/", "", "empty host"},
      {"http://xn--a.com/", "", "invalid international domain name"},
      {"http://xn--/", "", "invalid international domain name"},
      {"http://%C2%AD/", "", "invalid international domain name"},
      {"http://\xFF/", "", "invalid international domain name"},
      {"http://%ff.com/", "", "invalid international domain name"},
      {"http://h:65536/", "", "invalid port number"},
      {"http://h:8a/", "", "invalid port number"},
      {"http://h:-1/", "", "invalid port number"},
      {"foo://h:x/", "", "invalid port number"},
      {"http://1.2.3.4.5/", "", "invalid IPv4 address"},
      {"http://256.0.0.1/", "", "invalid IPv4 address"},
      {"http://1.2.3.256/", "", "invalid IPv4 address"},
      {"http://4294967296/", "", "invalid IPv4 address"},
      {"http://foo.09/", "", "invalid IPv4 address"},
      {"http://foo.0x/", "", "invalid IPv4 address"},
      {"http://[::1/", "", "invalid IPv6 address"},
      {"http://[::1]x/", "", "invalid IPv6 address"},
      {"http://[1::2::3]/", "", "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:8:9]/", "", "invalid IPv6 address"},
      {"http://[1:2:3]/", "", "invalid IPv6 address"},
      {"http://[::1.2.3]/", "", "invalid IPv6 address"},
      {"http://[::1.2.3.04]/", "", "invalid IPv6 address"},
      {"http://[g::]/", "", "invalid IPv6 address"},
      {"http://[:1]/", "", "invalid IPv6 address"},
      {"foo://[x]/", "", "invalid IPv6 address"},
      {"http://a b/", "", "invalid domain character"},
      {"http://a<b/", "", "invalid domain character"},
      {"http://a%25b/", "", "invalid domain character"},
      {"http://a%00b/", "", "invalid domain character"},
      {"http://\xC3\xBC<x/", "", "invalid domain character"},
      {"foo://a^b/", "", "invalid domain character"},
      {"file://host:1/", "", "invalid domain character"},
      {"file://user@host/", "", "invalid domain character"},
      {"/erp/login", "", "relative URL without a base"},
      {"", "", "relative URL without a base"},
      {"//h/x", "", "relative URL without a base"},
      {"x", "data:text/plain,x", "relative URL with a cannot-be-a-base base"},
      {"", "mailto:a@b", "relative URL with a cannot-be-a-base base"},
  };
  for (const auto& c : cases) {
    std::optional<Result<Url>> base;
    if (!c.base.empty()) {
      base.emplace(parse(c.base));
      ASSERT_TRUE(base->ok()) << c.base;
    }
    const auto url = parse(c.input, base ? &**base : nullptr);
    ASSERT_FALSE(url.ok()) << c.input << " gave " << url->href();
    EXPECT_EQ(url.error().message, c.error) << c.input;
  }
}

struct Components {
  std::string input;
  std::string origin, protocol, username, password, host, hostname, port, pathname, search, hash;
};

TEST(UrlAccessors, ReturnTheValuesOfTheUrlApi) {
  const Components cases[] = {
      {"https://user:pw@erp.tarmel.de:8443/erp/patienten?id=42#top", "https://erp.tarmel.de:8443",
       "https:", "user", "pw", "erp.tarmel.de:8443", "erp.tarmel.de", "8443", "/erp/patienten",
       "?id=42", "#top"},
      {"http://h/?#", "http://h", "http:", "", "", "h", "h", "", "/", "", ""},
      {"http://:pw@[::1]:81", "http://[::1]:81", "http:", "", "pw", "[::1]:81", "[::1]", "81", "/",
       "", ""},
      {"ws://h:81/x", "ws://h:81", "ws:", "", "", "h:81", "h", "81", "/x", "", ""},
      {"ftp://h/x", "ftp://h", "ftp:", "", "", "h", "h", "", "/x", "", ""},
      {"file:///C:/x", "null", "file:", "", "", "", "", "", "/C:/x", "", ""},
      {"file://srv/x", "null", "file:", "", "", "srv", "srv", "", "/x", "", ""},
      {"ipc://localhost/cmd", "null", "ipc:", "", "", "localhost", "localhost", "", "/cmd", "", ""},
      {"data:text/html,x?y#z", "null", "data:", "", "", "", "", "", "text/html,x", "?y", "#z"},
      {"web+demo:/.//x", "null", "web+demo:", "", "", "", "", "", "//x", "", ""},
      {"foo://u@h:9/p", "null", "foo:", "u", "", "h:9", "h", "9", "/p", "", ""},
      {"blob:https://erp.tarmel.de:444/uuid", "https://erp.tarmel.de:444", "blob:", "", "", "", "",
       "", "https://erp.tarmel.de:444/uuid", "", ""},
      {"blob:file:///x", "null", "blob:", "", "", "", "", "", "file:///x", "", ""},
      {"blob:ftp://h/x", "null", "blob:", "", "", "", "", "", "ftp://h/x", "", ""},
      {"blob:not a url", "null", "blob:", "", "", "", "", "", "not a url", "", ""},
  };
  for (const auto& c : cases) {
    const auto url = parse(c.input);
    ASSERT_TRUE(url.ok()) << c.input;
    EXPECT_EQ(url->origin(), c.origin) << c.input;
    EXPECT_EQ(url->protocol(), c.protocol) << c.input;
    EXPECT_EQ(url->username(), c.username) << c.input;
    EXPECT_EQ(url->password(), c.password) << c.input;
    EXPECT_EQ(url->host(), c.host) << c.input;
    EXPECT_EQ(url->hostname(), c.hostname) << c.input;
    EXPECT_EQ(url->port(), c.port) << c.input;
    EXPECT_EQ(url->pathname(), c.pathname) << c.input;
    EXPECT_EQ(url->search(), c.search) << c.input;
    EXPECT_EQ(url->hash(), c.hash) << c.input;
  }
}

TEST(UrlAccessors, SchemeKindAndOpaquePath) {
  EXPECT_TRUE(parse("HTTPS://h/")->is_special());
  EXPECT_FALSE(parse("ipc://localhost/")->is_special());
  EXPECT_EQ(parse("HTTPS://h/")->scheme(), "https");
  EXPECT_TRUE(parse("data:,x")->has_opaque_path());
  EXPECT_FALSE(parse("foo:/x")->has_opaque_path());
}

// Inputs built to make a careless parser quadratic or make it fall over; each must finish
// with the result its pattern dictates.
TEST(UrlParse, LongAndHostileInputs) {
  const std::size_t n = 1 << 20;
  const auto repeat = [](std::string_view part, std::size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) out.append(part);
    return out;
  };
  const auto base = parse("http://h/" + repeat("a/", n / 2));
  ASSERT_TRUE(base.ok());
  EXPECT_EQ(parse(repeat("../", n / 2), &*base)->href(), "http://h/");
  EXPECT_EQ(parse("http://h/" + repeat("a/../", n / 5))->href(), "http://h/");
  EXPECT_EQ(parse("http://h/" + repeat("%2e%2E/", n / 6))->href(), "http://h/");
  EXPECT_EQ(parse("http://h/" + repeat("./", n / 2) + "x")->href(), "http://h/x");
  // Long expected values are compared with EXPECT_TRUE so that a failure prints no megabytes.
  EXPECT_TRUE(parse("http://" + repeat("u@", n / 2) + "h/")->username() ==
              repeat("u%40", n / 2 - 1) + "u");
  EXPECT_EQ(parse("http://[" + repeat("1:", n / 2) + "]/").error().message, "invalid IPv6 address");
  EXPECT_EQ(parse("http://" + repeat("0", n) + "/")->host(), "0.0.0.0");
  EXPECT_EQ(parse("http://h:" + repeat("0", n) + "8/")->port(), "8");
  EXPECT_EQ(parse("http://" + repeat("a.", n / 2) + "1/").error().message, "invalid IPv4 address");
  EXPECT_EQ(parse(repeat("\t", n) + "http://h/" + repeat(" ", n))->href(), "http://h/");
  EXPECT_TRUE(parse("sc:" + repeat("\xFF", n))->pathname() == repeat("%EF%BF%BD", n));
  EXPECT_TRUE(parse("foo:" + repeat("/", n))->pathname() == repeat("/", n - 2));
  EXPECT_TRUE(parse("foo:/" + repeat("./", n / 2))->href() == "foo:/");
}

// Random byte strings drawn from the characters the parser treats specially: every one gives
// a URL or an error, and every URL reads back as itself.
TEST(UrlParse, ArbitraryBytesGiveAUrlOrAnErrorAndRoundTrip) {
  static constexpr std::string_view ALPHABET[] = {
      "/",     "\\",       ".",    "..",       "%2e",  "?",
      "#",     "@",        ":",    "[",        "]",    "::",
      "0x",    "1",        "09",   "a",        "C|",   "C:",
      "%",     "%41",      "%ff",  " ",        "\t",   std::string_view("\0", 1),
      "\x7F",  "\xC3\xBC", "\xFF", "\xE2\x82", "xn--", "localhost",
      "http:", "file:",    "foo:", "data:",    "//",   "^"};
  std::mt19937 random(20240611);
  const auto base = parse("http://user:pw@h:8/a/b?q#f");
  const auto file_base = parse("file:///C:/a/b");
  for (int i = 0; i < 20000; ++i) {
    std::string input;
    const int parts = 1 + int(random() % 12);
    for (int p = 0; p < parts; ++p) input.append(ALPHABET[random() % std::size(ALPHABET)]);
    const Url* bases[] = {nullptr, &*base, &*file_base};
    const auto url = parse(input, bases[random() % 3]);
    if (!url.ok()) continue;
    const auto again = parse(url->href());
    ASSERT_TRUE(again.ok()) << url->href() << " from " << input;
    EXPECT_EQ(again->href(), url->href()) << "from " << input;
    EXPECT_EQ(again->pathname(), url->pathname()) << "from " << input;
    EXPECT_EQ(again->host(), url->host()) << "from " << input;
  }
}

struct SetHostCase {
  std::string url;
  std::string value;
  std::string href;   // the URL afterwards
  std::string error;  // "" when the setter succeeds
};

TEST(UrlSetHost, ParsesTheHostLikeTheParserAndKeepsTheRest) {
  const SetHostCase cases[] = {
      {"https://u:p@a.de:8443/x?q#f", "B\xC3\xBC\x63her.de",
       "https://u:p@xn--bcher-kva.de:8443/x?q#f", ""},
      {"http://a/x", "b:81", "http://b:81/x", ""},
      {"http://a:81/x", "b:80", "http://b/x", ""},
      {"http://a:81/x", "b:", "http://b:81/x", ""},
      {"http://a/x", "b:8x", "http://b:8/x", ""},
      {"http://a/x", "[::1]:9/ignored", "http://[::1]:9/x", ""},
      {"http://a/x", "0x7f.1", "http://127.0.0.1/x", ""},
      {"foo:/.//x", "h", "foo://h//x", ""},
      {"foo://a/x", "", "foo:///x", ""},
      {"foo://u@a/x", "", "foo://u@a/x", ""},
      {"file://a/x", "localhost", "file:///x", ""},
      {"file://a/x", "", "file:///x", ""},
      {"http://a/x", "b:65536", "http://b/x", "invalid port number"},
      {"http://a/x", "", "http://a/x", "empty host"},
      {"http://a/x", ":80", "http://a/x", "empty host"},
      {"http://a/x", "b c", "http://a/x", "invalid domain character"},
      {"http://a/x", "1.2.3.4.5", "http://a/x", "invalid IPv4 address"},
      {"http://a/x", "[::1", "http://a/x", "invalid IPv6 address"},
      {"http://a/x", "xn--a", "http://a/x", "invalid international domain name"},
      {"file://a/x", "b:1", "file://a/x", "invalid domain character"},
      {"data:text/plain,x", "h", "data:text/plain,x",
       "a cannot-be-a-base URL doesn\u2019t have a host to set"},
      {"mailto:a@b", "h", "mailto:a@b", "a cannot-be-a-base URL doesn\u2019t have a host to set"},
  };
  for (const auto& c : cases) {
    auto url = parse(c.url);
    ASSERT_TRUE(url.ok()) << c.url;
    const auto status = url->set_host(c.value);
    EXPECT_EQ(status.ok() ? "" : status.error().message, c.error) << c.url << " <- " << c.value;
    EXPECT_EQ(url->href(), c.href) << c.url << " <- " << c.value;
    EXPECT_EQ(parse(url->href())->href(), url->href());
  }
}

}  // namespace
}  // namespace tarmel::url
