/*
 * Checks how a page's request for camera, microphone, notifications and the like is handled. The
 * rule first decides from the origins of the asking frame and of the top page whether the person
 * may be asked at all, and gives a line for the refusal if not. A question is worded for the
 * requests that pass. PermissionMemory keeps the answers by origin and kind, so that a later
 * request can be answered from it, and is written to and read from a text file.
 */
#include <gtest/gtest.h>

#include "platform/web_view/page_permission_memory.h"
#include "platform/web_view/page_permission_rule.h"

namespace tarmel::platform {
namespace {

constexpr char ERP[] = "https://erp.tarmel.de";
constexpr char FOREIGN[] = "https://fremd.example";

TEST(PagePermissionRule, OnlyTheErpsOwnDocumentsAsk) {
  struct Case {
    const char* frame;
    const char* top;
    bool ask;
    const char* refusal;
  };
  // Both the frame and the top page must have exactly the ERP's origin, so another scheme or port
  // is refused as well. When the two origins are equal the line speaks of "a page of" that origin;
  // when they differ it names the frame's and the page's, in that order.
  const Case cases[] = {
      {ERP, ERP, true, ""},                      // the ERP page itself
      {"https://erp.tarmel.de", ERP, true, ""},  // a frame of the ERP inside it
      {FOREIGN, FOREIGN, false,
       "tarmel: refused notifications that a page of https://fremd.example asked for\n"},
      {FOREIGN, ERP, false,
       "tarmel: refused notifications that a frame of https://fremd.example inside a page of "
       "https://erp.tarmel.de asked for\n"},
      // The ERP framed by another page is not the ERP's own window.
      {ERP, FOREIGN, false,
       "tarmel: refused notifications that a frame of https://erp.tarmel.de inside a page of "
       "https://fremd.example asked for\n"},
      {"http://erp.tarmel.de", "http://erp.tarmel.de", false,
       "tarmel: refused notifications that a page of http://erp.tarmel.de asked for\n"},
      {"https://erp.tarmel.de:8443", "https://erp.tarmel.de:8443", false,
       "tarmel: refused notifications that a page of https://erp.tarmel.de:8443 asked for\n"},
      // The shell's own pages (their origins on Linux and Windows), opaque documents.
      {"null", "null", false, "tarmel: refused notifications that a page of null asked for\n"},
      {"http://tarmel.localhost", "http://tarmel.localhost", false,
       "tarmel: refused notifications that a page of http://tarmel.localhost asked for\n"},
      {"", "", false, "tarmel: refused notifications that a page of  asked for\n"},
  };
  for (const auto& c : cases) {
    const auto ruling =
        judge_permission_request({c.frame, c.top}, PagePermission::Notifications, ERP);
    EXPECT_EQ(ruling.ask, c.ask) << c.frame << " in " << c.top;
    EXPECT_EQ(ruling.refusal_line, c.refusal) << c.frame << " in " << c.top;
  }
}

TEST(PagePermissionRule, TheRefusalLineNamesEveryKindAskedFor) {
  // One request can ask for several kinds. It is refused as a whole, with the names joined by
  // commas in a single line.
  const auto ruling = judge_permission_request(
      {FOREIGN, FOREIGN}, PagePermissions(PagePermission::Camera).add(PagePermission::Microphone),
      ERP);
  EXPECT_EQ(ruling.refusal_line,
            "tarmel: refused camera, microphone that a page of https://fremd.example asked for\n");
  // A request for nothing is never put to the person.
  EXPECT_FALSE(judge_permission_request({ERP, ERP}, PagePermissions{}, ERP).ask);
}

TEST(PagePermissionRule, TheQuestionNamesTheHostAndWhatItAsksFor) {
  struct Case {
    const char* origin;
    PagePermissions permissions;
    const char* question;
  };
  // A single kind converts to a set of one, so the rows can give either. The host is shown without
  // its scheme but with a port that is not the default, as in "localhost:3000". Camera and
  // microphone asked for together share one sentence.
  const Case cases[] = {
      {ERP, PagePermission::Camera, "erp.tarmel.de möchte Ihre Kamera verwenden."},
      {ERP, PagePermission::Microphone, "erp.tarmel.de möchte Ihr Mikrofon verwenden."},
      {ERP, PagePermissions(PagePermission::Camera).add(PagePermission::Microphone),
       "erp.tarmel.de möchte Ihre Kamera und Ihr Mikrofon verwenden."},
      {ERP, PagePermission::Notifications,
       "erp.tarmel.de möchte Ihnen Benachrichtigungen anzeigen."},
      {ERP, PagePermission::ClipboardRead, "erp.tarmel.de möchte die Zwischenablage lesen."},
      {ERP, PagePermission::DeviceList,
       "erp.tarmel.de möchte die Liste Ihrer Kameras und Mikrofone sehen."},
      {"http://localhost:3000", PagePermission::Notifications,
       "localhost:3000 möchte Ihnen Benachrichtigungen anzeigen."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(permission_question(c.origin, c.permissions), c.question) << c.origin;
}

TEST(PagePermissionRule, NamesReadBackToTheirPermission) {
  // Goes through the list of all kinds, so a kind added there is tested without a change here.
  for (const PagePermission permission : ALL_PAGE_PERMISSIONS)
    EXPECT_EQ(page_permission_of_name(page_permission_name(permission)), permission);
  // A name that is not in the list gives no permission instead of some default.
  EXPECT_EQ(page_permission_of_name("geolocation"), std::nullopt);
}

TEST(PermissionMemory, AnAnswerHoldsForItsOriginAndEveryKindItWasGivenFor) {
  PermissionMemory memory;
  const auto both = PagePermissions(PagePermission::Camera).add(PagePermission::Microphone);
  // One answer given for two kinds is stored for each of them, which is why the row below that
  // asks for the camera alone finds it.
  memory.remember(ERP, both, PermissionAnswer::Allowed);
  memory.remember(ERP, PagePermission::Notifications, PermissionAnswer::Blocked);
  struct Case {
    const char* origin;
    PagePermissions permissions;
    std::optional<PermissionAnswer> answer;
  };
  // Camera is allowed and notifications are blocked, so asking for both gives Blocked. Clipboard
  // reading has no answer yet, so camera with clipboard gives none, and the person has to be
  // asked. An empty set gives none too; counting it as allowed because nothing in it is blocked
  // would be wrong.
  const Case cases[] = {
      {ERP, both, PermissionAnswer::Allowed},
      {ERP, PagePermission::Camera, PermissionAnswer::Allowed},
      {ERP, PagePermission::Notifications, PermissionAnswer::Blocked},
      // One blocked kind blocks the whole request; one unanswered kind is asked.
      {ERP, PagePermissions(PagePermission::Camera).add(PagePermission::Notifications),
       PermissionAnswer::Blocked},
      {ERP, PagePermissions(PagePermission::Camera).add(PagePermission::ClipboardRead),
       std::nullopt},
      {ERP, PagePermission::ClipboardRead, std::nullopt},
      {FOREIGN, PagePermission::Camera, std::nullopt},
      {"https://erp.tarmel.de:8443", PagePermission::Camera, std::nullopt},
      {ERP, PagePermissions{}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(memory.answer(c.origin, c.permissions), c.answer) << c.origin;

  // A newer answer replaces the older one for the same origin and kind, so the ERP moves from the
  // blocked origins to the allowed ones and is not listed under both.
  memory.remember(ERP, PagePermission::Notifications, PermissionAnswer::Allowed);
  EXPECT_EQ(memory.answer(ERP, PagePermission::Notifications), PermissionAnswer::Allowed);
  EXPECT_EQ(memory.origins_with(PagePermission::Notifications, PermissionAnswer::Allowed),
            std::vector<std::string>{ERP});
  EXPECT_TRUE(
      memory.origins_with(PagePermission::Notifications, PermissionAnswer::Blocked).empty());
}

TEST(PermissionMemory, TheFilesTextReadsBackToTheSameAnswers) {
  PermissionMemory memory;
  // The answers are given in another order than the text below shows. The text is sorted by
  // origin, and "http:" comes before "https:" because ":" sorts before "s"; the kinds of one
  // origin follow in a fixed order that is not alphabetical.
  memory.remember(ERP, PagePermission::Notifications, PermissionAnswer::Allowed);
  memory.remember(ERP, PagePermission::ClipboardRead, PermissionAnswer::Blocked);
  memory.remember("http://localhost:3000", PagePermission::Camera, PermissionAnswer::Allowed);
  const std::string text = memory.to_text();
  EXPECT_EQ(text,
            "tarmel page permissions 1\n"
            "http://localhost:3000 camera allow\n"
            "https://erp.tarmel.de notifications allow\n"
            "https://erp.tarmel.de clipboard-read block\n");
  // The second argument names the file and matters only for the error line. Writing the memory
  // that was read must give the same text again, which holds only if no answer is lost and the
  // order does not depend on how the answers came in.
  const auto read = PermissionMemory::from_text(text, "f");
  EXPECT_EQ(read.error_line, std::nullopt);
  EXPECT_EQ(read.memory.to_text(), text);
  EXPECT_EQ(read.memory.answer(ERP, PagePermission::ClipboardRead), PermissionAnswer::Blocked);
}

TEST(PermissionMemory, AFileThatCannotBeReadHoldsNoAnswersAndSaysWhere) {
  struct Case {
    const char* text;
    const char* line;  // nullptr: read without error
  };
  const Case cases[] = {
      {"", nullptr},  // no file yet
      {"tarmel page permissions 1\n", nullptr},
      {"tarmel page permissions 1", nullptr},
      {"tarmel page permissions 2\nhttps://erp.tarmel.de notifications allow\n", "line 1"},
      {"\x89PNG\r\n\x1a\n", "line 1"},
      {"tarmel page permissions 1\nhttps://erp.tarmel.de notifications allow\n"
       "https://erp.tarmel.de notifications maybe\n",
       "line 3"},
      {"tarmel page permissions 1\nhttps://erp.tarmel.de geolocation allow\n", "line 2"},
      {"tarmel page permissions 1\nhttps://erp.tarmel.de/pfad notifications allow\n", "line 2"},
      {"tarmel page permissions 1\nnull notifications allow\n", "line 2"},
      {"tarmel page permissions 1\nhttps://erp.tarmel.de  notifications allow\n", "line 2"},
      {"tarmel page permissions 1\nhttps://erp.tarmel.de notifications allow extra\n", "line 2"},
      {"tarmel page permissions 1\n\n", "line 2"},
  };
  for (const auto& c : cases) {
    const auto read = PermissionMemory::from_text(c.text, "/profil/page-permissions.txt");
    // An empty text counts as no answers, not as an error, so the first start with no file reports
    // nothing.
    if (!c.line) {
      EXPECT_EQ(read.error_line, std::nullopt) << c.text;
      continue;
    }
    // The line is dereferenced next, so the test must stop if there is none.
    ASSERT_TRUE(read.error_line.has_value()) << c.text;
    EXPECT_EQ(*read.error_line,
              "tarmel: the remembered permission answers in /profil/page-permissions.txt cannot "
              "be read (" +
                  std::string(c.line) + "); the pages' questions are asked again\n");
    // Nothing of a file read in part is kept.
    EXPECT_EQ(read.memory.answer(ERP, PagePermission::Notifications), std::nullopt) << c.text;
    EXPECT_EQ(read.memory.to_text(), "tarmel page permissions 1\n");
  }
}

}  // namespace
}  // namespace tarmel::platform
