// The frame eater's negotiation steps called on the object itself (linked into this program):
// type checks, offered types, output buffer sizing, seeking pass-through lifetime.
#include <gtest/gtest.h>

#include <vector>

#include "media_types.h"
#include "mivo_module.h"
#include "test_source.h"
#include "video_frame_eater.h"

using namespace mivo_test;

namespace {

// Grants what a test says, whatever it is asked for; records the request.
class CFakeAllocator : public IMemAllocator {
 public:
  // The last request seen, stored before setResult is looked at, so a refused request is recorded
  // too.
  ALLOCATOR_PROPERTIES requested = {};
  // GetProperties answers with this even while grantRequest is set, so it stays all zero until a
  // test fills it.
  ALLOCATOR_PROPERTIES granted = {};
  bool grantRequest = true;  // else grant `granted`
  HRESULT setResult = S_OK;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
      *ppv = static_cast<IMemAllocator*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants because the object lives on a test's stack: no number of Release
  // calls may delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override {
    requested = *pRequest;
    // A refusal returns before pActual is written, as the caller may not rely on it after a
    // failure.
    if (FAILED(setResult)) return setResult;
    *pActual = grantRequest ? *pRequest : granted;
    return S_OK;
  }
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override {
    *pProps = granted;
    return S_OK;
  }
  STDMETHODIMP Commit() override { return S_OK; }
  STDMETHODIMP Decommit() override { return S_OK; }
  // Only buffer negotiation is exercised with this allocator, so it has no samples to hand out.
  STDMETHODIMP GetBuffer(IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP ReleaseBuffer(IMediaSample*) override { return S_OK; }
};

// Returns the filter with one reference, owned by the caller and given back through
// ReleaseFrameEater. A CUnknown starts with a count of zero, so without the NonDelegatingAddRef
// the first AddRef and Release pair from outside would delete it.
CVideoFrameEater* NewFrameEater() {
  HRESULT hr = S_OK;  // as the class object sets it; the constructor writes it only on failure
  CUnknown* object = CVideoFrameEater::CreateInstance(nullptr, &hr);
  EXPECT_EQ(hr, S_OK);
  object->NonDelegatingAddRef();
  return static_cast<CVideoFrameEater*>(object);
}

// The cast picks one of the interfaces the filter inherits, each with its own Release. The last
// reference deletes the object, so the pointer must not be used afterwards.
void ReleaseFrameEater(CVideoFrameEater* filter) { static_cast<IBaseFilter*>(filter)->Release(); }

// Our source, connected to the frame eater's input, in the platform's graph manager.
struct ConnectedInput {
  // Creates both filters, adds them to the graph and connects them with exactly this type. The
  // buffer count and size go to the source and become what its allocator holds. EXPECT is used
  // because ASSERT returns from the function, which a constructor does not allow.
  explicit ConnectedInput(const CMediaType& mt, long buffers = 3, long size = 100000) : type(mt) {
    filter = NewFrameEater();
    source = CTestSource::Create(mt, buffers, size);
    EXPECT_EQ(graph.Create(), S_OK);
    graph.Add(source, L"source");
    graph.Add(filter, L"eater");
    EXPECT_EQ(graph.Connect(source, filter, &mt), S_OK);
  }
  // The graph lets go of both filters first, then the references taken at creation are given back.
  // Releasing a filter's own reference while the graph is still connected would leave its
  // destruction to the graph.
  ~ConnectedInput() {
    graph.Release();
    source->Release();
    ReleaseFrameEater(filter);
  }
  // Declared first, so COM is initialized before the other members are built and left only after
  // they are destroyed.
  ComInit com;
  CMediaType type;
  Graph graph;
  CTestSource* source = nullptr;
  CVideoFrameEater* filter = nullptr;
};

}  // namespace

