// The audio resample page driven the way a property frame drives it, on a real filter.
#include <gtest/gtest.h>

#include <mivo/iaudioresample.h>
#include <mivo/iaudioresampledrift.h>

#include "page_fixture.h"

using namespace mivo_test;

namespace {

// Ids of the dialog's controls: kChannels and kRates are combo boxes, the other three are
// checkboxes.
constexpr int kCompensate = 1014, kResample = 1015, kChannels = 1016, kRates = 1017, kSmooth = 1020;

// Puts the resample filter and its property page together. The tests set and read back settings
// through the filter's own interfaces, so they see what the page really wrote and not just what it
// displays.
struct AudioPage : PageFixture {
  AudioPage() : PageFixture(CLSID_MivoAudioResample, CLSID_MivoAudioResampleProperties) {}
  IAudioResample* resample() { return Control<IAudioResample>(IID_IAudioResample); }
  IAudioResampleDrift* drift() { return Control<IAudioResampleDrift>(IID_IAudioResampleDrift); }
  BOOL Smooth() {
    // Neither TRUE nor FALSE, so a getter that leaves it untouched fails either comparison.
    BOOL on = -1;
    drift()->GetSmoothDrift(&on);
    return on;
  }
  std::wstring Selected(int id) {
    // An index outside the list, such as the -1 of a combo box with no selection, becomes a text
    // that no expectation matches, instead of a read outside the vector.
    int i = ComboSelection(dialog, id);
    auto entries = ComboEntries(dialog, id);
    return i >= 0 && i < static_cast<int>(entries.size()) ? entries[static_cast<size_t>(i)] : L"<none>";
  }
};

// The format set on the filter before the page opens, what the two combo boxes then show, and what
// Apply writes back.
struct OpenCase {
  int rate, channels;
  const wchar_t* rateShown;
  const wchar_t* channelsShown;
  int rateApplied, channelsApplied;
};

// A value the lists lack falls back to an entry they have, and Apply then writes that entry: 11025
// shows as 16000 and the filter ends at 16000.
const OpenCase kOpenCases[] = {
    {32000, 1, L"32000", L"1", 32000, 1},  // the defaults
    {11025, 2, L"16000", L"2", 16000, 2},  // a rate missing from the list
    {48000, 6, L"48000", L"1", 48000, 1},  // a channel count missing from the list
};

}  // namespace

TEST(AudioResamplePage, ListsSelectionAndWhatApplyWrites) {
  for (const OpenCase& c : kOpenCases) {
    SCOPED_TRACE(c.rate);
    AudioPage f;
    f.resample()->SetOutputFormat(c.rate, c.channels, 16);
    f.Open();
    EXPECT_EQ(ComboEntries(f.dialog, kChannels), (std::vector<std::wstring>{L"1", L"2"}));
    EXPECT_EQ(ComboEntries(f.dialog, kRates),
              (std::vector<std::wstring>{L"16000", L"22050", L"32000", L"44100", L"48000"}));
    EXPECT_EQ(f.Selected(kRates), c.rateShown);
    EXPECT_EQ(f.Selected(kChannels), c.channelsShown);
    EXPECT_TRUE(IsChecked(f.dialog, kResample));
    EXPECT_FALSE(IsChecked(f.dialog, kCompensate));
    // Changes the filter behind the open page. The rate, the bits and both switches now differ
    // from what the controls hold, so the checks below pass only if Apply writes them all.
    f.resample()->SetOutputFormat(22050, 2, 8);
    f.resample()->SetCompensate(TRUE);
    f.resample()->SetResample(FALSE);
    EXPECT_EQ(f.page->Apply(), S_OK);
    int rate = 0, channels = 0, bits = 0;
    f.resample()->GetOutputFormat(&rate, &channels, &bits);
    EXPECT_EQ(rate, c.rateApplied);
    EXPECT_EQ(channels, c.channelsApplied);
    EXPECT_EQ(bits, 16);
    // Starts opposite to the expected value, as it does again for the next getter, so both have to
    // write it.
    BOOL on = TRUE;
    f.resample()->GetCompensate(&on);
    EXPECT_EQ(on, FALSE);
    f.resample()->GetResample(&on);
    EXPECT_EQ(on, TRUE);
    // The first Apply left the page clean, so there is nothing more to write.
    EXPECT_EQ(f.page->Apply(), S_FALSE);
  }
  // Each page and filter went out of scope with its loop pass; one still alive here would keep the
  // module in use.
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

TEST(AudioResamplePage, RefreshShowsTheInputFormatAndControlsMarkDirty) {
  AudioPage f;
  f.Open();
  // Clears the dirty state of a newly opened page, so that the check after the timer message shows
  // whether the refresh itself marks it.
  EXPECT_EQ(f.page->Apply(), S_OK);
  SendMessageW(f.dialog, WM_TIMER, 10001, 0);
  EXPECT_EQ(ControlText(f.dialog, 1018), L"input channels   : 0");
  EXPECT_EQ(ControlText(f.dialog, 1019), L"input samplerate : 0");
  EXPECT_EQ(f.page->IsPageDirty(), S_FALSE);
  Notify(f.dialog, kRates, CBN_DROPDOWN);  // opening the list, nothing picked
  EXPECT_EQ(f.page->IsPageDirty(), S_OK);
  EXPECT_EQ(f.page->Apply(), S_OK);
  // Entry 1 of the list is "2", hence the two channels expected below.
  SelectComboEntry(f.dialog, kChannels, 1);
  Click(f.dialog, kCompensate);
  EXPECT_EQ(f.page->Apply(), S_OK);
  int rate = 0, channels = 0, bits = 0;
  f.resample()->GetOutputFormat(&rate, &channels, &bits);
  EXPECT_EQ(channels, 2);
  BOOL on = FALSE;
  f.resample()->GetCompensate(&on);
  EXPECT_EQ(on, TRUE);
}

TEST(AudioResamplePage, TheSmoothDriftCheckboxReadsAndWritesTheSetting) {
  {
    AudioPage f;
    f.Open();
    EXPECT_FALSE(IsChecked(f.dialog, kSmooth)) << "off by default";
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(f.dialog, kSmooth)));
    f.drift()->SetSmoothDrift(TRUE);
    EXPECT_EQ(f.page->Apply(), S_OK) << "a freshly opened page is dirty";
    EXPECT_EQ(f.Smooth(), FALSE) << "written from the checkbox";
    Click(f.dialog, kSmooth);
    EXPECT_EQ(f.page->IsPageDirty(), S_OK);
    EXPECT_EQ(f.page->Apply(), S_OK);
    EXPECT_EQ(f.Smooth(), TRUE);
    Click(f.dialog, kSmooth);
    EXPECT_EQ(f.page->Apply(), S_OK);
    EXPECT_EQ(f.Smooth(), FALSE);
  }
  // The other direction: the setting is on before the page opens, so the checkbox has to pick it
  // up.
  AudioPage f;
  f.drift()->SetSmoothDrift(TRUE);
  f.Open();
  EXPECT_TRUE(IsChecked(f.dialog, kSmooth));
  EXPECT_EQ(f.page->Apply(), S_OK);
  EXPECT_EQ(f.Smooth(), TRUE);
  BOOL compensate = TRUE;
  f.resample()->GetCompensate(&compensate);
  EXPECT_EQ(compensate, FALSE) << "the checkbox sets nothing else";
}

