// The statistics group of the pages: a filter's live counters, read on the page's statistics timer,
// with a value's text set only when it changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include <mivo/itimeoffsetfilter.h>
#include <mivo/ivideoframeeater.h>

#include <filter_profiles.h>

#include "page_fixture.h"
#include "page_rows_case.h"
#include "statistics_resource.h"
#include "test_sink.h"
#include "test_source.h"

using namespace mivo_test;

namespace {

// Sends timer messages to real property pages by hand and compares their texts with counts worked
// out from the samples sent. RunningChain puts the fixture's own filter between a test source and
// sink, so what Send pushes is what the page reads. The page fills its values when opened and on a
// timer message, hence the order of send, open or tick, then check. The later tests need no
// stream: one walks the profiled filters' pages, the other hands a page an object without
// counters. Times are in 100 ns units, 10000 to the millisecond.
constexpr REFERENCE_TIME kMs = 10000;

// SendMessageW returns only after the page has handled the message, so a caller can check the
// texts at once without waiting for a real timer.
void Tick(HWND dialog) { SendMessageW(dialog, WM_TIMER, CBasePropertyPage::kStatisticsTimer, 0); }

bool Shown(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  // Reads the control's own style bit, because IsWindowVisible would also depend on its parents.
  // An id with no control counts as not shown.
  return control && (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

// The filter of a page fixture between our source and sink, running.
struct RunningChain {
  // The filter is borrowed from the fixture, the same instance the page is given, so the fixture
  // has to be declared before the chain and outlive it.
  RunningChain(PageFixture& f, const CMediaType& type, const wchar_t* name) : mt(type) {
    source = ComPtr<CTestSource>::Adopt(CTestSource::Create(mt));
    sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
    EXPECT_EQ(graph.Create(), S_OK);
    EXPECT_EQ(graph.AddChain(source.Get(), f.Control<IBaseFilter>(IID_IBaseFilter), name, sink.Get(), &mt), S_OK);
    EXPECT_EQ(graph.control->Run(), S_OK);
  }
  // Takes the graph down first, while the source and sink references below are still held.
  ~RunningChain() { graph.Release(); }
  void Send(REFERENCE_TIME start, REFERENCE_TIME stop, size_t bytes) {
    SampleSpec spec;
    spec.payload.assign(bytes, 0x11);
    spec.start = start;
    spec.stop = stop;
    // S_OK is expected for every sample, including one the filter empties or drops.
    EXPECT_EQ(source->Send(spec), S_OK);
  }

  CMediaType mt;
  Graph graph;
  ComPtr<CTestSource> source;
  ComPtr<CTestSink> sink;
};

// Counts the WM_SETTEXT each value control of the group receives.
class SetTextCounter {
 public:
  // Create it after the page is open, so that the texts written on opening are not counted.
  SetTextCounter(HWND dialog, std::vector<int> ids) {
    for (int id : ids) {
      HWND control = GetDlgItem(dialog, id);
      if (!control) continue;
      s_counts[control] = {id, 0};
      s_procs[control] = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SetTextCounter::Proc)));
    }
  }
  // Puts the original procedures back, which needs the controls to exist still: declared after the
  // fixture, the counter is destroyed before it. Emptying the maps lets the next counter start
  // from nothing.
  ~SetTextCounter() {
    for (auto& [control, proc] : s_procs) SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    s_procs.clear();
    s_counts.clear();
  }
  // Control identifiers that received any text since the last call.
  std::vector<int> Changed() {
    std::vector<int> ids;
    for (auto& [control, count] : s_counts) {
      if (count.second) ids.push_back(count.first);
      // Reading also resets, so each call reports only what was written since the one before.
      count.second = 0;
    }
    // The map is ordered by window handle, which varies from run to run; sorting by id lets a test
    // compare with a fixed list.
    std::sort(ids.begin(), ids.end());
    return ids;
  }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SETTEXT) ++s_counts[hwnd].second;
    // Everything is passed on, WM_SETTEXT included, so the control still takes its new text.
    return CallWindowProcW(s_procs[hwnd], hwnd, msg, wParam, lParam);
  }
  // A window procedure receives no object pointer, so the state is static and only one counter may
  // exist at a time.
  static inline std::map<HWND, std::pair<int, int>> s_counts;
  static inline std::map<HWND, WNDPROC> s_procs;
};

const std::vector<int> kTimeOffsetValues = {IDC_STATS_SAMPLES,     IDC_STATS_BYTES,      IDC_STATS_NOT_DELIVERED,
                                            IDC_STATS_BUFFER_WAIT, IDC_STATS_LAST_START, IDC_STATS_CUT};

// 100 ms blocks of 44.1 kHz stereo, 150 ms earlier: the first emptied, the second cut to 50 ms.
void SendEarlyPcm(RunningChain& chain, int blocks) {
  // 100 ms is 4410 frames of 4 bytes, 17640 bytes. Moved by -150 ms, block 0 spans -150 to -50 ms,
  // block 1 -50 to 50 ms and block 2 50 to 150 ms.
  for (int i = 0; i < blocks; ++i) chain.Send(i * 100 * kMs, (i + 1) * 100 * kMs, 17640);
}

}  // namespace

