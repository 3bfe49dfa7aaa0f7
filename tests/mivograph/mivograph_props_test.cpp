// mivograph's property frame: the platform's frame opens on the filter's pages, showing the
// filter's own values (a new filter's, or the running graph's), and mivograph reports the
// settings once the user closes it. Runs in a prefix of its own: the frame creates pages
// through the registry.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "run_mivograph.h"

using namespace mivo_test;

namespace {

struct Search {
  DWORD pid;
  int controlId;
  HWND frame = nullptr;
  HWND control = nullptr;
};

BOOL CALLBACK FindControl(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  // The page fills its field in WM_INITDIALOG; before that the field is empty.
  if (GetDlgCtrlID(hwnd) == s->controlId && SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0) > 0) {
    s->control = hwnd;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK FindFrame(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != s->pid || !IsWindowVisible(hwnd)) return TRUE;
  EnumChildWindows(hwnd, FindControl, lp);
  if (s->control) {
    s->frame = hwnd;
    return FALSE;
  }
  return TRUE;
}

// Waits (bounded) for the frame showing the page's field, reads the field as a user sees it,
// then closes the frame with its Cancel button.
std::wstring ReadPageFieldAndClose(DWORD pid, int controlId) {
  Search s{pid, controlId};
  for (int i = 0; i < 300 && !s.frame; ++i) {
    Sleep(100);  // another process's window: there is no event of ours to wait on
    s.control = nullptr;
    EnumWindows(FindFrame, reinterpret_cast<LPARAM>(&s));
  }
  if (!s.frame) return L"<no property frame>";
  wchar_t text[64] = {};
  SendMessageW(s.control, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
  PostMessageW(s.frame, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  return text;
}

}  // namespace

TEST(CliProps, FrameOnANewFilterAndOnAFilterOfARunningGraph) {
  ASSERT_EQ(RunMivograph({"register"}).exitCode, 0u);

  std::wstring shown;
  Result props = RunMivograph({"props", "TimeOffset"}, 60000,
                              [&](unsigned long pid) { shown = ReadPageFieldAndClose(pid, 1025); });
  ASSERT_TRUE(props.finished);
  EXPECT_EQ(props.exitCode, 0u) << props.err;
  EXPECT_EQ(shown, L"0");
  EXPECT_NE(props.out.find("TimeOffset: offset=0"), std::string::npos) << props.out;

  // The frame is on the graph's own filter: it shows the offset the pipeline set.
  Result run = RunMivograph({"run", "tonesrc seconds=1 ! TimeOffset offset=-250ms ! nullsink", "--props", "TimeOffset"},
                            60000, [&](unsigned long pid) { shown = ReadPageFieldAndClose(pid, 1025); });
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(shown, L"-250");
  EXPECT_NE(run.out.find("wall time"), std::string::npos);
  EXPECT_NE(run.out.find("TimeOffset: offset=-2500000"), std::string::npos) << run.out;

  Result unknown = RunMivograph({"run", "tonesrc seconds=1 ! nullsink", "--props", "TimeOffset"});
  EXPECT_EQ(unknown.exitCode, 2u);
  EXPECT_NE(unknown.err.find("no library filter 'TimeOffset'"), std::string::npos) << unknown.err;

  ASSERT_EQ(RunMivograph({"unregister"}).exitCode, 0u);
  Result unregistered = RunMivograph({"props", "TimeOffset"});
  EXPECT_EQ(unregistered.exitCode, 1u);
  EXPECT_NE(unregistered.err.find("not registered"), std::string::npos) << unregistered.err;
}
