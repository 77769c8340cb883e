#include "platform/web_view/find_matches.h"

namespace tarmel::platform {

void FindMatches::cleared() {
  known_ = false;
  total_ = 0;
  more_ = false;
  current_ = 0;
}

void FindMatches::counted(unsigned total) {
  known_ = true;
  more_ = total > MAX_COUNTED_MATCHES;
  total_ = more_ ? MAX_COUNTED_MATCHES : total;
  current_ = total_ > 0 ? 1 : 0;
}

void FindMatches::stepped(bool forward) {
  if (!known_ || total_ == 0) return;
  // With more matches than were counted, the engine's ends lie beyond the count, where the
  // bar cannot follow: it stays at the counted end.
  if (forward)
    current_ = current_ < total_ ? current_ + 1 : more_ ? total_ : 1;
  else
    current_ = current_ > 1 ? current_ - 1 : more_ ? 1 : total_;
}

std::string FindMatches::text() const {
  if (!known_) return {};
  if (total_ == 0) return "Keine Treffer";
  std::string text = std::to_string(current_) + " von ";
  if (more_) text += "über ";
  return text + std::to_string(total_);
}

}  // namespace tarmel::platform