TEST(PageStatistics, TheTimeOffsetPageShowsTheCountersOfAStreamAndFollowsIt) {
  PageFixture f(CLSID_MivoTimeOffset, CLSID_MivoTimeOffsetProperties);
  f.Control<ITimeOffsetFilter>(IID_ITimeOffsetFilter)->SetTimeOffset(-150 * kMs);
  RunningChain chain(f, PcmType(44100, 2), L"offset");
  SendEarlyPcm(chain, 4);
  f.Open();
  // The emptied block still counts as delivered, so both numbers are 4.
  EXPECT_EQ(ControlText(f.dialog, IDC_STATS_SAMPLES), L"4 / 4");
  // In: 4 * 17640 = 70560. Out: 0 + 8820 + 17640 + 17640 = 44100.
  EXPECT_EQ(ControlText(f.dialog, IDC_STATS_BYTES), L"70560 / 44100");
  EXPECT_EQ(ControlText(f.dialog, IDC_STATS_NOT_DELIVERED), L"0");
  EXPECT_EQ(ControlText(f.dialog, IDC_STATS_BUFFER_WAIT), L"0.0 ms");  // in place: no output buffers
  EXPECT_EQ(ControlText(f.dialog, IDC_STATS_LAST_START), L"0.150 s");
  EXPECT_EQ(ControlText(f.dialog, IDC_STATS_CUT), L"1 / 1");

  // Lands at 250 to 350 ms, so it passes whole and adds 17640 to both byte counts.
  chain.Send(400 * kMs, 500 * kMs, 17640);
  Tick(f.dialog);
  EXPECT_EQ(ControlText(f.dialog, IDC_STATS_SAMPLES), L"5 / 5");
  EXPECT_EQ(ControlText(f.dialog, IDC_STATS_BYTES), L"88200 / 61740");
  EXPECT_EQ(ControlText(f.dialog, IDC_STATS_LAST_START), L"0.250 s");
}

TEST(PageStatistics, OnlyAChangedValueIsWrittenAgain) {
  PageFixture f(CLSID_MivoTimeOffset, CLSID_MivoTimeOffsetProperties);
  f.Control<ITimeOffsetFilter>(IID_ITimeOffsetFilter)->SetTimeOffset(-150 * kMs);
  RunningChain chain(f, PcmType(44100, 2), L"offset");
  SendEarlyPcm(chain, 2);
  f.Open();
  SetTextCounter counter(f.dialog, kTimeOffsetValues);
  Tick(f.dialog);
  Tick(f.dialog);
  EXPECT_EQ(counter.Changed(), std::vector<int>{});

  chain.Send(200 * kMs, 300 * kMs, 17640);  // neither cut nor emptied, nothing refused
  Tick(f.dialog);
  // Block 2 moves the last start to 50 ms; the cut, refused and buffer wait texts stay as they
  // were. The list must be in ascending id order, as Changed() sorts.
  EXPECT_EQ(counter.Changed(), (std::vector<int>{IDC_STATS_SAMPLES, IDC_STATS_BYTES, IDC_STATS_LAST_START}));

  // A refresh by the page's other timer reads the counters too, and writes nothing unchanged.
  SendMessageW(f.dialog, WM_TIMER, CBasePropertyPage::kRefreshTimer, 0);
  EXPECT_EQ(counter.Changed(), std::vector<int>{});
}

TEST(PageStatistics, TheFrameEaterPageShowsWhatThePacerDropped) {
  PageFixture f(CLSID_MivoVideoFrameEater, CLSID_MivoVideoFrameEaterProperties);
  f.Control<IVideoFrameEater>(IID_IVideoFrameEater)->SetFrameRate(15.0);
  constexpr REFERENCE_TIME k30fps = 333333;
  RunningChain chain(f, VideoType(MEDIASUBTYPE_YUY2, 32, 16, k30fps), L"eater");
  // One YUY2 frame is 32 * 16 * 2 = 1024 bytes. The copies add up to 5 delivered, and the three
  // zeros are the dropped frames expected below.
  for (int i = 0; i < 8; ++i) chain.Send(i * k30fps, (i + 1) * k30fps, 1024);  // copies 1, 1, 1, 0, 1, 0, 1, 0
  f.Open();
  EXPECT_EQ(ControlText(f.dialog, IDC_STATS_SAMPLES), L"8 / 5");
  EXPECT_EQ(ControlText(f.dialog, IDC_STATS_NOT_DELIVERED), L"3");
  EXPECT_EQ(ControlText(f.dialog, IDC_STATS_PACED), L"3 / 0");
  const std::wstring offset = ControlText(f.dialog, IDC_STATS_PACER_OFFSET);
  // Only the unit is checked, not the figure before it.
  EXPECT_NE(offset.find(L" periods"), std::wstring::npos) << offset;
}

