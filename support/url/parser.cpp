// The basic URL parser. It writes the serialised URL straight into the result's one buffer,
// component after component, in the order in which the serialiser would write them; the
// parser's states become the functions below, each taking the input that remains.
#include <cstdint>
#include <limits>

#include "support/percent_encoding.h"
#include "support/url/host.h"
#include "support/url/parse_error.h"
#include "support/url/scheme.h"
#include "support/url/url.h"

namespace tarmel::url {
namespace {

// Offsets are 32-bit; a longer URL cannot be represented.
constexpr std::size_t MAX_URL_LENGTH = std::numeric_limits<std::uint32_t>::max() - 1;

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_scheme_char(char c) {
  return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
}
// A backslash counts as a slash in special URLs only; elsewhere it is ordinary data.
bool is_slash(char c, bool special) { return c == '/' || (special && c == '\\'); }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }
bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

char to_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// Only `text` is folded, so `lower` must already be in lower case.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (to_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_case(s, "%2e");
}

// Escaped dots count as dots, so "%2E%2e" climbs one level just as ".." does.
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// Input may write the drive as "C|"; path() turns that into "C:", which is the form the normalized
// check below expects.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

// "C:" and "C:/x" match, "C:x" does not, because the drive must be a whole segment.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

std::string_view skip_slashes(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size() && (rest[i] == '/' || rest[i] == '\\')) ++i;
  return rest.substr(i);
}

void append_decimal(std::string& out, unsigned value) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) out.push_back(digits[--count]);
}

}  // namespace

// Builds one Url by appending to its href_. Each state function handles the front of its text and
// returns the result of the next state, so control runs from start through scheme, authority,
// host, port and path to query and fragment, with short cuts that copy parts of the base. Offsets
// are taken from size() at the moment a component begins or ends, so text must be appended in
// serialised order. The only later insertion is in finish, which corrects the offsets itself.
class UrlBuilder {
 public:
  // Reserves room for the serialised URL, which is seldom much longer than the input (and the
  // base it is resolved against).
  UrlBuilder(const Url* base, std::size_t input_size) : base_(base) {
    href().reserve(input_size + (base != nullptr ? base->href_.size() : 0) + 1);
  }

  Result<Url> run(std::string_view input) {
    if (auto status = start(input); !status) return status.error();
    return finish();
  }

 private:
  using Status = Result<void>;

  std::string& href() { return url_.href_; }
  std::uint32_t size() const { return static_cast<std::uint32_t>(url_.href_.size()); }
  bool special() const { return url_.scheme_kind_ != std::uint8_t(SchemeKind::NotSpecial); }
  bool file() const { return url_.scheme_kind_ == std::uint8_t(SchemeKind::File); }
  bool base_is_file() const {
    return base_ != nullptr && base_->scheme_kind_ == std::uint8_t(SchemeKind::File);
  }

  // Scheme start and scheme states; without a scheme the input is relative.
  Status start(std::string_view input) {
    if (!input.empty() && is_alpha(input[0])) {
      std::size_t end = 1;
      while (end < input.size() && is_scheme_char(input[end])) ++end;
      // Without the ":" nothing has been written yet, and the whole input is treated as relative.
      if (end < input.size() && input[end] == ':') {
        for (std::size_t i = 0; i < end; ++i) href().push_back(to_lower(input[i]));
        href().push_back(':');
        // The offset of the ":", so 5 for "https:".
        url_.scheme_end_ = std::uint32_t(end);
        // The kind is looked up from the lowered scheme in the buffer, so the writes above must
        // come first.
        url_.scheme_kind_ = std::uint8_t(scheme_kind(url_.scheme()));
        return after_scheme(input.substr(end + 1));
      }
    }
    return no_scheme(input);
  }

  Status after_scheme(std::string_view rest) {
    // A file URL is special as well, so this test has to precede the general one.
    if (file()) return file_state(rest);
    if (special()) {
      if (base_ != nullptr && base_->scheme() == url_.scheme() && rest.substr(0, 2) != "//") {
        return relative(rest);
      }
      return authority(skip_slashes(rest));
    }
    if (rest.substr(0, 2) == "//") return authority(rest.substr(2));
    if (!rest.empty() && rest[0] == '/') {
      no_host();
      // The slash is dropped because path() writes one before each segment.
      return path(rest.substr(1));
    }
    return opaque_path(rest);
  }