// The dialog's controls in dialog units: the checkbox beside the input format, everything else
// where it always was.
TEST(AudioResamplePage, TheControlsKeepTheirPlaces) {
  const struct {
    int id;
    RECT units;  // x, y, width, height, each mapped to pixels as the dialog manager maps it
  } kControls[] = {
      {1016, {93, 17, 64, 0}},          {1017, {93, 30, 64, 0}},         {1018, {18, 55, 98, 12}},
      {1019, {18, 68, 111, 12}},        {kCompensate, {18, 87, 61, 11}}, {kResample, {103, 87, 61, 11}},
      {kSmooth, {120, 55, 60, 11}},
  };
  AudioPage f;
  f.Open();
  for (const auto& c : kControls) {
    SCOPED_TRACE(c.id);
    HWND control = GetDlgItem(f.dialog, c.id);
    ASSERT_NE(control, nullptr);
    RECT pixels = c.units;
    // Scales left and right by the horizontal base unit and top and bottom by the vertical one,
    // each on its own, so a width stored in right maps correctly: 61 units at a base width of 8
    // pixels give 122.
    MapDialogRect(f.dialog, &pixels);
    RECT actual;
    GetWindowRect(control, &actual);
    // Treats the rectangle as two points, turning both corners from screen into dialog client
    // coordinates.
    MapWindowPoints(HWND_DESKTOP, f.dialog, reinterpret_cast<POINT*>(&actual), 2);
    EXPECT_EQ(actual.left, pixels.left);
    EXPECT_EQ(actual.top, pixels.top);
    EXPECT_EQ(actual.right - actual.left, pixels.right);
    if (c.units.bottom != 0) {  // a combo box's height is its list's
      EXPECT_EQ(actual.bottom - actual.top, pixels.bottom);
    }
  }
}

TEST(AudioResamplePage, RefusesObjectsWithoutTheInterface) {
  PageFixture f(CLSID_MivoTimeOffset, CLSID_MivoAudioResampleProperties);
  EXPECT_EQ(f.page->SetObjects(1, &f.filter), E_NOINTERFACE);
  PROPPAGEINFO info = {};
  ASSERT_EQ(f.page->GetPageInfo(&info), S_OK);
  EXPECT_STREQ(info.pszTitle, L"AudioResample");
  // GetPageInfo hands over the title in task memory, which the caller frees.
  CoTaskMemFree(info.pszTitle);
}
