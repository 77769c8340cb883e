// The find bar's words and its place among the matches of what it looks for. The engine counts
// the matches and moves from one to the next, with wrapping; it does not say which of them is
// the current one, so the bar follows that here: a new search starts at the first match from
// the document's beginning, and each step moves one on or back, around the ends.
#pragma once

#include <string>
#include <string_view>

namespace tarmel::platform {

// The find field's placeholder and accessible name.
inline constexpr std::string_view FIND_FIELD_TEXT = "Suchen";
// The most matches the bar counts; with more it says "über" that many. The engine is asked to
// count one more, so that it tells "more" apart from "exactly".
inline constexpr unsigned MAX_COUNTED_MATCHES = 1000;

class FindMatches {
 public:
  // The field's text is empty again: nothing is looked for, nothing is said.
  void cleared();
  // A new search found `total` matches (any number above MAX_COUNTED_MATCHES means "more");
  // the first is the current one.
  void counted(unsigned total);
  // The engine moved to the next (`forward`) or the previous match.
  void stepped(bool forward);
  // "3 von 12", "3 von über 1000"; "Keine Treffer" when the search found none; empty when nothing
  // was looked for or the count is not known yet.
  std::string text() const;

 private:
  bool known_ = false;
  unsigned total_ = 0;    // at most MAX_COUNTED_MATCHES
  bool more_ = false;     // the page has more than MAX_COUNTED_MATCHES
  unsigned current_ = 0;  // from 1; 0 when there is no match
};

}  // namespace tarmel::platform
