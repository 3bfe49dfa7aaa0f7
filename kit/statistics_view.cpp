/*
 * Turns one statistics snapshot into the texts of a property page's dialog. The table kRows ties
 * each label and value control to a part of the statistics and to a function that formats the
 * value. Connect must have obtained the interface before Open can succeed; Open then hides the
 * rows of unfilled parts, shrinks the group box around the rest and calls Refresh. Refresh formats
 * each visible row and compares it with m_shown, the text last set, which Open clears for a new
 * dialog.
 */
#include "statistics_view.h"

#include <cstdio>
#include <cwchar>
#include <iterator>

#include "statistics_resource.h"

namespace {

using Format = void (*)(const MIVO_STATISTICS&, wchar_t*, size_t);

// The index of a row in kRows is also its index in m_shown, so both must have the same length.
struct Row {
  int labelId;
  int valueId;
  DWORD part;  // the MIVO_STATISTICS_PARTS group the row shows
  Format format;
};

// Two 64-bit numbers take at most 20 characters each, so with the separator and the terminator
// they need 44 of the kTextSize 48.
void Pair(wchar_t* text, size_t size, LONGLONG a, LONGLONG b) { swprintf(text, size, L"%lld / %lld", a, b); }

void Samples(const MIVO_STATISTICS& s, wchar_t* text, size_t size) {
  Pair(text, size, s.stream.samplesIn, s.stream.samplesOut);
}
void Bytes(const MIVO_STATISTICS& s, wchar_t* text, size_t size) {
  Pair(text, size, s.stream.bytesIn, s.stream.bytesOut);
}
// One total over all the reasons; the page does not show them apart.
void NotDelivered(const MIVO_STATISTICS& s, wchar_t* text, size_t size) {
  LONGLONG total = 0;
  for (LONGLONG n : s.stream.notDelivered) total += n;
  swprintf(text, size, L"%lld", total);
}
// The wait is in 100-ns units, 10000 to a millisecond: 25000 gives "2.5 ms".
void BufferWait(const MIVO_STATISTICS& s, wchar_t* text, size_t size) {
  swprintf(text, size, L"%.1f ms", static_cast<double>(s.stream.bufferWaitTime) / 10000.0);
}
void LastStart(const MIVO_STATISTICS& s, wchar_t* text, size_t size) {
  if (s.stream.lastTimesOut & MIVO_TIME_START) {
    swprintf(text, size, L"%.3f s", static_cast<double>(s.stream.lastStartOut) / 10000000.0);
  } else {
    swprintf(text, size, L"-");
  }
}
void Cut(const MIVO_STATISTICS& s, wchar_t* text, size_t size) {
  Pair(text, size, s.timeOffset.samplesCut, s.timeOffset.samplesEmptied);
}
void Queued(const MIVO_STATISTICS& s, wchar_t* text, size_t size) {
  Pair(text, size, s.buffering.queuedNow, s.buffering.mostQueued);
}
void Skipped(const MIVO_STATISTICS& s, wchar_t* text, size_t size) {
  swprintf(text, size, L"%lld", s.buffering.samplesSkipped);
}
void Frames(const MIVO_STATISTICS& s, wchar_t* text, size_t size) {
  Pair(text, size, s.audioResample.inputFrames, s.audioResample.outputFrames);
}
void Silence(const MIVO_STATISTICS& s, wchar_t* text, size_t size) {
  Pair(text, size, s.audioResample.silenceFrames, s.audioResample.skippedInputFrames);
}
void Drift(const MIVO_STATISTICS& s, wchar_t* text, size_t size) {
  swprintf(text, size, L"%lld frames", s.audioResample.lastDriftFrames);
}
void Corrections(const MIVO_STATISTICS& s, wchar_t* text, size_t size) {
  swprintf(text, size, L"%lld spread, %lld at once", s.audioResample.correctionsSpread,
           s.audioResample.correctionsAtOnce);
}
void Paced(const MIVO_STATISTICS& s, wchar_t* text, size_t size) {
  Pair(text, size, s.pacer.framesDropped, s.pacer.framesRepeated);
}
// The plus flag keeps the sign visible on both sides: a lag of 0.5 gives "+0.50 periods".
void PacerOffset(const MIVO_STATISTICS& s, wchar_t* text, size_t size) {
  swprintf(text, size, L"%+.2f periods", s.pacer.lastOffset);
}

const Row kRows[] = {
    {IDC_STATS_SAMPLES_LABEL, IDC_STATS_SAMPLES, MIVO_PART_STREAM, Samples},
    {IDC_STATS_BYTES_LABEL, IDC_STATS_BYTES, MIVO_PART_STREAM, Bytes},
    {IDC_STATS_NOT_DELIVERED_LABEL, IDC_STATS_NOT_DELIVERED, MIVO_PART_STREAM, NotDelivered},
    {IDC_STATS_BUFFER_WAIT_LABEL, IDC_STATS_BUFFER_WAIT, MIVO_PART_STREAM, BufferWait},
    {IDC_STATS_LAST_START_LABEL, IDC_STATS_LAST_START, MIVO_PART_STREAM, LastStart},
    {IDC_STATS_CUT_LABEL, IDC_STATS_CUT, MIVO_PART_TIME_OFFSET, Cut},
    {IDC_STATS_QUEUED_LABEL, IDC_STATS_QUEUED, MIVO_PART_BUFFERING, Queued},
    {IDC_STATS_SKIPPED_LABEL, IDC_STATS_SKIPPED, MIVO_PART_BUFFERING, Skipped},
    {IDC_STATS_FRAMES_LABEL, IDC_STATS_FRAMES, MIVO_PART_AUDIO_RESAMPLE, Frames},
    {IDC_STATS_SILENCE_LABEL, IDC_STATS_SILENCE, MIVO_PART_AUDIO_RESAMPLE, Silence},
    {IDC_STATS_DRIFT_LABEL, IDC_STATS_DRIFT, MIVO_PART_AUDIO_RESAMPLE, Drift},
    {IDC_STATS_CORRECTIONS_LABEL, IDC_STATS_CORRECTIONS, MIVO_PART_AUDIO_RESAMPLE, Corrections},
    {IDC_STATS_PACED_LABEL, IDC_STATS_PACED, MIVO_PART_PACER, Paced},
    {IDC_STATS_PACER_OFFSET_LABEL, IDC_STATS_PACER_OFFSET, MIVO_PART_PACER, PacerOffset},
};
static_assert(std::size(kRows) == CStatisticsView::kRowCount, "one shown text per row");

}  // namespace

