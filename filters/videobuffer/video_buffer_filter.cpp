#include "video_buffer_filter.h"

#include <dvdmedia.h>

#include <cstring>
#include <new>

#include "video_buffer_record.h"

using namespace mivo;

namespace {

// The header of a VIDEOINFOHEADER format block; false for any other block or a short one.
bool HeaderOfType(const AM_MEDIA_TYPE& mt, BITMAPINFOHEADER* header) {
  if (mt.formattype != FORMAT_VideoInfo || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER)) return false;
  *header = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
  return true;
}

// The header and source rectangle of a VIDEOINFOHEADER or VIDEOINFOHEADER2 block (whose header
// sits at its own offset, after the interlace and aspect fields); false for any other block or a
// short one, and for a VIDEOINFOHEADER2 whose samples hold one field each: half the rows.
bool FormatOfType(const AM_MEDIA_TYPE& mt, BITMAPINFOHEADER* header, RECT* source) {
  if (!mt.pbFormat) return false;
  if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    *header = vih->bmiHeader;
    *source = vih->rcSource;
    return true;
  }
  if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    const auto* vih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
    const DWORD fields = AMINTERLACE_IsInterlaced | AMINTERLACE_1FieldPerSample;
    if ((vih2->dwInterlaceFlags & fields) == fields) return false;
    *header = vih2->bmiHeader;
    *source = vih2->rcSource;
    return true;
  }
  return false;
}

// Where the pictures of a type lie in its samples; false when the type does not say it in a way
// the filter can read.
bool LayoutOfType(const AM_MEDIA_TYPE& mt, BITMAPINFOHEADER* header, InputPicture* picture) {
  BITMAPINFOHEADER h;
  RECT source;
  if (!FormatOfType(mt, &h, &source)) return false;
  VideoFormat format;
  format.biWidth = h.biWidth;
  format.biHeight = h.biHeight;
  format.biCompression = h.biCompression;
  format.biSizeImage = h.biSizeImage;
  format.sourceLeft = source.left;
  format.sourceTop = source.top;
  format.sourceRight = source.right;
  format.sourceBottom = source.bottom;
  if (!ReadInputLayout(format, picture)) return false;
  *header = h;
  return true;
}

}  // namespace

CVideoBufferFilter::CVideoBufferFilter(IUnknown* pOuter, HRESULT* phr)
    : CBufferingFilter(mivo::kVideoBufferFilterRecord.displayName, pOuter, CLSID_MivoVideoBufferFilter,
                       mivo::DEFAULT_VIDEO_BUFFER_COUNT.value, mivo::DEFAULT_VIDEO_COPY_BUFFER.value),
      CDroppedFramesReport(m_Statistics),
      m_bPacerStarted(0),
      m_pConvertBuffer(nullptr),
      m_cbConvertBuffer(0),
      m_dOutputRate(15.0),
      m_nOutputWidth(kOutputWidth),
      m_nOutputHeight(kOutputHeight),
      m_nOutputBitCount(kOutputBitCount),
      m_pFrameBuffer(nullptr),
      m_bFlushed(false) {
  m_Statistics.AddParts(MIVO_PART_PACER);
  memset(&m_bmiInput, 0, sizeof(m_bmiInput));
  CreateBufferingPins(L"Video buffer filter input pin", L"Video buffer filter output pin", phr);
}

CVideoBufferFilter::~CVideoBufferFilter() { FreeFrameBuffers(); }

HRESULT STDMETHODCALLTYPE CVideoBufferFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == IID_IAMDroppedFrames) return GetInterface(static_cast<IAMDroppedFrames*>(this), ppv);
  return CBufferingFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Only types whose frames the picture routines can convert and scale: a VIDEOINFOHEADER or
// VIDEOINFOHEADER2 whose compression is the subtype's own FOURCC, whose size they take, and whose
// rows' layout the block explains. Anything else would leave the filter without a picture to
// read, reading one it cannot bound, or reading it sheared; refused, the upstream pin can offer
// its next type.
HRESULT CVideoBufferFilter::CheckInputType(const CMediaType* mtIn) {
  if (mtIn->majortype != MEDIATYPE_Video) return E_FAIL;
  if (mtIn->subtype != MEDIASUBTYPE_YV12 && mtIn->subtype != MEDIASUBTYPE_YUY2 && mtIn->subtype != MEDIASUBTYPE_UYVY) {
    return E_FAIL;
  }
  BITMAPINFOHEADER header;
  InputPicture picture;
  if (!LayoutOfType(*mtIn, &header, &picture)) return E_FAIL;
  if (picture.fourcc != mtIn->subtype.Data1) return E_FAIL;
  return S_OK;
}