  Status no_scheme(std::string_view input) {
    if (base_ == nullptr) return make_error(ParseError::RelativeUrlWithoutBase);
    if (base_->opaque_path_) {
      if (input.empty() || input[0] != '#') {
        return make_error(ParseError::RelativeUrlWithCannotBeABaseBase);
      }
      // Only a fragment may be resolved against a URL with an opaque path.
      const std::size_t end = base_->hash_start_.value_or(base_->href_.size());
      href().append(base_->href_, 0, end);
      url_.scheme_end_ = base_->scheme_end_;
      url_.scheme_kind_ = base_->scheme_kind_;
      url_.username_end_ = base_->username_end_;
      url_.host_start_ = base_->host_start_;
      url_.host_end_ = base_->host_end_;
      url_.pathname_start_ = base_->pathname_start_;
      url_.search_start_ = base_->search_start_;
      url_.opaque_path_ = true;
      return fragment(input.substr(1));
    }
    // The + 1 takes the ":" along, so the buffer looks as it does after start() has read a scheme.
    href().append(base_->href_, 0, base_->scheme_end_ + 1);
    url_.scheme_end_ = base_->scheme_end_;
    url_.scheme_kind_ = base_->scheme_kind_;
    if (file()) return file_state(input);
    return relative(input);
  }

  // A reference that is empty or starts with its query or fragment keeps the base's path,
  // and its query too unless it brings its own.
  Status inherit_base_path(std::string_view rest) {
    copy_base_path();
    if (!rest.empty() && rest[0] == '?') return query(rest.substr(1));
    copy_base_query();
    // The base's own fragment is not inherited.
    if (rest.empty()) return success();
    // Callers pass only an empty text or one starting with "?" or "#", so a "#" is what remains
    // here.
    return fragment(rest.substr(1));
  }

  // Needs a base; after_scheme and no_scheme both make sure of one before calling.
  Status relative(std::string_view rest) {
    if (!rest.empty() && is_slash(rest[0], special())) return relative_slash(rest.substr(1));
    copy_base_authority();
    if (rest.empty() || rest[0] == '?' || rest[0] == '#') return inherit_base_path(rest);
    copy_base_path();
    // The reference replaces the base's last segment: "c" against the path "/a/b" gives "/a/c".
    shorten_path();
    return path(rest);
  }

  Status relative_slash(std::string_view rest) {
    if (!rest.empty() && is_slash(rest[0], special())) {
      // A second slash starts a new authority, so nothing but the scheme comes from the base.
      return authority(special() ? skip_slashes(rest) : rest.substr(1));
    }
    copy_base_authority();
    return path(rest);
  }

  // Authority state: userinfo up to the last "@", then the host.
  Status authority(std::string_view rest) {
    href().append("//");
    url_.has_authority_ = true;
    std::size_t end = 0;
    while (end < rest.size() && !ends_authority(rest[end])) ++end;
    // Searches only up to the end of the authority, so an "@" in the path is left alone. The last
    // one counts: in "a@b@h" the host is "h" and the userinfo "a@b".
    const std::size_t at = rest.substr(0, end).rfind('@');
    if (at == std::string_view::npos) {
      url_.username_end_ = url_.host_start_ = size();
      return host(rest);
    }
    const std::string_view userinfo = rest.substr(0, at);
    const std::size_t colon = userinfo.find(':');
    const std::size_t credentials_start = size();
    // Without a colon the count is npos, which takes the whole userinfo as the username.
    append_percent_encoded(href(), userinfo.substr(0, colon), EncodeSet::Userinfo);
    url_.username_end_ = size();
    // An empty password loses its colon: "u:@h" is written as "u@h".
    if (colon != std::string_view::npos && colon + 1 < userinfo.size()) {
      href().push_back(':');
      append_percent_encoded(href(), userinfo.substr(colon + 1), EncodeSet::Userinfo);
    }
    // With username and password both empty no "@" is written either.
    if (size() != credentials_start) href().push_back('@');
    url_.host_start_ = size();
    // Userinfo with nothing after it fails for non-special schemes too, although host() lets those
    // have an empty host.
    if (at + 1 == end) return make_error(ParseError::EmptyHost);
    return host(rest.substr(at + 1));
  }

