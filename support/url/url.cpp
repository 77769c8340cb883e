/*
 * Answers questions about a parsed URL by cutting pieces out of one serialised string, href_, at
 * offsets stored beside it. Nothing is parsed again, except that origin() parses the path of a
 * blob URL. Accessors for optional parts test has_authority_ or the optional offset before
 * slicing. scheme() returns a view into href_, valid only while that string is unchanged; the
 * other text accessors here that are public return copies.
 */
#include "support/url/url.h"

#include "support/url/scheme.h"

namespace tarmel::url {
namespace {

bool has_tuple_origin(SchemeKind kind) {
  return kind != SchemeKind::NotSpecial && kind != SchemeKind::File;
}

}  // namespace

std::string_view Url::slice(std::uint32_t begin, std::uint32_t end) const {
  // Needs begin <= end: the subtraction is unsigned, so a reversed pair wraps to a huge count and
  // yields the rest of the string.
  return std::string_view(href_).substr(begin, end - begin);
}

std::uint32_t Url::path_end() const {
  // The query precedes the fragment in href_, so its offset must be tested first.
  if (search_start_) return *search_start_;
  if (hash_start_) return *hash_start_;
  return std::uint32_t(href_.size());
}

std::string_view Url::path_view() const { return slice(pathname_start_, path_end()); }

std::string_view Url::scheme() const { return slice(0, scheme_end_); }

std::string Url::protocol() const { return std::string(slice(0, scheme_end_ + 1)); }

std::string Url::origin() const {
  const auto kind = SchemeKind(scheme_kind_);
  if (has_tuple_origin(kind)) {
    std::string origin = protocol();
    origin.append("//");
    origin.append(host());
    return origin;
  }
  if (scheme() == "blob") {
    // A blob URL has the origin of the http(s) URL in its path.
    const auto inner = parse(path_view());
    if (inner.ok()) {
      const auto inner_kind = SchemeKind(inner->scheme_kind_);
      // An http(s) URL has a tuple origin, so the nested call stops after one level.
      if (inner_kind == SchemeKind::Http || inner_kind == SchemeKind::Https) {
        return inner->origin();
      }
    }
  }
  return "null";
}

std::string Url::username() const {
  if (!has_authority_) return "";
  return std::string(slice(scheme_end_ + 3, username_end_));
}

std::string Url::password() const {
  if (!has_authority_ || username_end_ == host_start_ || href_[username_end_] != ':') return "";
  return std::string(slice(username_end_ + 1, host_start_ - 1));
}

std::string Url::host() const {
  if (!has_authority_) return "";
  return std::string(slice(host_start_, pathname_start_));
}

std::string Url::hostname() const {
  if (!has_authority_) return "";
  return std::string(slice(host_start_, host_end_));
}

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::pathname() const { return std::string(path_view()); }

std::string Url::search() const {
  if (!search_start_) return "";
  const std::uint32_t end = hash_start_.value_or(std::uint32_t(href_.size()));
  // A lone "?" spans one character and reads as no query.
  if (end - *search_start_ <= 1) return "";
  return std::string(slice(*search_start_, end));
}

std::string Url::hash() const {
  if (!hash_start_ || href_.size() - *hash_start_ <= 1) return "";
  return std::string(slice(*hash_start_, std::uint32_t(href_.size())));
}

bool Url::has_opaque_path() const { return opaque_path_; }

bool Url::is_special() const { return SchemeKind(scheme_kind_) != SchemeKind::NotSpecial; }

}  // namespace tarmel::url
