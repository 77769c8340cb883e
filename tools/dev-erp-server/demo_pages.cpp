/*
 * Builds the demo ERP's HTML pages as complete strings. Login, section and error pages each choose
 * a title and a body and pass them to one shared frame, which adds the style, the header with
 * navigation and a script that renames the document. One constant table feeds both the navigation
 * and the lookup by path, so a section that is linked is also served. The page options set the
 * sign-in text in the header and add scripts for tests. Nothing is kept between calls.
 */
#include "tools/dev-erp-server/demo_pages.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "tools/dev-erp-server/demo_files.h"

namespace tarmel::dev_erp {
namespace {

// The views point at string literals, so they stay valid for the whole run. Path, title and body
// go into the page unescaped and must already be fit for HTML.
struct Section {
  std::string_view path;
  std::string_view title;
  std::string_view body;          // HTML
  bool offers_documents = false;  // links to the demo's files follow the body
};

// The order here is the order of the navigation links. A new entry needs a larger array size; a
// size larger than the list would add empty sections and so empty links. In the last body the
// script follows its button and status paragraph, because it looks up the button as soon as it
// runs. Outside the desktop shell __TARMEL_INTERNALS__ is missing, and a click then only shows a
// message.
constexpr std::array<Section, 11> SECTIONS{{
    {"/erp", "Dashboard",
     "<p>Guten Morgen! Heute: 14 offene Rezepte, 3 Lieferungen erwartet, Umsatz gestern "
     "4.812,40&nbsp;€.</p>"},
    {"/erp/bestellungen", "Bestellungen",
     "<table><tr><th>Nr.</th><th>Lieferant</th><th>Status</th></tr>"
     "<tr><td>B-2024-0117</td><td>Grünhaus Pharma GmbH</td><td>unterwegs</td></tr>"
     "<tr><td>B-2024-0118</td><td>Nordblüte AG</td><td>bestellt</td></tr></table>"},
    {"/erp/rezepte", "Rezepte",
     "<table><tr><th>Rezept</th><th>Patient</th><th>Sorte</th></tr>"
     "<tr><td>R-88412</td><td>M. Berger</td><td>Pedanios 22/1</td></tr>"
     "<tr><td>R-88413</td><td>A. Yilmaz</td><td>Bedrocan</td></tr></table>"},
    {"/erp/patienten", "Patienten & Kunden",
     "<ul><li>Maria Berger, Köln</li><li>Ahmet Yilmaz, Düsseldorf</li>"
     "<li>Jana Schäfer, Bonn</li></ul>"},
    {"/erp/lieferanten", "Lieferanten",
     "<ul><li>Grünhaus Pharma GmbH</li><li>Nordblüte AG</li><li>Canna Import KG</li></ul>"},
    {"/erp/abrechnung", "Abrechnung",
     "<p>Abrechnungszeitraum Mai: 212 Rezepte, davon 9 mit Rückfragen der Kasse.</p>", true},
    {"/erp/artikel", "Artikelstamm",
     "<table><tr><th>PZN</th><th>Artikel</th></tr><tr><td>17266914</td><td>Pedanios 22/1, "
     "10&nbsp;g</td></tr><tr><td>16891438</td><td>Bedrocan, 5&nbsp;g</td></tr></table>"},
    {"/erp/lager", "Lager & Chargen",
     "<table><tr><th>Charge</th><th>Artikel</th><th>Bestand</th></tr>"
     "<tr><td>CH-4471</td><td>Pedanios 22/1</td><td>340&nbsp;g</td></tr></table>"},
    {"/erp/reporting", "Umsatzberichte",
     "<p>Umsatz Mai: 96.114,20&nbsp;€ (+4,2&nbsp;% zum Vormonat).</p>"},
    {"/erp/einstellungen", "Stammdaten",
     "<p>Apotheke am Markt, Marktplatz 3, 50667 Köln, IK 308512345.</p>"},
    {"/erp/benutzer", "Benutzer & Rollen",
     "<table><tr><th>Benutzer</th><th>Rolle</th><th></th></tr>"
     "<tr><td>s.klein</td><td>PTA</td><td><button id=\"vertretung\">Als s.klein anmelden "
     "(Vertretung)</button></td></tr></table><p id=\"vertretung-status\"></p>"
     "<script>document.getElementById('vertretung').onclick = function () {"
     "  var status = document.getElementById('vertretung-status');"
     "  var internals = window.__TARMEL_INTERNALS__;"
     "  if (!internals) { status.textContent = 'Nur in der Desktop-App verfügbar.'; return; }"
     "  internals.invoke('open_impersonation_window', {url: location.origin + '/erp/login',"
     "    label: 'vertretung', title: 'Tarmel ERP – Vertretung s.klein'})"
     "    .then(function () { status.textContent = 'Vertretungsfenster geöffnet.'; },"
     "          function (e) { status.textContent = 'Fehler: ' + e; });"
     "};</script>"},
}};

// Written into each page, so that the server needs no route for a style sheet.
constexpr std::string_view STYLE =
    "<style>body{font-family:sans-serif;margin:0;background:#f4f6f4;color:#1d2b22}"
    "header{background:#1f6f43;color:#fff;padding:12px 24px}main{padding:24px}"
    "nav a{color:#fff;margin-right:14px}table{border-collapse:collapse;background:#fff}"
    "td,th{border:1px solid #ccd;padding:6px 10px}form{background:#fff;padding:24px;"
    "max-width:320px}label{display:block;margin-top:12px}</style>";

// Reports page facts to the server and replaces window.print, for the end-to-end tests.
constexpr std::string_view PROBE_SCRIPT =
    "<script>(function () {"
    "  function report(facts) {"
    "    facts.path = location.pathname;"
    "    fetch('/__probe', {method: 'POST', headers: {'Content-Type': 'application/json'},"
    "                       body: JSON.stringify(facts)});"
    "  }"
    "  window.print = function () { report({event: 'print'}); };"
    "  function size(event) { report({event: event, userAgent: navigator.userAgent,"
    "    innerWidth: innerWidth, innerHeight: innerHeight, title: document.title}); }"
    "  addEventListener('load', function () { size('load'); });"
    "  var timer;"
    "  addEventListener('resize', function () {"
    "    clearTimeout(timer); timer = setTimeout(function () { size('resize'); }, 300); });"
    "})();</script>";

struct HtmlEscape {
  char character;
  std::string_view entity;
};
// The apostrophe is not among these, so escaped text fits between tags and in double-quoted
// attributes, but not in single-quoted ones or in a script.
constexpr HtmlEscape HTML_ESCAPES[] = {
    {'<', "&lt;"}, {'>', "&gt;"}, {'&', "&amp;"}, {'"', "&quot;"}};

// Text placed into a page as HTML text.
std::string escape_html(std::string_view text) {
  // The input is read once and entities go straight to the output, so their own & is not escaped
  // again: "<&" becomes "&lt;&amp;". The bytes of a UTF-8 umlaut match no entry and pass through
  // unchanged.
  std::string out;
  for (char c : text) {
    const auto* escape = std::find_if(std::begin(HTML_ESCAPES), std::end(HTML_ESCAPES),
                                      [c](const HtmlEscape& e) { return e.character == c; });
    if (escape != std::end(HTML_ESCAPES))
      out += escape->entity;
    else
      out += c;
  }
  return out;
}

// Title and body are inserted as they are; only the user name is escaped. Callers must pass
// finished HTML.
std::string page(std::string_view title, std::string_view body, const PageOptions& options) {
  std::string html = "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>";
  html += title;
  html += " – Tarmel ERP Demo</title>";
  html += STYLE;
  // Placed in the head so that window.print is replaced and the load listener registered before
  // scripts in the body run. The test script comes after it and can build on or override both.
  if (options.test_probes) html += PROBE_SCRIPT;
  if (!options.test_script.empty()) {
    html += "<script>";
    // Inserted verbatim, so the script must not contain a closing script tag, which would end the
    // element early.
    html += options.test_script;
    html += "</script>";
  }
  html += "</head><body><header><strong>Tarmel ERP Demo</strong> · ";
  if (options.signed_in) {
    html += "angemeldet als <span id=\"benutzer\">";
    html += escape_html(options.user_name);
    html += "</span>";
  } else {
    html += "nicht angemeldet";
  }
  html += "<nav>";
  // The links appear whether or not somebody is signed in; signed_in changes only the text before
  // them.
  for (const Section& section : SECTIONS) {
    html += "<a href=\"";
    html += section.path;
    html += "\">";
    html += section.title;
    html += "</a>";
  }
  html += "</nav></header><main><h1>";
  html += title;
  html += "</h1>";
  html += body;
  // The page renames its document, as the ERP does; the shell's window title stays.
  html += "</main><script>document.title = '";
  // The title stands inside a single-quoted JavaScript string here, so an apostrophe or a
  // backslash in a section title would break this script.
  html += title;
  html += " · Demo';</script></body></html>";
  return html;
}

// The Abrechnung page's links to the DATEV export and to a receipt.
std::string documents_html() {
  // The paths are the constants that demo_file compares against, so link and served file cannot
  // drift apart. A changed path needs an edit in demo_files.h only.
  std::string html = "<ul><li><a id=\"datev-export\" href=\"";
  html += DATEV_EXPORT_PATH;
  html += "\">DATEV-Export Mai (EXTF_Buchungsstapel.csv)</a></li><li><a id=\"beleg\" href=\"";
  html += RECEIPT_PATH;
  html += "\">Beleg R-88412 ansehen</a></li><li><a id=\"beleg-herunterladen\" href=\"";
  html += RECEIPT_DOWNLOAD_PATH;
  html += "\">Beleg R-88412 herunterladen</a></li></ul>";
  return html;
}

}  // namespace

// The form posts the fields benutzer and passwort to /erp/login; whatever handles that request has
// to read them under these names.
std::string login_page(const PageOptions& options) {
  return page("Anmeldung",
              "<form method=\"post\" action=\"/erp/login\">"
              "<label>Benutzer <input name=\"benutzer\" autofocus></label>"
              "<label>Passwort <input name=\"passwort\" type=\"password\"></label>"
              "<p><button type=\"submit\">Anmelden</button></p></form>",
              options);
}

// The path must match exactly: "/erp/lager/" or a path with a query string finds nothing. The
// empty result leaves it to the caller to answer, for instance with error_page(404).
std::optional<std::string> section_page(std::string_view path, const PageOptions& options) {
  for (const Section& section : SECTIONS) {
    if (section.path != path) continue;
    // A copy, because the table is constant and the document links may have to be appended.
    std::string body(section.body);
    if (section.offers_documents) body += documents_html();
    return page(section.title, body, options);
  }
  return std::nullopt;
}

// Only 404 has a text of its own; any other status is shown as a server error with its number,
// such as "502 – Serverfehler". This makes just the body, so the caller still has to send the
// status itself.
std::string error_page(unsigned status, const PageOptions& options) {
  if (status == 404)
    return page("Seite nicht gefunden",
                "<h1>404 – Seite nicht gefunden</h1><p>Diese Seite gibt es im ERP nicht.</p>",
                options);
  return page("Serverfehler",
              "<h1>" + std::to_string(status) +
                  " – Serverfehler</h1><p>Das ERP konnte die Anfrage nicht bearbeiten.</p>",
              options);
}

}  // namespace tarmel::dev_erp
