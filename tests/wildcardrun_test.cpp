// A wildcard run whose middle match fails, for each operation that walks the
// matches (view, remove, export, write): what the run wrote up to the
// failure, its exit code, and what it leaves behind. The failing archive is
// chosen by its place in the listing, so the earlier matches were done and
// the later ones never touched. The rest of each operation is its case file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/expect.h"
#include "support/runner.h"
#include "support/texts.h"
#include "support/zipbuilder.h"

namespace {

using Order = std::vector<std::string>;  // the archives in listing order

// What each operation writes up to its failing second match, which `message`
// ends.
std::string RemoveScreen(const Order& o, const std::string& message) {
  return Banner() + Lines({"Löschen der Kommentare der Files X?.ZIP."}) +
         Checked("Lösche Kommentar des Files " + o[0] + "...") +
         Cp437("Lösche Kommentar des Files " + o[1] + "...") + "\r\n" + Lines({message});
}

std::string WriteScreen(const Order& o, const std::string& message) {
  return Banner() + Lines({"Bearbeite die Files X?.ZIP."}) +
         Checked("Schreibe Kommentar in " + o[0] + "...") +
         Lines({"Schreibe Kommentar in " + o[1] + "...", message});
}

std::string ExportScreen(const Order& o, const std::string& message) {
  return Banner() + Lines({"Schreibe die Kommentare der Files X?.ZIP in Textdateien.", ""}) +
         Checked("Lese Datei " + o[0] + "...") +
         Lines({"Schreibe Kommentar in Textdatei " + o[0].substr(0, 2) + ".ANS!", "",
                "Lese Datei " + o[1] + "...", message});
}

std::string ViewScreen(const Order& o, const std::string& message) {
  return Banner() + Lines({"Anzeigen der Kommentare für die Files *.ZIP.", ""}) + "Lese Datei " +
         o[0] + "...\xFB\r\n" + Lines({Text::kShowPrompt}) + "zuerst\r\n" + "Lese Datei " + o[1] +
         "...\r\n" + Cp437(message) + "\r\n";
}

// What a match before the failing one holds afterwards.
enum class Done {
  kNewComment,  // the archive has `newComment`
  kExported,    // the archive is as it was, its comment is in its .ANS file
  kShown,       // the archive is as it was
};

struct MidwayCase {
  const char* title;
  std::vector<std::string> args;
  std::vector<std::string> names = {"X1.ZIP", "X2.ZIP", "X3.ZIP"};  // the archives
  std::string dir;       // where the archives lie ("" or "z/")
  std::string comment;   // of every archive
  std::string trailing;  // behind every archive
  std::string middle;    // what the failing one holds ("": the archive, read-only)
  std::string keys;
  std::string textFile;  // K.TXT in the test directory ("": none)
  int code;
  std::string message;  // the failure that ends the run
  std::string (*screen)(const Order&, const std::string& message);
  Done done;
  std::string newComment;
};

const MidwayCase kCases[] = {
    {.title = "remove, a read-only archive",
     .args = {"/R", "X?.ZIP"},
     .comment = "Kommentar",
     .trailing = "t",
     .code = 10,
     .message = Text::kNoArchive,
     .screen = RemoveScreen,
     .done = Done::kNewComment},
    {.title = "remove, no archive",
     .args = {"/R", "X?.ZIP"},
     .comment = "Kommentar",
     .trailing = "t",
     .middle = "MZ not an archive",
     .code = 11,
     .message = Text::kNotAnArchive,
     .screen = RemoveScreen,
     .done = Done::kNewComment},
    {.title = "write, a read-only archive",
     .args = {"Z/X?.ZIP", "K.TXT"},
     .dir = "z/",
     .comment = "alt",
     .textFile = "neu",
     .code = 10,
     .message = Text::kNoArchive,
     .screen = WriteScreen,
     .done = Done::kNewComment,
     .newComment = "neu"},
    {.title = "write, no archive",
     .args = {"Z/X?.ZIP", "K.TXT"},
     .dir = "z/",
     .comment = "alt",
     .middle = "text, not an archive",
     .textFile = "neu",
     .code = 11,
     .message = Text::kNotAnArchive,
     .screen = WriteScreen,
     .done = Done::kNewComment,
     .newComment = "neu"},
    {.title = "export, no archive",
     .args = {"/W", "X?.ZIP"},
     .comment = "K",
     .middle = "kein Archiv",
     .code = 11,
     .message = Text::kNotAnArchive,
     .screen = ExportScreen,
     .done = Done::kExported},
    {.title = "view, no archive",
     .args = {"/V", "*"},
     .names = {"A.ZIP", "B.ZIP"},
     .comment = "zuerst",
     .middle = "kein Archiv",
     .keys = "12",
     .code = 11,
     .message = Text::kNotAnArchive,
     .screen = ViewScreen,
     .done = Done::kShown},
};

TEST(WildcardRun, AFailureMidwayKeepsWhatCameBeforeAndTouchesNothingLater) {
  for (const MidwayCase& c : kCases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    if (!c.dir.empty()) Shell("mkdir '" + dir / c.dir + "'");
    std::string zip = BuildZip({.comment = c.comment, .trailing = c.trailing});
    for (const std::string& n : c.names) WriteFile(dir / (c.dir + n), zip);
    if (!c.textFile.empty()) WriteFile(dir / "K.TXT", c.textFile);
    Order order = ListingOrder(dir / c.dir);
    ASSERT_EQ(order.size(), c.names.size());
    std::string middle = dir / (c.dir + order[1]);
    std::string middleBytes = c.middle.empty() ? zip : c.middle;
    WriteFile(middle, middleBytes);
    if (c.middle.empty()) chmod(middle.c_str(), 0444);
    RunResult r = RunMargino(c.args, dir.path(), {.input = c.keys});
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.screen(order, c.message));
    std::string first = ReadFile(dir / (c.dir + order[0]));
    if (c.done == Done::kNewComment)
      ExpectComment(zip, first, c.newComment);
    else
      EXPECT_EQ(first, zip);
    EXPECT_EQ(ReadFile(middle), middleBytes);
    for (size_t i = 2; i < order.size(); ++i) EXPECT_EQ(ReadFile(dir / (c.dir + order[i])), zip);
    if (c.done != Done::kExported) continue;
    EXPECT_EQ(ReadFile(dir / (order[0].substr(0, 2) + ".ANS")), c.comment);
    for (size_t i = 1; i < order.size(); ++i)
      EXPECT_FALSE(FileExists(dir / (order[i].substr(0, 2) + ".ANS")));
  }
}

}  // namespace