  bool ends_authority(char c) const { return c == '?' || c == '#' || is_slash(c, special()); }

  Status host(std::string_view rest) {
    bool inside_brackets = false;
    std::size_t end = 0;
    for (; end < rest.size(); ++end) {
      const char c = rest[end];
      // Colons inside brackets belong to an IPv6 address; the first one outside starts the port.
      if (ends_authority(c) || (c == ':' && !inside_brackets)) break;
      if (c == '[') inside_brackets = true;
      if (c == ']') inside_brackets = false;
    }
    const std::string_view input = rest.substr(0, end);
    const bool port_follows = end < rest.size() && rest[end] == ':';
    if (input.empty() && (port_follows || special())) return make_error(ParseError::EmptyHost);
    if (auto parsed = append_host(href(), input, special()); !parsed) return parsed.error();
    url_.host_end_ = size();
    if (port_follows) return port(rest.substr(end + 1));
    return path_start(rest.substr(end));
  }

  Status port(std::string_view rest) {
    std::size_t end = 0;
    unsigned value = 0;
    for (; end < rest.size() && is_digit(rest[end]); ++end) {
      value = value * 10 + unsigned(rest[end] - '0');
      // Checked at each digit, so `value` cannot overflow however many digits follow.
      if (value > 65535) return make_error(ParseError::InvalidPort);
    }
    if (end < rest.size() && !ends_authority(rest[end])) {
      return make_error(ParseError::InvalidPort);
    }
    if (end > 0 && int(value) != default_port(SchemeKind(url_.scheme_kind_))) {
      url_.port_ = std::uint16_t(value);
      href().push_back(':');
      append_decimal(href(), value);
    }
    return path_start(rest.substr(end));
  }

  Status file_state(std::string_view rest) {
    if (!rest.empty() && is_slash(rest[0], true)) return file_slash(rest.substr(1));
    if (!base_is_file()) {
      empty_host();
      return path(rest);
    }
    copy_base_authority();
    if (rest.empty() || rest[0] == '?' || rest[0] == '#') return inherit_base_path(rest);
    // A reference with its own drive letter discards the base's path entirely; any other replaces
    // its last segment.
    if (!starts_with_windows_drive_letter(rest)) {
      copy_base_path();
      shorten_path();
    }
    return path(rest);
  }

  Status file_slash(std::string_view rest) {
    if (!rest.empty() && is_slash(rest[0], true)) return file_host(rest.substr(1));
    if (!base_is_file()) {
      empty_host();
      return path(rest);
    }
    copy_base_authority();
    // A path without a drive letter stays on the base's drive.
    const std::string_view base_path = base_->path_view();
    // With the base path "/C:/x", the reference "/y" gives "/C:/y". The drive must be the whole
    // first segment, hence the test for the end or a slash after it.
    if (!starts_with_windows_drive_letter(rest) && base_path.size() >= 3 &&
        is_normalized_windows_drive_letter(base_path.substr(1, 2)) &&
        (base_path.size() == 3 || base_path[3] == '/')) {
      href().append(base_path.substr(0, 3));
    }
    return path(rest);
  }

  Status file_host(std::string_view rest) {
    std::size_t end = 0;
    while (end < rest.size() && !ends_authority(rest[end])) ++end;
    const std::string_view input = rest.substr(0, end);
    // Tested before the host is parsed, since append_host would refuse the ":" or "|".
    if (is_windows_drive_letter(input)) {
      // "file://C:/" names a drive, not a host.
      empty_host();
      return path(rest);
    }
    href().append("//");
    url_.has_authority_ = true;
    url_.username_end_ = url_.host_start_ = size();
    if (!input.empty()) {
      // No port is split off here, so a ":" outside brackets reaches append_host and is refused.
      if (auto parsed = append_host(href(), input, true); !parsed) return parsed.error();
      if (std::string_view(href()).substr(url_.host_start_) == "localhost") {
        href().resize(url_.host_start_);
      }
    }
    url_.host_end_ = size();
    return path_start(rest.substr(end));
  }

