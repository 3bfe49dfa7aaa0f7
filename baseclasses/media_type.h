// AM_MEDIA_TYPE with owned format block, and the free functions hosts use on raw types.
#pragma once
#include <windows.h>
#include "platform.h"

void FreeMediaType(AM_MEDIA_TYPE& mt);
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
HRESULT CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource);
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc);

class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  explicit CMediaType(const GUID* majortype);
  CMediaType(const AM_MEDIA_TYPE& rt, HRESULT* phr = nullptr);
  CMediaType(const CMediaType& rt, HRESULT* phr = nullptr);
  ~CMediaType();

  CMediaType& operator=(const AM_MEDIA_TYPE& rt);
  CMediaType& operator=(const CMediaType& rt);
  bool operator==(const CMediaType& rt) const;
  bool operator!=(const CMediaType& rt) const { return !(*this == rt); }

  HRESULT Set(const AM_MEDIA_TYPE& rt);
  HRESULT Set(const CMediaType& rt) { return Set(static_cast<const AM_MEDIA_TYPE&>(rt)); }

  void SetType(const GUID* p) { majortype = *p; }
  void SetSubtype(const GUID* p) { subtype = *p; }
  void SetFormatType(const GUID* p) { formattype = *p; }
  void SetSampleSize(ULONG sz);
  void SetVariableSize() { bFixedSizeSamples = FALSE; }
  void SetTemporalCompression(BOOL b) { bTemporalCompression = b; }

  BYTE* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  // Replaces the format block with a copy of length bytes; false when memory runs out.
  bool SetFormat(const BYTE* pFormat, ULONG length);
  // Makes the format block exactly length bytes (zero-filled when new); null on failure.
  BYTE* AllocFormatBuffer(ULONG length);
  // Keeps the first bytes of the old block when growing; null on failure.
  BYTE* ReallocFormatBuffer(ULONG length);
  void ResetFormatBuffer();
  void InitMediaType();

  // True when this type fits the partial type pmt: its non-null GUIDs and format match.
  bool MatchesPartial(const CMediaType* pPartial) const;
  bool IsPartiallySpecified() const;
};
