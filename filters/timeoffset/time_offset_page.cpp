/*
 * Edits the filter's offset in whole milliseconds, while ITimeOffsetFilter works in 100 ns units.
 * The interface is fetched at connection, read to fill the field when the dialog opens, and
 * written to in WriteSettings; edits in between only mark the page dirty.
 */
#include "time_offset_page.h"

#include "time_offset_resource.h"

namespace {

constexpr REFERENCE_TIME kUnitsPerMillisecond = 10000;

}  // namespace

CTimeOffsetFilterProp::CTimeOffsetFilterProp(IUnknown* pOuter, HRESULT*)
    : CSettingsPropertyPage(nullptr, pOuter, IDD_TIMEOFFSET_PAGE, IDS_TIMEOFFSET_TITLE) {}

HRESULT CTimeOffsetFilterProp::OnConnect(IUnknown* pUnknown) {
  return QueryControl(pUnknown, IID_ITimeOffsetFilter, &m_pTimeOffset);
}

HRESULT CTimeOffsetFilterProp::OnDisconnect() {
  // Drops the reference taken in OnConnect; the null checks elsewhere then skip the filter.
  m_pTimeOffset.Reset();
  return S_OK;
}

INT_PTR CTimeOffsetFilterProp::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG: {
      REFERENCE_TIME offset = 0;
      // An offset of -25000 units shows as -2.
      if (m_pTimeOffset && SUCCEEDED(m_pTimeOffset->GetTimeOffset(&offset))) {
        // Whole milliseconds, truncated toward zero, shown as the low 32 bits read as signed.
        const int32_t ms = static_cast<int32_t>(static_cast<uint32_t>(offset / kUnitsPerMillisecond));
        SetDlgItemInt(hwnd, IDC_TIMEOFFSET, static_cast<UINT>(ms), TRUE);
      }
      m_bDirty = true;
      break;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_TIMEOFFSET) MarkDirtyAndNotify();
      break;
    default:
      break;
  }
  return CSettingsPropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

void CTimeOffsetFilterProp::WriteSettings() {
  const int64_t ms = m_hwnd ? ReadDialogInteger(m_hwnd, IDC_TIMEOFFSET, true) : 0;
  // A field holding -250 is passed on as -2500000 units.
  if (m_pTimeOffset) m_pTimeOffset->SetTimeOffset(ms * kUnitsPerMillisecond);
}