  Status path_start(std::string_view rest) {
    // Taken after the port, so the path offset may lie beyond host_end_.
    url_.pathname_start_ = size();
    if (special()) {
      if (!rest.empty() && is_slash(rest[0], true)) rest.remove_prefix(1);
      return path(rest);
    }
    if (rest.empty()) return success();
    if (rest[0] == '?') return query(rest.substr(1));
    if (rest[0] == '#') return fragment(rest.substr(1));
    if (rest[0] == '/') rest.remove_prefix(1);
    return path(rest);
  }

  // Path state: `rest` starts at the first segment; each segment is appended with its "/".
  Status path(std::string_view rest) {
    const bool is_special = special();
    std::size_t i = 0;
    while (true) {
      std::size_t end = i;
      while (end < rest.size() && rest[end] != '?' && rest[end] != '#' &&
             !is_slash(rest[end], is_special)) {
        ++end;
      }
      const std::string_view segment = rest.substr(i, end - i);
      const bool slash_follows = end < rest.size() && is_slash(rest[end], is_special);
      if (is_double_dot_segment(segment)) {
        shorten_path();
        // A following segment would bring its own slash, so one is added only at the end of the
        // path: "/a/b/.." gives "/a/", while "/a/../b" gives "/b".
        if (!slash_follows) href().push_back('/');
      } else if (is_single_dot_segment(segment)) {
        if (!slash_follows) href().push_back('/');
      } else {
        const std::uint32_t segment_start = size();
        href().push_back('/');
        append_percent_encoded(href(), segment, EncodeSet::Path);
        // Only the first segment of a file path can be a drive. The equality holds while the path
        // is still empty, which also excludes a path that began with the base's drive.
        if (file() && segment_start == url_.pathname_start_ &&
            is_windows_drive_letter(std::string_view(href()).substr(segment_start + 1))) {
          // Skips the slash and the letter, so "/C|" becomes "/C:".
          href()[segment_start + 2] = ':';
        }
      }
      i = end;
      // Leaves `i` on the "?" or "#", or at the end, for the tests after the loop.
      if (!slash_follows) break;
      ++i;
    }
    if (i < rest.size() && rest[i] == '?') return query(rest.substr(i + 1));
    if (i < rest.size() && rest[i] == '#') return fragment(rest.substr(i + 1));
    return success();
  }