// Each accepted subtype goes through three stages on one media type: complete, then without its
// format block, then with an audio major type. The changes add up, so the last stage fails for the
// major type alone, the stripped block having just been accepted.
TEST(FrameEaterNegotiation, AcceptsThirteenVideoSubtypesAndRefusesTheRestWithInvalidArg) {
  const GUID* accepted[] = {
      &MEDIASUBTYPE_YUYV,   &MEDIASUBTYPE_IYUV,   &MEDIASUBTYPE_YVU9,   &MEDIASUBTYPE_Y411,  &MEDIASUBTYPE_Y41P,
      &MEDIASUBTYPE_YUY2,   &MEDIASUBTYPE_UYVY,   &MEDIASUBTYPE_YV12,   &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32,
      &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB555, &MEDIASUBTYPE_ARGB32,
  };
  const GUID* refused[] = {&MEDIASUBTYPE_RGB8, &MEDIASUBTYPE_NV12, &MEDIASUBTYPE_MJPG,
                           &MEDIASUBTYPE_YVYU, &MEDIASUBTYPE_PCM,  &GUID_NULL};
  // The check needs neither a graph nor a connected pin, so one bare filter serves all the
  // subtypes.
  CVideoFrameEater* filter = NewFrameEater();
  for (const GUID* subtype : accepted) {
    CMediaType mt = VideoType(*subtype, 32, 16, 333333);
    EXPECT_EQ(filter->CheckInputType(&mt), S_OK) << subtype->Data1;
    // The format block is not looked at.
    mt.SetFormatType(&GUID_NULL);
    mt.ResetFormatBuffer();
    EXPECT_EQ(filter->CheckInputType(&mt), S_OK) << subtype->Data1;
    // Only video.
    mt.SetType(&MEDIATYPE_Audio);
    EXPECT_EQ(filter->CheckInputType(&mt), E_INVALIDARG) << subtype->Data1;
  }
  // GUID_NULL, an unspecified subtype, is refused like an unknown one: the input wants a definite
  // format.
  for (const GUID* subtype : refused) {
    CMediaType mt = VideoType(*subtype, 32, 16, 333333);
    EXPECT_EQ(filter->CheckInputType(&mt), E_INVALIDARG) << subtype->Data1;
  }
  CMediaType pcm = PcmType(44100, 2);
  EXPECT_EQ(filter->CheckInputType(&pcm), E_INVALIDARG);
  ReleaseFrameEater(filter);
}

TEST(FrameEaterNegotiation, OutputTypeMustBeTheInputType) {
  CVideoFrameEater* filter = NewFrameEater();
  const CMediaType in = VideoType(MEDIASUBTYPE_YUY2, 32, 16, 333333);
  CMediaType same = in;
  EXPECT_EQ(filter->CheckTransform(&in, &same), S_OK);
  CMediaType partial(&MEDIATYPE_Video);  // subtype and format left open
  EXPECT_EQ(filter->CheckTransform(&in, &partial), S_OK);
  // Only the frame duration in the format block differs, 400000 against 333333, so the block's
  // contents are compared and not just the GUIDs.
  CMediaType otherRate = VideoType(MEDIASUBTYPE_YUY2, 32, 16, 400000);
  EXPECT_EQ(filter->CheckTransform(&in, &otherRate), VFW_E_TYPE_NOT_ACCEPTED);
  CMediaType otherSubtype = VideoType(MEDIASUBTYPE_UYVY, 32, 16, 333333);
  EXPECT_EQ(filter->CheckTransform(&in, &otherSubtype), VFW_E_TYPE_NOT_ACCEPTED);
  // Growing the block keeps its leading bytes, so this type is refused although everything the
  // input's block holds is still there: the length counts as well.
  CMediaType longerBlock = in;
  longerBlock.ReallocFormatBuffer(in.FormatLength() + 4);
  EXPECT_EQ(filter->CheckTransform(&in, &longerBlock), VFW_E_TYPE_NOT_ACCEPTED);
  ReleaseFrameEater(filter);
}