void CStatisticsView::Connect(IUnknown* object) {
  // Not the pages' QueryControl: the view sits below the page base, which holds it.
  if (!object || FAILED(object->QueryInterface(IID_IMivoStatistics, m_pStatistics.ReleaseAndGetVoidAddress()))) {
    // Also reached with a null object, so an interface held from an earlier connection is dropped
    // too.
    m_pStatistics.Reset();
  }
}

void CStatisticsView::Disconnect() { m_pStatistics.Reset(); }

bool CStatisticsView::Open(HWND hwnd) {
  for (auto& text : m_shown) text[0] = L'\0';  // the dialog's controls are new and empty
  if (!GetDlgItem(hwnd, IDC_STATS_GROUP) || !m_pStatistics) return false;
  MIVO_STATISTICS statistics = {};
  // The size must be set before the call: CStreamStatistics::Get refuses a cbSize it does not
  // know.
  statistics.cbSize = sizeof(statistics);
  if (FAILED(m_pStatistics->GetStatistics(&statistics))) return false;
  // The parts a filter fills are fixed when it is made; a shared dialog holds rows of others.
  HWND group = GetDlgItem(hwnd, IDC_STATS_GROUP);
  LONG lowest = 0;
  for (const Row& row : kRows) {
    const bool shown = (row.part & statistics.parts) != 0;
    for (int id : {row.labelId, row.valueId}) {
      HWND control = GetDlgItem(hwnd, id);
      // A dialog may leave out a row's label, its value or both.
      if (!control) continue;
      if (!shown) {
        ShowWindow(control, SW_HIDE);
        continue;
      }
      RECT rc;
      GetWindowRect(control, &rc);
      // Two points make up the RECT, converted from screen to the dialog's client coordinates so
      // that it compares with the group box below.
      MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&rc), 2);
      if (rc.bottom > lowest) lowest = rc.bottom;
    }
  }
  // The group ends below its last shown row, as the dialog's own rows end in their group.
  RECT box, margin = {0, 0, 0, 3};
  GetWindowRect(group, &box);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&box), 2);
  // Turns the margin of 3 dialog units into pixels of the dialog's font: 6 where the base height
  // is 16.
  MapDialogRect(hwnd, &margin);
  // The box is only ever made smaller, and stays as it is when no row is shown, which leaves
  // lowest at 0. With a top of 100, a bottom of 300, lowest 200 and a margin of 6, the new height
  // is 106.
  if (lowest > box.top && lowest + margin.bottom < box.bottom) {
    SetWindowPos(group, nullptr, 0, 0, box.right - box.left, lowest + margin.bottom - box.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Refresh(hwnd);
  return true;
}

void CStatisticsView::Refresh(HWND hwnd) {
  if (!m_pStatistics) return;
  MIVO_STATISTICS statistics = {};
  statistics.cbSize = sizeof(statistics);
  // A failed read leaves the texts already on the page.
  if (FAILED(m_pStatistics->GetStatistics(&statistics))) return;
  for (size_t i = 0; i < kRowCount; ++i) {
    const Row& row = kRows[i];
    if (!(row.part & statistics.parts) || !GetDlgItem(hwnd, row.valueId)) continue;
    wchar_t text[kTextSize];
    row.format(statistics, text, kTextSize);
    // Setting an equal text would still repaint the control, so only a difference reaches the
    // dialog.
    if (wcscmp(text, m_shown[i]) == 0) continue;
    SetDlgItemTextW(hwnd, row.valueId, text);
    wcscpy(m_shown[i], text);
  }
}