HRESULT CVideoBufferFilter::CheckTransform(const CMediaType*, const CMediaType* mtOut) {
  BITMAPINFOHEADER header;
  if (mtOut->majortype != MEDIATYPE_Video || mtOut->subtype != MEDIASUBTYPE_YV12 || !HeaderOfType(*mtOut, &header)) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  if (header.biWidth != m_nOutputWidth || header.biHeight != m_nOutputHeight || header.biCompression != kFourccYv12) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  return S_OK;
}

HRESULT CVideoBufferFilter::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;

  const LONG imageBytes = m_nOutputWidth * m_nOutputHeight * m_nOutputBitCount / 8;
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pMediaType->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!vih) return E_OUTOFMEMORY;
  memset(vih, 0, sizeof(VIDEOINFOHEADER));
  pMediaType->SetType(&MEDIATYPE_Video);
  pMediaType->SetSubtype(&MEDIASUBTYPE_YV12);
  pMediaType->SetFormatType(&FORMAT_VideoInfo);
  pMediaType->SetTemporalCompression(FALSE);
  pMediaType->SetSampleSize(static_cast<ULONG>(imageBytes));
  SetRect(&vih->rcSource, 0, 0, m_nOutputWidth, m_nOutputHeight);
  SetRect(&vih->rcTarget, 0, 0, m_nOutputWidth, m_nOutputHeight);
  vih->AvgTimePerFrame = static_cast<REFERENCE_TIME>(10000000.0 / m_dOutputRate);
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = m_nOutputWidth;
  vih->bmiHeader.biHeight = m_nOutputHeight;
  vih->bmiHeader.biPlanes = 3;
  vih->bmiHeader.biBitCount = static_cast<WORD>(m_nOutputBitCount);
  vih->bmiHeader.biCompression = kFourccYv12;
  vih->bmiHeader.biSizeImage = static_cast<DWORD>(imageBytes);
  return S_OK;
}

HRESULT CVideoBufferFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) {
  // Connection happens while stopped, so the receive lock is free; taken for the header's sake.
  if (direction == PINDIR_INPUT) {
    CAutoLock lock(&m_csReceive);
    memset(&m_bmiInput, 0, sizeof(m_bmiInput));
    m_Picture = InputPicture{};
    LayoutOfType(*pmt, &m_bmiInput, &m_Picture);
  }
  return S_OK;
}

// As the buffer filter: the upstream buffers' count (at least the setting), alignment and
// prefix; but every buffer holds a whole output frame, whatever the upstream frames' size.
HRESULT CVideoBufferFilter::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProp) {
  return DecideBufferSizeFromUpstream(pAllocator, pProp, BufferCount(), static_cast<LONG>(kOutputFrameBytes));
}

HRESULT CVideoBufferFilter::StartStreaming() { return AllocateFrameBuffers(m_Picture); }

HRESULT CVideoBufferFilter::StopStreaming() {
  m_bPacerStarted = 0;
  FreeFrameBuffers();
  return S_OK;
}

// A flush (a seek) ends the old time line: kept, the pacer would drop every frame of a stream that
// restarts at an earlier time until it caught up with the old one, or repeat frames after a jump.
HRESULT CVideoBufferFilter::EndFlush() {
  m_bFlushed = true;
  return CTransformFilter::EndFlush();
}

HRESULT CVideoBufferFilter::Receive(IMediaSample* pSample) {
  if (m_bFlushed.exchange(false)) m_bPacerStarted = 0;
  const bool media = IsMediaSample();
  // Before anything else may drop the sample: the frames after it are described by its type.
  if (media) TakeAttachedType(pSample);
  const LONG copy = CopyBuffer();
  if (copy == 0) {
    if (media) m_Statistics.NotDelivered(MIVO_DROPPED);
    return S_OK;
  }
  if (!media) return m_pOutput->Deliver(pSample);

  HRESULT hr = EnsureFrameBuffers();
  if (FAILED(hr)) {
    m_Statistics.NotDelivered(MIVO_NO_BUFFER);
    return hr;
  }

  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT hrTime = pSample->GetTime(&start, &stop);
  // A sample without times gives the pacer nothing to schedule, before or after it started:
  // it is never delivered and the pacer is left as it was.
  if (FAILED(hrTime)) {
    m_Statistics.NotDelivered(MIVO_REJECTED);
    return hrTime;
  }
  const double seconds = SecondsFromReferenceTime(start);
  if (!m_bPacerStarted) {
    m_Pacer.Reset(seconds, kMaxCopies, m_dOutputRate);
    m_bPacerStarted = 1;
  }
  const int copies = m_Pacer.CopiesFor(seconds);
  m_Statistics.CountPacing(copies, m_Pacer.LastLag());
  if (copies <= 0) return hrTime;
  // A frame that cannot be read whole is not delivered: an older picture under this frame's
  // times would be a lie, and the pacer has already counted it, so the schedule stays on time.
  if (PrepareFrame(pSample) != S_OK) {
    m_Statistics.NotDelivered(MIVO_REJECTED, copies);
    return hrTime;
  }

  for (int k = 0; k < copies; ++k) {
    hr = DeliverTransformed(pSample);
    if (hr != S_OK) {
      // The later copies are not tried: counted, so every copy the pacer granted is accounted for.
      m_Statistics.NotDelivered(MIVO_DISCARDED, copies - k - 1);
      break;
    }
  }
  return hr;
}