namespace {

// Every filter's pages, from its profile and its own row, in the class table's order.
std::vector<RowsCase> RowsCases() {
  std::vector<RowsCase> cases;
  for (const mivo::FilterDescription* record : kFilterProfiles) {
    const PageRowsCases* own = nullptr;
    for (const PageRowsCases& o : PageRowsCaseRows()) {
      // A row is matched by the filter of its first case, so all cases in one row must belong to
      // the same filter. Empty rows are skipped because front() needs an element.
      if (!o.empty() && *o.front().filter == *record->clsid) own = &o;
    }
    if (own) {
      cases.insert(cases.end(), own->begin(), own->end());
      continue;
    }
    // Without an own row nothing is listed as hidden, so the test below skips its check of the
    // group's height for these pages.
    for (int i = 0; i < record->pageCount; ++i)
      cases.push_back({record->shortName, record->clsid, record->pages[i].clsid, {IDC_STATS_SAMPLES}, {}});
  }
  return cases;
}

}  // namespace

TEST(PageStatistics, EachPageShowsItsFiltersRowsAndHidesTheOthers) {
  for (const RowsCase& c : RowsCases()) {
    SCOPED_TRACE(c.name);
    // A new filter for each case, never connected, which is why the samples row must read "0 / 0"
    // at the end.
    PageFixture f(*c.filter, *c.page);
    f.Open();
    ASSERT_NE(GetDlgItem(f.dialog, IDC_STATS_GROUP), nullptr);
    for (int id : c.shown) {
      EXPECT_TRUE(Shown(f.dialog, id)) << id;
      EXPECT_FALSE(ControlText(f.dialog, id).empty()) << id;
    }
    for (int id : c.hidden) EXPECT_FALSE(Shown(f.dialog, id)) << id;
    if (!c.hidden.empty()) {
      // The group no longer encloses the rows it hides.
      RECT group, row;
      GetWindowRect(GetDlgItem(f.dialog, IDC_STATS_GROUP), &group);
      // Only the first hidden id is measured, so a row should list first a control that lies below
      // the shrunken group. A hidden window still has a rectangle.
      GetWindowRect(GetDlgItem(f.dialog, c.hidden.front()), &row);
      EXPECT_LT(group.bottom, row.bottom);
    }
    EXPECT_EQ(ControlText(f.dialog, IDC_STATS_SAMPLES), L"0 / 0");
  }
}

namespace {

// An object with the time offset control and nothing else: no statistics.
class BareTimeOffset : public ITimeOffsetFilter {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Any other interface is refused, so a page asking for statistics here gets E_NOINTERFACE.
    if (riid == IID_IUnknown || riid == IID_ITimeOffsetFilter) {
      *ppv = static_cast<ITimeOffsetFilter*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
  // Never deletes, since the object lives on the stack; the count only shows whether the page gave
  // back all it took.
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs)); }
  STDMETHODIMP SetTimeOffset(REFERENCE_TIME offset) override {
    m_offset = offset;
    return S_OK;
  }
  STDMETHODIMP GetTimeOffset(REFERENCE_TIME* offset) override {
    if (!offset) return E_POINTER;
    *offset = m_offset;
    return S_OK;
  }

  volatile LONG refs = 1;  // on the test's stack
  REFERENCE_TIME m_offset = 0;
};

}  // namespace

TEST(PageStatistics, APageWhoseObjectHasNoStatisticsShowsNoneAndStillWorks) {
  ComInit com;
  BareTimeOffset object;
  object.m_offset = 70 * kMs;
  IPropertyPage* page = nullptr;
  // Built by hand rather than with PageFixture, which creates a filter from a class id.
  ASSERT_EQ(CreateBesideExe(CLSID_MivoTimeOffsetProperties, IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
  RecordingPageSite site;
  PageParent parent;
  ASSERT_EQ(page->SetPageSite(&site), S_OK);
  IUnknown* unknown = &object;
  ASSERT_EQ(page->SetObjects(1, &unknown), S_OK);
  RECT rc = {0, 0, 400, 300};
  ASSERT_EQ(page->Activate(parent.hwnd, &rc, FALSE), S_OK);
  HWND dialog = PageDialog(parent.hwnd);
  Tick(dialog);
  for (int id : kTimeOffsetValues) EXPECT_EQ(ControlText(dialog, id), L"") << id;
  EXPECT_EQ(ControlText(dialog, 1025), L"70");
  SetDlgItemTextW(dialog, 1025, L"-20");
  EXPECT_EQ(page->Apply(), S_OK);
  // The field holds milliseconds: 70 * kMs was shown as "70", and "-20" comes back as -200000
  // units.
  EXPECT_EQ(object.m_offset, -20 * kMs);
  EXPECT_EQ(page->Deactivate(), S_OK);
  EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
  EXPECT_EQ(page->SetPageSite(nullptr), S_OK);
  // The page must let go of the object and site before this last Release, so that both counts
  // below are back at 1.
  EXPECT_EQ(page->Release(), 0u);
  EXPECT_EQ(object.refs, 1);
  EXPECT_EQ(site.refs, 1);
}
