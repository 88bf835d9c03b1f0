// Start-up sequence and dispatch on the option letter; see dispatch.h.
#include "frontend/dispatch.h"

#include <string.h>

#include "frontend/endrun.h"
#include "frontend/failures.h"
#include "frontend/options.h"
#include "frontend/runstate.h"
#include "frontend/texts.h"
#include "ops/copy.h"
#include "ops/export.h"
#include "ops/picture.h"
#include "ops/remove.h"
#include "ops/view.h"
#include "ops/writetext.h"
#include "platform/console.h"
#include "platform/process.h"

namespace {

// "--help" and "--version" as the only parameter answer as Linux programs
// do, with status 0 and before anything else; in any other place they are
// names like every other word.
void AnswerLongOption(const char* word) {
  if (strcmp(word, "--help") == 0) {
    ShowHelpBox();
    EndRun(0);
  }
  if (strcmp(word, "--version") == 0) {
    ShowVersion();
    EndRun(0);
  }
}

void Dispatch() {
  Op.TrailingView = false;
  Op.ExplicitOutName = false;
  if (!IsOption(Cmd.Params[1])) {
    RunWriteFromText();
    return;
  }
  switch (OptionLetter(Cmd.Params[1])) {
    case 'V':
      RunView();
      break;
    case 'R':
      RunRemove();
      break;
    case 'C':
      RunCopy();
      break;
    case 'W':
      RunExport();
      break;
    case 'A':
      RunArtView();
      break;
    case 'P':
      RunPicture();
      break;
    case '?':
      ShowHelp();
    default:
      Fail(kFailUnknownOption);
  }
}

}  // namespace

void MarginoMain(int argc, char** argv) {
  ProcessInit();
  ConsoleInit();  // light grey on black from here on
  GuardTerminal();
  Op.BatchMode = false;
  if (argc < 2) ShowHelp();
  if (argc == 2) AnswerLongOption(argv[1]);
  ShowBanner();
  InstallBreakGuard();
  CollectParams(argc, argv);
  Dispatch();
  RemoveBreakGuard();
  EndRun(0);
}