void CVideoBufferFilter::TakeAttachedType(IMediaSample* pSample) {
  AM_MEDIA_TYPE* pmt = nullptr;
  if (pSample->GetMediaType(&pmt) != S_OK || !pmt) return;
  // The input pin has already checked the type, so its layout reads; the frames from this one
  // on lie as it says, whatever their stride was before.
  InputPicture picture;
  BITMAPINFOHEADER header;
  if (LayoutOfType(*pmt, &header, &picture)) {
    m_bmiInput = header;
    m_Picture = picture;
  }
  DeleteMediaType(pmt);
}

// Reallocates when the arriving pictures outgrow the conversion buffer, and after a failed
// reallocation tries again with each sample, so a later, smaller type can resume the stream.
HRESULT CVideoBufferFilter::EnsureFrameBuffers() {
  if (m_pFrameBuffer && static_cast<size_t>(m_cbConvertBuffer) >= ConvertBufferBytes(m_Picture)) return S_OK;
  return AllocateFrameBuffers(m_Picture);
}

// The conversion buffer holds the visible picture: packed rows are read in place, whatever
// their stride.
HRESULT CVideoBufferFilter::AllocateFrameBuffers(const InputPicture& picture) {
  FreeFrameBuffers();
  const size_t convertBytes = ConvertBufferBytes(picture);
  m_pFrameBuffer = new (std::nothrow) BYTE[kOutputFrameBytes]();
  if (!m_pFrameBuffer) return E_OUTOFMEMORY;
  if (convertBytes > 0) {
    m_pConvertBuffer = new (std::nothrow) BYTE[convertBytes]();
    if (!m_pConvertBuffer) {
      FreeFrameBuffers();
      return E_OUTOFMEMORY;
    }
  }
  m_cbConvertBuffer = static_cast<LONG>(convertBytes);
  return S_OK;
}

void CVideoBufferFilter::FreeFrameBuffers() {
  delete[] m_pFrameBuffer;
  m_pFrameBuffer = nullptr;
  delete[] m_pConvertBuffer;
  m_pConvertBuffer = nullptr;
  m_cbConvertBuffer = 0;
}

// S_FALSE when the sample does not hold the whole picture its header describes: only bytes
// inside both the sample's actual length and its buffer are ever read.
HRESULT CVideoBufferFilter::PrepareFrame(IMediaSample* pSample) {
  BYTE* source = nullptr;
  if (FAILED(pSample->GetPointer(&source)) || !source) return S_FALSE;
  const long length = pSample->GetActualDataLength();
  if (length < 0 || length > pSample->GetSize()) return S_FALSE;
  const InputPicture& picture = m_Picture;
  if (!m_pFrameBuffer || picture.frameBytes == 0) return S_FALSE;
  if (static_cast<size_t>(m_cbConvertBuffer) < ConvertBufferBytes(picture)) return S_FALSE;
  return PrepareOutputPicture(source, static_cast<size_t>(length), picture, m_pConvertBuffer, m_pFrameBuffer) ? S_OK
                                                                                                              : S_FALSE;
}

HRESULT CVideoBufferFilter::Transform(IMediaSample* pIn, IMediaSample* pOut) {
  BYTE* source = nullptr;
  BYTE* destination = nullptr;
  pIn->GetPointer(&source);
  pOut->GetPointer(&destination);
  if (!source || !destination || !m_pFrameBuffer) return E_FAIL;
  // The negotiation asks for whole frames; a buffer that is still smaller is never written past.
  if (pOut->GetSize() < static_cast<long>(kOutputFrameBytes)) return E_FAIL;
  FilterOutputPicture(m_pFrameBuffer, destination);
  pOut->SetActualDataLength(static_cast<long>(kOutputFrameBytes));
  return S_OK;
}

STDMETHODIMP CVideoBufferFilter::GetPages(CAUUID* pPages) {
  return FillPageList(pPages, mivo::kVideoBufferFilterPages);
}
