// The files that the demo offers besides its pages: the DATEV export (a CSV the server sends
// as an attachment) and a receipt as PDF, shown in the window or sent as an attachment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarmel::dev_erp {

struct DemoFile {
  std::string content_type;
  // The Content-Disposition header, or empty for a file shown in the window.
  std::string disposition;
  std::string body;
};

// Where the Abrechnung page links to them.
inline constexpr std::string_view DATEV_EXPORT_PATH = "/erp/abrechnung/datev-export";
inline constexpr std::string_view RECEIPT_PATH = "/erp/belege/R-88412.pdf";
inline constexpr std::string_view RECEIPT_DOWNLOAD_PATH = "/erp/belege/R-88412/herunterladen";

// The file served at `path`, or nothing when no file is there.
std::optional<DemoFile> demo_file(std::string_view path);

}  // namespace tarmel::dev_erp
