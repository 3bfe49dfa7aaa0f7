// mivograph: builds DirectShow graphs of the library's filters from the command line.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "errors.h"
#include "hresult_names.h"

using namespace mivograph;

namespace {

const char kUsage[] =
    "usage: mivograph COMMAND ...\n"
    "  register | unregister          call mivo.ax's DllRegisterServer / DllUnregisterServer\n"
    "  list                           the library's filters as the filter mapper knows them\n"
    "  inspect NAME|PIPELINE          CLSID, interfaces, pins, settings and pages of a filter or page\n"
    "  run PIPELINE [--timeout S] [--quiet]\n"
    "                                 build, connect and run to end of stream; summary at the end\n"
    "  run PIPELINE --props NAME      ... with the property frame open on that filter while it runs\n"
    "  run PIPELINE --stats           ... with a line of every library filter's counters each second\n"
    "  run PIPELINE --clock           ... on the graph's reference clock: what waits on it runs in real time\n"
    "                                 (Ctrl-C stops any run cleanly: summary, complete files, exit 130)\n"
    "  props NAME                     the platform's property frame on a new filter's pages\n"
    "  demo [DIR]                     the demo pipelines into DIR (default out)\n"
    "PIPELINE is one argument: 'tonesrc seconds=2 ! TimeOffset offset=-100ms ! wavsink path=out.wav'\n"
    "Reference: docs/MIVOGRAPH.md\n";

// Ties COM's lifetime to a scope, so that it is closed on a normal return and after a caught
// Failure alike. The multithreaded apartment lets calls arrive on other threads without a message
// loop on this one.
struct ComScope {
  ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComScope() { CoUninitialize(); }
};

}  // namespace

// Takes the arguments as UTF-16 and hands them on as UTF-8, so a path outside the ANSI code page
// survives. The program's own name at index 0 is skipped.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Narrow(argv[i]));
  // Help is answered before COM starts. Asked for, it goes to stdout with success; a call without
  // arguments gets the usage on stderr and the usage exit code.
  if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
    if (args.empty()) {
      fputs(kUsage, stderr);
      return kExitUsage;
    }
    fputs(kUsage, stdout);
    PrintElementHelp();
    return kExitOk;
  }
  // Declared outside the try block, so whatever a command holds in its locals is destroyed, even
  // while a Failure unwinds, before COM is closed.
  ComScope com;
  int code = kExitOk;
  try {
    const std::string& command = args[0];
    // The argument count is part of each match, so a known command with too many or too few
    // arguments ends in the final branch instead of having the extras ignored: "list x" is a usage
    // error.
    if ((command == "register" || command == "unregister") && args.size() == 1) {
      code = CommandRegister(command == "register");
    } else if (command == "list" && args.size() == 1) {
      code = CommandList();
    } else if (command == "list" && args.size() == 3 && args[1] == "--settings-markdown") {
      code = CommandSettingsTable(args[2]);
    } else if (command == "inspect" && args.size() == 2) {
      code = CommandInspect(args[1]);
    } else if (command == "run" && args.size() >= 2) {
      // Only the command word is dropped; the pipeline and its options are passed on unparsed.
      code = CommandRun(std::vector<std::string>(args.begin() + 1, args.end()));
    } else if (command == "props" && args.size() == 2) {
      code = CommandProps(args[1]);
    } else if (command == "demo" && args.size() <= 2) {
      code = CommandDemo(args.size() == 2 ? args[1] : "out");
    } else {
      FailUsage("unknown command or wrong arguments: '" + command + "' (mivograph help)");
    }
  } catch (const Failure& failure) {
    fprintf(stderr, "mivograph: %s\n", failure.message.c_str());
    code = failure.exitCode;
  }
  fflush(stdout);
  fflush(stderr);
  return code;
}
