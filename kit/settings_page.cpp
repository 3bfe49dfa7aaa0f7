/*
 * Marks a page dirty on activation, writes its settings when Apply finds it dirty, and parses
 * dialog integers strictly, so that a zero with *pTranslated false means unusable text.
 */
#include "settings_page.h"

HRESULT CSettingsPropertyPage::OnActivate() {
  MarkDirtyAndNotify();
  return S_OK;
}

STDMETHODIMP CSettingsPropertyPage::Apply() {
  if (!m_bDirty) return S_FALSE;
  WriteSettings();
  m_bDirty = false;
  return S_OK;
}

int64_t ReadDialogInteger(HWND hwnd, int id, bool bSigned, bool* pTranslated) {
  if (pTranslated) *pTranslated = false;
  wchar_t text[64];
  // Longer text than fits cannot be a 32-bit number anyway.
  int length = GetDlgItemTextW(hwnd, id, text, 64);
  if (length <= 0 || length >= 63) return 0;
  const wchar_t* p = text;
  while (*p == L' ') ++p;
  bool negative = false;
  if (bSigned && *p == L'-') {
    negative = true;
    ++p;
  }
  if (*p < L'0' || *p > L'9') return 0;
  int64_t value = 0;
  for (; *p; ++p) {
    if (*p < L'0' || *p > L'9') return 0;
    value = value * 10 + (*p - L'0');
    // Checked after each digit, so the next step multiplies at most 4294967295 by ten and int64_t
    // cannot overflow.
    if (value > 0xFFFFFFFFLL) return 0;
  }
  if (negative) value = -value;
  // 2147483648 passes as unsigned but not as signed; -2147483648 passes as signed.
  if (bSigned ? (value < INT32_MIN || value > INT32_MAX) : value > UINT32_MAX) return 0;
  if (pTranslated) *pTranslated = true;
  return value;
}