  Status opaque_path(std::string_view rest) {
    no_host();
    // Dot segments are not resolved in such a path, and the flag makes no_scheme refuse all
    // references to it but fragments.
    url_.opaque_path_ = true;
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != '?' && rest[end] != '#') ++end;
    append_percent_encoded(href(), rest.substr(0, end), EncodeSet::C0Control);
    if (end == rest.size()) return success();
    if (rest[end] == '?') return query(rest.substr(end + 1));
    return fragment(rest.substr(end + 1));
  }

  Status query(std::string_view rest) {
    // The offset is that of the "?" itself, which copy_base_query relies on to copy the mark
    // along.
    url_.search_start_ = size();
    href().push_back('?');
    // Only "#" ends a query; further question marks are part of it.
    const std::size_t hash = rest.find('#');
    append_percent_encoded(href(), rest.substr(0, hash),
                           special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
    if (hash == std::string_view::npos) return success();
    return fragment(rest.substr(hash + 1));
  }

  // Takes everything that is left, further "#" characters included.
  Status fragment(std::string_view rest) {
    url_.hash_start_ = size();
    href().push_back('#');
    append_percent_encoded(href(), rest, EncodeSet::Fragment);
    return success();
  }

  // Removes the last path segment, except the drive letter that is the whole path of a
  // file URL.
  void shorten_path() {
    const std::string_view path = std::string_view(href()).substr(url_.pathname_start_);
    // An empty path has no slash, so rfind below would return npos. ".." at the root therefore
    // changes nothing.
    if (path.empty()) return;
    if (file() && path.size() == 3 && is_normalized_windows_drive_letter(path.substr(1))) return;
    // Cuts at the last slash and removes it too: "/a/b" becomes "/a", ready for path() to add the
    // next "/".
    href().resize(url_.pathname_start_ + path.rfind('/'));
  }

  void no_host() {
    // All offsets meet just after the scheme's ":", which makes userinfo and host empty.
    url_.username_end_ = url_.host_start_ = url_.host_end_ = url_.pathname_start_ = size();
  }

  void empty_host() {
    href().append("//");
    // Unlike no_host, this writes the "//" and sets the flag, so finish adds no "/." to a path
    // that starts with two slashes.
    url_.has_authority_ = true;
    url_.username_end_ = url_.host_start_ = url_.host_end_ = url_.pathname_start_ = size();
  }

  // Copies the base's userinfo, host and port; the scheme before them is the base's too, so
  // the offsets carry over unchanged.
  void copy_base_authority() {
    const std::uint32_t end =
        base_->has_authority_ ? base_->pathname_start_ : base_->scheme_end_ + 1;
    // The buffer must hold exactly the scheme and its ":" here, since copying resumes in the base
    // at the same offset. Without an authority `end` equals size() and nothing is added.
    href().append(base_->href_, size(), end - size());
    url_.has_authority_ = base_->has_authority_;
    url_.username_end_ = base_->username_end_;
    url_.host_start_ = base_->host_start_;
    url_.host_end_ = base_->host_end_;
    url_.port_ = base_->port_;
    url_.pathname_start_ = size();
  }

  // The base's path is already escaped, so it is copied as it stands.
  void copy_base_path() { href().append(base_->path_view()); }

  void copy_base_query() {
    // Leaves search_start_ unset, which keeps "no query" distinct from an empty one.
    if (!base_->search_start_) return;
    url_.search_start_ = size();
    const std::size_t end = base_->hash_start_.value_or(base_->href_.size());
    href().append(base_->href_, *base_->search_start_, end - *base_->search_start_);
  }

  Result<Url> finish() {
    // A path that starts with an empty segment would read as an authority; "/." keeps it a
    // path.
    if (!url_.has_authority_ && !url_.opaque_path_ &&
        std::string_view(href()).substr(url_.pathname_start_, 2) == "//") {
      // "foo:/..//x" yields the path "//x" and is written as "foo:/.//x".
      href().insert(url_.pathname_start_, "/.");
      // The path still starts at its own first slash, after the inserted "/."; the offsets behind
      // it move by the same two bytes.
      url_.pathname_start_ += 2;
      if (url_.search_start_) *url_.search_start_ += 2;
      if (url_.hash_start_) *url_.hash_start_ += 2;
    }
    // The input was measured in parse(), but escaping writes three bytes for one and a base adds
    // its own text, so the result is measured again.
    if (href().size() > MAX_URL_LENGTH) return make_error(ParseError::Overflow);
    // Moves the result out, so a builder serves for one run.
    return std::move(url_);
  }

  Url url_;
  // Not owned, and null when there is no base; it must outlive the builder.
  const Url* base_;
};

Result<Url> parse(std::string_view input, const Url* base) {
  if (input.size() > MAX_URL_LENGTH) return make_error(ParseError::Overflow);
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);

  // One pass finds out whether a cleaned copy is needed; otherwise the caller's bytes are parsed
  // in place.
  bool has_tab_or_newline = false;
  bool is_ascii = true;
  for (char c : input) {
    has_tab_or_newline = has_tab_or_newline || is_tab_or_newline(c);
    is_ascii = is_ascii && static_cast<unsigned char>(c) < 0x80;
  }
  // This string and `well_formed` are declared outside the conditions because `input` may view
  // them until run() returns.
  std::string without_tabs;
  if (has_tab_or_newline) {
    without_tabs.reserve(input.size());
    for (char c : input) {
      if (!is_tab_or_newline(c)) without_tabs.push_back(c);
    }
    input = without_tabs;
  }
  std::string well_formed;
  // Checked after the removal, because taking out a tab can bring the bytes of one UTF-8 sequence
  // together.
  if (!is_ascii && !is_valid_utf8(input)) {
    well_formed = utf8_decode_lossy(input);
    input = well_formed;
  }

  return UrlBuilder(base, input.size()).run(input);
}

}  // namespace tarmel::url