TEST(FrameEaterNegotiation, OffersTheInputTypeAtPositionZeroOnly) {
  // Without a connected input there is no type to offer, which is reported as an error and not as
  // an empty list.
  CVideoFrameEater* unconnected = NewFrameEater();
  CMediaType mt;
  EXPECT_EQ(unconnected->GetMediaType(0, &mt), E_UNEXPECTED);
  ReleaseFrameEater(unconnected);

  ConnectedInput c(VideoType(MEDIASUBTYPE_RGB24, 32, 16, 333333));
  // The two ends differ in kind: a negative position is an error, while one past the end yields
  // VFW_S_NO_MORE_ITEMS, a success code. Callers must compare with S_OK, since FAILED would not
  // notice it.
  EXPECT_EQ(c.filter->GetMediaType(-1, &mt), E_INVALIDARG);
  EXPECT_EQ(c.filter->GetMediaType(1, &mt), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(c.filter->GetMediaType(0, &mt), S_OK);
  EXPECT_TRUE(mt == c.type);  // format block included: the frame duration is not rewritten
}

TEST(FrameEaterNegotiation, AsksTheOutputAllocatorForExactlyTheInputAllocatorsBuffers) {
  // The sizes are copied from the input pin's allocator, so an unconnected filter has nothing to
  // ask for and fails.
  CVideoFrameEater* unconnected = NewFrameEater();
  CFakeAllocator fake;
  ALLOCATOR_PROPERTIES prop = {};
  EXPECT_EQ(unconnected->DecideBufferSize(&fake, &prop), E_UNEXPECTED);
  ReleaseFrameEater(unconnected);

  ConnectedInput c(VideoType(MEDIASUBTYPE_YUY2, 32, 16, 333333), 3, 100000);
  ALLOCATOR_PROPERTIES input = {};
  // Reading the source's allocator first makes sure that it really holds 3 buffers of 100000
  // bytes, so the comparisons below are not between zeros.
  ASSERT_EQ(c.source->Allocator()->GetProperties(&input), S_OK);
  ASSERT_EQ(input.cBuffers, 3);
  ASSERT_EQ(input.cbBuffer, 100000);

  prop = {99, 99, 99, 99};  // whatever downstream asked for is replaced
  EXPECT_EQ(c.filter->DecideBufferSize(&fake, &prop), S_OK);
  EXPECT_EQ(fake.requested.cBuffers, input.cBuffers);
  EXPECT_EQ(fake.requested.cbBuffer, input.cbBuffer);
  EXPECT_EQ(fake.requested.cbAlign, input.cbAlign);
  EXPECT_EQ(fake.requested.cbPrefix, input.cbPrefix);

  // What an allocator grants although it was asked for 3 buffers of 100000 bytes. SetProperties
  // succeeds in each case, so the filter has to compare the granted values itself: one buffer or
  // one byte short is a failure, more is fine.
  struct Grant {
    const char* name;
    long buffers, size;
    HRESULT expected;
  };
  const Grant grants[] = {
      {"fewer buffers", 2, 100000, E_FAIL},
      {"smaller buffers", 3, 99999, E_FAIL},
      {"more and larger", 4, 200000, S_OK},
  };
  for (const Grant& g : grants) {
    SCOPED_TRACE(g.name);
    fake.grantRequest = false;
    fake.granted = {g.buffers, g.size, input.cbAlign, input.cbPrefix};
    prop = {};
    EXPECT_EQ(c.filter->DecideBufferSize(&fake, &prop), g.expected);
  }
  // The grant left over from the loop was large enough, so only the allocator's own error can fail
  // this call, and it must come back unchanged.
  fake.setResult = VFW_E_ALREADY_COMMITTED;
  EXPECT_EQ(c.filter->DecideBufferSize(&fake, &prop), VFW_E_ALREADY_COMMITTED);
}

TEST(FrameEaterNegotiation, SeekingPassThroughIsMadeOnceThePinsExistAndNotKeptOnFailure) {
  ComInit com;
  CVideoFrameEater* filter = NewFrameEater();
  IUnknown* outer = static_cast<IBaseFilter*>(filter);
  // Counts the live base class objects in this program. Later counts are compared with it to see
  // whether a pass-through was created, shared or left behind.
  const LONG live = CBaseObject::ObjectsActive();

  // A non-null start value shows that the failing query itself clears the pointer.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(outer->QueryInterface(IID_IMediaSeeking, &p), E_POINTER);  // no input pin to pass to yet
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(outer->QueryInterface(IID_IMediaPosition, &p), E_POINTER);
  EXPECT_EQ(CBaseObject::ObjectsActive(), live) << "a failed pass-through was kept";

  ASSERT_NE(filter->GetPin(0), nullptr);  // the pins come to exist
  // The pins are counted objects too, so a new baseline is needed once GetPin has created them.
  const LONG withPins = CBaseObject::ObjectsActive();
  {
    // The interfaces live in this inner scope so that their references on the filter are gone
    // before ReleaseFrameEater gives back the last one.
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(outer->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(CBaseObject::ObjectsActive(), withPins + 1);
    ComPtr<IMediaSeeking> again;
    ASSERT_EQ(outer->QueryInterface(IID_IMediaSeeking, again.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(again.Get(), seeking.Get());
    ComPtr<IMediaPosition> position;
    ASSERT_EQ(outer->QueryInterface(IID_IMediaPosition, position.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(CBaseObject::ObjectsActive(), withPins + 1) << "one pass-through serves both";
    // Aggregated: it leads back to the filter.
    ComPtr<IBaseFilter> back;
    ASSERT_EQ(seeking.As(IID_IBaseFilter, &back), S_OK);
    EXPECT_EQ(back.Get(), static_cast<IBaseFilter*>(filter));
    // Nothing upstream yet: the request has nowhere to go.
    LONGLONG duration = 0;
    EXPECT_TRUE(FAILED(seeking->GetDuration(&duration)));
  }
  ReleaseFrameEater(filter);
}
