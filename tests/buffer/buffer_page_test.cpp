// The buffer filter's page driven the way a property frame drives it, on a real filter.
#include <gtest/gtest.h>

#include <mivo/ibufferfilter.h>

#include "page_fixture.h"
#include "test_sink.h"
#include "test_source.h"

using namespace mivo_test;

namespace {

// Control numbers of the page's dialog. The two state fields only display statistics; the other
// three can be edited.
constexpr int kBuffers = 1020, kStateBuffers = 1021, kStateFree = 1022, kCopy = 1023, kSkip = 1024;

struct BufferPage : PageFixture {
  BufferPage() : PageFixture(CLSID_MivoBufferFilter, CLSID_MivoBufferFilterProperties) {}
  IBufferFilter* buffer() { return Control<IBufferFilter>(IID_IBufferFilter); }
  IBufferFilter2* buffer2() { return Control<IBufferFilter2>(IID_IBufferFilter2); }
  // Sends the timer message directly, so the refresh is done when this returns and no test has to
  // wait for a real timer.
  void Tick() { SendMessageW(dialog, WM_TIMER, 10001, 0); }
};

}  // namespace

TEST(BufferPage, OpensWithTheFilterValuesAndApplyWritesThemBack) {
  BufferPage f;
  f.buffer()->SetBufferCount(6);
  f.buffer()->SetCopyBuffer(5);
  f.buffer2()->SetSkipFirstFrames(3);
  f.Open();
  EXPECT_EQ(ControlText(f.dialog, kBuffers), L"6");
  EXPECT_TRUE(IsChecked(f.dialog, kCopy));  // any non-zero value shows checked
  EXPECT_EQ(ControlText(f.dialog, kSkip), L"3");
  // The page counts as dirty as soon as it opens, so the first Apply writes even though nothing
  // was edited.
  EXPECT_EQ(f.page->IsPageDirty(), S_OK);

  // Changed behind the open page, so the values read back afterwards can only have come from
  // Apply.
  f.buffer()->SetBufferCount(2);
  f.buffer2()->SetSkipFirstFrames(0);
  EXPECT_EQ(f.page->Apply(), S_OK);
  LONG value = 0;
  f.buffer()->GetBufferCount(&value);
  EXPECT_EQ(value, 6);
  f.buffer()->GetCopyBuffer(&value);
  // The 5 that showed as a checked box goes back as 1: the page knows only on and off.
  EXPECT_EQ(value, 1);
  f.buffer2()->GetSkipFirstFrames(&value);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(f.page->Apply(), S_FALSE);
}

TEST(BufferPage, RefreshShowsTheStatisticsWithoutMarkingDirty) {
  BufferPage f;
  f.Open();
  // Clears the dirty mark left by opening, so a mark found after the refresh would be the
  // refresh's doing.
  EXPECT_EQ(f.page->Apply(), S_OK);
  const size_t notified = f.site.statusChanges.size();
  f.Tick();
  EXPECT_EQ(ControlText(f.dialog, kStateBuffers), L"2");
  EXPECT_EQ(ControlText(f.dialog, kStateFree), L"0");  // stopped: no queue, no free buffers
  EXPECT_EQ(f.page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(f.site.statusChanges.size(), notified);
  // Each editable control marks dirty, whatever it notifies.
  for (int id : {kBuffers, kCopy, kSkip}) {
    // Clears the mark of the round before. The first round has none, hence S_FALSE for the first
    // control.
    EXPECT_EQ(f.page->Apply(), id == kBuffers ? S_FALSE : S_OK);
    Notify(f.dialog, id, EN_SETFOCUS);
    EXPECT_EQ(f.page->IsPageDirty(), S_OK) << id;
  }
}

TEST(BufferPage, TextThatIsNoUnsignedNumberAppliesZero) {
  // The whole text has to be a number: "12abc" is not read as 12, and 4294967296 is one more than
  // 32 unsigned bits can hold.
  for (const wchar_t* text : {L"", L"abc", L"-4", L"12abc", L"4294967296"}) {
    BufferPage f;
    // Starts at a value other than zero, so the zero read back must have been written by Apply.
    f.buffer2()->SetSkipFirstFrames(9);
    f.Open();
    TypeText(f.dialog, kSkip, text);
    EXPECT_EQ(f.page->Apply(), S_OK);
    LONG skip = -1;
    f.buffer2()->GetSkipFirstFrames(&skip);
    EXPECT_EQ(skip, 0);
  }
}

TEST(BufferPage, CountTypedWhileConnectedIsNotApplied) {
  BufferPage f;
  CMediaType mt = PcmType(44100, 2);
  auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(mt));
  auto sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
  IBaseFilter* filter = f.Control<IBaseFilter>(IID_IBaseFilter);
  {
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    graph.Add(source.Get(), L"source");
    graph.Add(filter, L"buffer");
    graph.Add(sink.Get(), L"sink");
    ASSERT_EQ(graph.Connect(source.Get(), filter, &mt), S_OK);
    ASSERT_EQ(graph.Connect(filter, sink.Get()), S_OK);
    f.Open();
    TypeText(f.dialog, kBuffers, L"9");
    // The filter refuses a new count while its output is connected, yet Apply still reports
    // success; only reading the count back shows that it stayed at 2.
    EXPECT_EQ(f.page->Apply(), S_OK);
    LONG count = 0;
    f.buffer()->GetBufferCount(&count);
    EXPECT_EQ(count, 2);
    f.Tick();
    EXPECT_EQ(ControlText(f.dialog, kStateBuffers), L"2");
    // The refresh updates the statistics only and must leave the typed text alone.
    EXPECT_EQ(ControlText(f.dialog, kBuffers), L"9");
    graph.Release();
  }
}

TEST(BufferPage, NeedsBothBufferInterfaces) {
  // Pairs the page with a filter that lacks the buffer interfaces, which SetObjects has to refuse.
  PageFixture f(CLSID_MivoTimeOffset, CLSID_MivoBufferFilterProperties);
  EXPECT_EQ(f.page->SetObjects(1, &f.filter), E_NOINTERFACE);
  PROPPAGEINFO info = {};
  ASSERT_EQ(f.page->GetPageInfo(&info), S_OK);
  EXPECT_STREQ(info.pszTitle, L"Buffers");
  // GetPageInfo allocates the title for its caller.
  CoTaskMemFree(info.pszTitle);
}
