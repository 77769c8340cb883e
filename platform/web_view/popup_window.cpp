#include "platform/web_view/popup_window.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/web_view/popup_admission.h"
#include "platform/window_placement.h"

namespace tarmel::platform {
namespace {

constexpr std::string_view POPUP_LABEL_PREFIX = "popup-";
// The least a pop-up's inner area keeps on each axis when the work area has less room beside
// the frame: a window has at least one pixel.
constexpr int MIN_POPUP_LENGTH = 1;

// Where a pop-up's frame starts on one axis so that it keeps `offset` from the opener's start:
// after it where the frame and a pixel of the inner area still fit, else before it.
int start_off_opener(int opener_start, int offset, int frame, int area_start, int area_length) {
  const int after = opener_start + offset;
  if (after + frame + MIN_POPUP_LENGTH <= area_start + area_length) return after;
  return std::max(area_start, opener_start - offset);
}

// The title of a document that has neither a title of its own nor a web address to show.
constexpr std::string_view UNTITLED_DOCUMENT = "Dokument";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A blank document: about:blank (and about:srcdoc), or no address yet.
bool is_blank_address(std::string_view address) {
  return address.empty() || starts_with(address, "about:");
}

// Addresses that tell a person nothing: blank documents, and documents that a script made from
// its own data (blob:, data:).
bool is_technical_address(std::string_view address) {
  return is_blank_address(address) || starts_with(address, "blob:") ||
         starts_with(address, "data:");
}

}  // namespace

std::string PopupLabels::next(const std::function<bool(std::string_view)>& in_use) {
  std::string label;
  do {
    label = std::string(POPUP_LABEL_PREFIX) + std::to_string(++last_);
  } while (in_use(label));
  return label;
}

ScreenRectangle place_popup(const ScreenRectangle& requested, LogicalSize fallback,
                            LogicalSize frame, const ScreenRectangle& work_area) {
  const bool position_asked = requested.x != 0 || requested.y != 0;
  const auto axis = [&](int position, int length, int fallback_length, int frame_length,
                        int area_start, int area_length) {
    return fit_on_work_area(position_asked ? std::optional<int>(position) : std::nullopt,
                            length > 0 ? length : fallback_length, MIN_POPUP_LENGTH, frame_length,
                            area_start, area_length);
  };
  const WindowSpan x =
      axis(requested.x, requested.width, fallback.width, frame.width, work_area.x, work_area.width);
  const WindowSpan y = axis(requested.y, requested.height, fallback.height, frame.height,
                            work_area.y, work_area.height);
  return {x.start, y.start, x.inner, y.inner};
}

ScreenRectangle keep_off_opener(const ScreenRectangle& placed, const ScreenRectangle& opener,
                                LogicalSize frame, const ScreenRectangle& work_area) {
  if (std::abs(placed.x - opener.x) >= POPUP_OFFSET_FROM_OPENER ||
      std::abs(placed.y - opener.y) >= POPUP_OFFSET_FROM_OPENER)
    return placed;
  ScreenRectangle moved = placed;
  moved.x = start_off_opener(opener.x, POPUP_OFFSET_FROM_OPENER, frame.width, work_area.x,
                             work_area.width);
  moved.y = start_off_opener(opener.y, POPUP_OFFSET_FROM_OPENER, frame.height, work_area.y,
                             work_area.height);
  moved.width = std::clamp(work_area.x + work_area.width - moved.x - frame.width, MIN_POPUP_LENGTH,
                           placed.width);
  moved.height = std::clamp(work_area.y + work_area.height - moved.y - frame.height,
                            MIN_POPUP_LENGTH, placed.height);
  return moved;
}

std::string popup_title(std::string_view document_title, std::string_view document_url,
                        std::string_view document_origin, std::string_view erp_origin) {
  const bool erp = is_erp_origin(document_origin, erp_origin);
  const bool opaque = document_origin.empty() || document_origin == OPAQUE_ORIGIN;
  if (document_title.empty()) {
    // A web address names the document while it has no title; a technical one never does.
    if (!is_technical_address(document_url)) return std::string(document_url);
    // A blank window is named by the host of the origin that opened it; a document made by a
    // script (a PDF of a blob, say) whose viewer gave it no title is a document.
    if (is_blank_address(document_url) && !opaque) {
      return std::string(host_of_origin(document_origin));
    }
    if (erp || opaque) return std::string(UNTITLED_DOCUMENT);
    return std::string(host_of_origin(document_origin)) + " \u2013 " +
           std::string(UNTITLED_DOCUMENT);
  }
  if (erp) return std::string(document_title);
  return std::string(host_of_origin(document_origin)) + " \u2013 " + std::string(document_title);
}

}  // namespace tarmel::platform
