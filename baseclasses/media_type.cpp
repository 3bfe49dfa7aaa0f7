/*
 * Copies, compares and frees media types whose format block lives in CoTaskMemAlloc memory and
 * whose pUnk is a counted reference. The free functions work on raw structures, and CMediaType
 * builds on them, so its destructor and assignments release exactly what CopyMediaType acquired.
 * The whole file relies on one invariant: cbFormat is nonzero only while pbFormat owns a block of
 * that many bytes.
 */
#include "media_type.h"

#include <cstring>

// Frees what the structure owns but not the structure itself. The fields are cleared afterwards,
// so a second call does nothing.
void FreeMediaType(AM_MEDIA_TYPE& mt) {
  if (mt.cbFormat != 0) CoTaskMemFree(mt.pbFormat);
  mt.cbFormat = 0;
  mt.pbFormat = nullptr;
  if (mt.pUnk) {
    mt.pUnk->Release();
    mt.pUnk = nullptr;
  }
}

void DeleteMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return;
  FreeMediaType(*pmt);
  CoTaskMemFree(pmt);
}

// Overwrites the target without freeing it, so a target that already owns a block must go through
// FreeMediaType first.
HRESULT CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource) {
  if (!pmtTarget || !pmtSource) return E_POINTER;
  *pmtTarget = *pmtSource;
  if (pmtSource->cbFormat != 0 && pmtSource->pbFormat) {
    pmtTarget->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pmtSource->cbFormat));
    if (!pmtTarget->pbFormat) {
      // The structure copy left the source's size and pUnk here. Both are cleared because no block
      // was allocated and no reference added, and a later FreeMediaType would otherwise release
      // the source's.
      pmtTarget->cbFormat = 0;
      pmtTarget->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    memcpy(pmtTarget->pbFormat, pmtSource->pbFormat, pmtSource->cbFormat);
  } else {
    pmtTarget->cbFormat = 0;
    pmtTarget->pbFormat = nullptr;
  }
  if (pmtTarget->pUnk) pmtTarget->pUnk->AddRef();
  return S_OK;
}

// The result belongs to the caller, who frees it with DeleteMediaType. A null source gives an
// empty type with fixed samples of size 1.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc) {
  auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!pmt) return nullptr;
  if (!pSrc) {
    memset(pmt, 0, sizeof(*pmt));
    pmt->lSampleSize = 1;
    pmt->bFixedSizeSamples = TRUE;
    return pmt;
  }
  if (FAILED(CopyMediaType(pmt, pSrc))) {
    CoTaskMemFree(pmt);
    return nullptr;
  }
  return pmt;
}

CMediaType::CMediaType() { InitMediaType(); }

CMediaType::CMediaType(const GUID* type) {
  InitMediaType();
  majortype = *type;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& rt, HRESULT* phr) {
  InitMediaType();
  HRESULT hr = CopyMediaType(this, &rt);
  // A failed copy still leaves the other scalar fields and GUIDs of rt behind; this resets them,
  // so the object is empty rather than half copied.
  if (FAILED(hr)) InitMediaType();
  if (phr) *phr = hr;
}

CMediaType::CMediaType(const CMediaType& rt, HRESULT* phr) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(rt), phr) {}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& rt) {
  Set(rt);
  return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& rt) {
  Set(rt);
  return *this;
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& rt) {
  // Self-assignment must stop here, since the next step would free the block about to be copied.
  if (&rt == this) return S_OK;
  FreeMediaType(*this);
  HRESULT hr = CopyMediaType(this, &rt);
  if (FAILED(hr)) InitMediaType();
  return hr;
}

// Sample size, the fixed-size and compression flags and pUnk take no part, so types differing only
// in those compare equal.
bool CMediaType::operator==(const CMediaType& rt) const {
  return majortype == rt.majortype && subtype == rt.subtype && formattype == rt.formattype && cbFormat == rt.cbFormat &&
         (cbFormat == 0 || memcmp(pbFormat, rt.pbFormat, cbFormat) == 0);
}

void CMediaType::SetSampleSize(ULONG sz) {
  if (sz == 0) {
    SetVariableSize();
  } else {
    bFixedSizeSamples = TRUE;
    lSampleSize = sz;
  }
}

bool CMediaType::SetFormat(const BYTE* pFormat, ULONG length) {
  if (length == 0) {
    ResetFormatBuffer();
    return true;
  }
  BYTE* p = AllocFormatBuffer(length);
  if (!p) return false;
  memcpy(p, pFormat, length);
  return true;
}

// A block that already has the right length is returned with its old contents, not zeroed. When
// allocation fails, the old block and its length stay as they were.
BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  if (length == 0) {
    ResetFormatBuffer();
    return nullptr;
  }
  if (cbFormat == length && pbFormat) return pbFormat;
  auto* p = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (!p) return nullptr;
  memset(p, 0, length);
  if (cbFormat != 0) CoTaskMemFree(pbFormat);
  pbFormat = p;
  cbFormat = length;
  return p;
}

// Growing from 40 to 60 bytes keeps the 40 and zeroes the last 20; shrinking from 60 to 40 keeps
// the first 40.
BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
  if (length == 0) {
    ResetFormatBuffer();
    return nullptr;
  }
  auto* p = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (!p) return nullptr;
  memset(p, 0, length);
  if (cbFormat != 0 && pbFormat) {
    memcpy(p, pbFormat, cbFormat < length ? cbFormat : length);
    CoTaskMemFree(pbFormat);
  }
  pbFormat = p;
  cbFormat = length;
  return p;
}

void CMediaType::ResetFormatBuffer() {
  if (cbFormat != 0) CoTaskMemFree(pbFormat);
  cbFormat = 0;
  pbFormat = nullptr;
}

// Frees nothing: call it only when the object owns no block or reference, or they leak.
void CMediaType::InitMediaType() {
  memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
  lSampleSize = 1;
  bFixedSizeSamples = TRUE;
}

bool CMediaType::IsPartiallySpecified() const {
  return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

bool CMediaType::MatchesPartial(const CMediaType* pPartial) const {
  if (pPartial->majortype != GUID_NULL && majortype != pPartial->majortype) return false;
  if (pPartial->subtype != GUID_NULL && subtype != pPartial->subtype) return false;
  // The format block counts only when the partial type names a format type. If it names one with
  // an empty block, only a type with an empty block fits.
  if (pPartial->formattype != GUID_NULL) {
    if (formattype != pPartial->formattype) return false;
    if (cbFormat != pPartial->cbFormat) return false;
    if (cbFormat != 0 && memcmp(pbFormat, pPartial->pbFormat, cbFormat) != 0) return false;
  }
  return true;
}
