#include "tools/dev-erp-server/demo_files.h"

#include <cstdio>
#include <vector>

namespace tarmel::dev_erp {
namespace {

// A DATEV booking batch in the export format's shape: the header record, the column names and
// two bookings.
constexpr std::string_view DATEV_EXPORT =
    "\"EXTF\";700;21;\"Buchungsstapel\";13;20240601083000000;;\"RE\";\"\";\"\";29098;55003;"
    "20240101;4;20240501;20240531;\"Mai 2024\";\"\";1;0;0;\"EUR\"\r\n"
    "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen;WKZ Umsatz;Konto;Gegenkonto (ohne "
    "BU-Schlüssel);Belegdatum;Belegfeld 1;Buchungstext\r\n"
    "48,12;S;EUR;1600;8300;0205;R-88412;Rezept M. Berger\r\n"
    "112,40;S;EUR;1600;8300;0305;R-88413;Rezept A. Yilmaz\r\n";

// The receipt's page: a filled band in the receipt's colour (RGB 204, 26, 153, which no demo
// page uses, so a test can tell the document from a page) and its text.
constexpr std::string_view RECEIPT_PAGE =
    "0.8 0.1 0.6 rg 40 520 515 260 re f\n"
    "BT /F1 28 Tf 0 g 60 460 Td (Beleg R-88412) Tj ET\n"
    "BT /F1 14 Tf 0 g 60 420 Td (Pedanios 22/1, 10 g - 48,12 EUR) Tj ET\n";

// A one-page A4 PDF that draws `page` with Helvetica as /F1.
std::string one_page_pdf(std::string_view page) {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + std::string(page) +
          "endstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace

std::optional<DemoFile> demo_file(std::string_view path) {
  if (path == DATEV_EXPORT_PATH)
    return DemoFile{"text/csv; charset=utf-8", "attachment; filename=\"EXTF_Buchungsstapel.csv\"",
                    std::string(DATEV_EXPORT)};
  if (path == RECEIPT_PATH) return DemoFile{"application/pdf", "", one_page_pdf(RECEIPT_PAGE)};
  if (path == RECEIPT_DOWNLOAD_PATH)
    return DemoFile{"application/pdf", "attachment; filename=\"Beleg_R-88412.pdf\"",
                    one_page_pdf(RECEIPT_PAGE)};
  return std::nullopt;
}

}  // namespace tarmel::dev_erp
