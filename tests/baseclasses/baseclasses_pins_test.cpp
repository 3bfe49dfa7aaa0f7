// Pins of the base classes by direct calls: connection and reconnection, the queries on an
// unconnected pin, enumerators, allocator negotiation both ways, the in-place type pass-through.
#include "baseclasses_filters.h"

using namespace mivo_test;

namespace {

// ConnectionMediaType gives the caller a format block to free, so the subtype is copied out before
// FreeMediaType. An unconnected pin yields GUID_NULL.
GUID SubtypeOf(IPin* pin) {
  AM_MEDIA_TYPE mt = {};
  if (pin->ConnectionMediaType(&mt) != S_OK) return GUID_NULL;
  GUID subtype = mt.subtype;
  FreeMediaType(mt);
  return subtype;
}

// ConnectedTo adds a reference to the peer it returns. The ComPtr drops it on return, so asking
// leaves no count behind for the leak check in TearDown.
bool IsConnected(IPin* pin) {
  ComPtr<IPin> peer;
  return pin->ConnectedTo(peer.ReleaseAndGetAddressOf()) == S_OK;
}

// Each pin keeps its own half of a connection, so both must be told. The peer goes first, because
// out can no longer name it once it has disconnected. Both filters have to be stopped beforehand,
// or Disconnect answers VFW_E_NOT_STOPPED. On an unconnected pin this does nothing.
void DisconnectBoth(IPin* out) {
  ComPtr<IPin> peer;
  if (out->ConnectedTo(peer.ReleaseAndGetAddressOf()) == S_OK) peer->Disconnect();
  out->Disconnect();
}

// Source -> copy filter, connected; the copy filter offers three subtypes on its output.
struct CopyFixture {
  // Adopt takes over the reference that Create already added. The filter's output is left
  // unconnected, so each test makes that connection on its own terms.
  CopyFixture() {
    source = ComPtr<CTestSource>::Adopt(CTestSource::Create(Pcm()));
    filter = ComPtr<CCopyFilter>::Adopt(CCopyFilter::Create());
    sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
    // The order matters: GetMediaType(i) offers entry i, so tests that connect without a type
    // expect PCM first, then kSubtypeAlt1, then kSubtypeAlt2.
    filter->outputSubtypes = {MEDIASUBTYPE_PCM, kSubtypeAlt1, kSubtypeAlt2};
    CMediaType mt = Pcm();
    EXPECT_EQ(source->OutputPin()->Connect(filter->In(), &mt), S_OK);
  }
  // Runs even when a failed ASSERT leaves the test early. Everything stops before anything is
  // disconnected, since a pin of a paused or running filter refuses to let go, and connected pins
  // would keep each other's filters alive past the leak check.
  ~CopyFixture() {
    sink->Stop();
    filter->Stop();
    source->Stop();
    DisconnectBoth(filter->Out());
    DisconnectBoth(source->OutputPin());
  }
  ComPtr<CTestSource> source;
  ComPtr<CCopyFilter> filter;
  ComPtr<CTestSink> sink;
};

struct ConnectCase {
  const char* name;
  const GUID* major;    // null: no type given to Connect
  const GUID* subtype;  // GUID_NULL members make the type partial
  const GUID* format;
  std::vector<GUID> sinkTakes;  // empty: any
  HRESULT expected;
  // Compared only when expected is a success code; failing rows hold GUID_NULL as a filler.
  GUID connectedSubtype;
};

// The two failure codes tell two paths apart. A full type is tried alone, so a refusal comes back
// as VFW_E_TYPE_NOT_ACCEPTED. A partial or absent type makes the pin walk its offers, and running
// out of them gives VFW_E_NO_ACCEPTABLE_TYPES. In "major only", for example, the sink refuses PCM,
// the first offer, and takes kSubtypeAlt1, the second.
const ConnectCase kConnectCases[] = {
    {"no type: the first offered", nullptr, nullptr, nullptr, {}, S_OK, MEDIASUBTYPE_PCM},
    {"no type: the first the sink takes", nullptr, nullptr, nullptr, {kSubtypeAlt2}, S_OK, kSubtypeAlt2},
    {"major only", &MEDIATYPE_Audio, &GUID_NULL, &GUID_NULL, {kSubtypeAlt1, kSubtypeAlt2}, S_OK, kSubtypeAlt1},
    {"major and subtype", &MEDIATYPE_Audio, &kSubtypeAlt2, &GUID_NULL, {}, S_OK, kSubtypeAlt2},
    {"full type", &MEDIATYPE_Audio, &kSubtypeAlt1, &FORMAT_WaveFormatEx, {}, S_OK, kSubtypeAlt1},
    {"full type the filter refuses",
     &MEDIATYPE_Video,
     &kSubtypeAlt1,
     &FORMAT_WaveFormatEx,
     {},
     VFW_E_TYPE_NOT_ACCEPTED,
     GUID_NULL},
    {"full type the sink refuses",
     &MEDIATYPE_Audio,
     &kSubtypeAlt1,
     &FORMAT_WaveFormatEx,
     {kSubtypeAlt2},
     VFW_E_TYPE_NOT_ACCEPTED,
     GUID_NULL},
    {"partial type nothing offered matches",
     &MEDIATYPE_Video,
     &GUID_NULL,
     &GUID_NULL,
     {},
     VFW_E_NO_ACCEPTABLE_TYPES,
     GUID_NULL},
    {"no type the sink takes",
     nullptr,
     nullptr,
     nullptr,
     {MEDIASUBTYPE_IEEE_FLOAT},
     VFW_E_NO_ACCEPTABLE_TYPES,
     GUID_NULL},
};

}  // namespace

// Every row gets a fixture of its own, so a refused connection cannot influence the next row.
TEST_F(BaseClassesTest, ConnectWithFullPartialAndNoType) {
  for (const ConnectCase& c : kConnectCases) {
    SCOPED_TRACE(c.name);
    CopyFixture f;
    std::vector<GUID> takes = c.sinkTakes;
    f.sink->acceptType = [takes](const CMediaType& mt) {
      if (takes.empty()) return true;
      for (const GUID& g : takes)
        if (mt.subtype == g) return true;
      return false;
    };
    CMediaType mt;
    // The row's GUIDs overwrite those of a complete PCM type. When major is null, mt stays unused
    // and Connect receives a null pointer instead.
    if (c.major) {
      mt = Pcm();
      mt.SetType(c.major);
      mt.SetSubtype(c.subtype);
      mt.SetFormatType(c.format);
      // Pcm() left a WAVEFORMATEX in the type. A row without a format type must not carry that
      // block along, or the type would be only half partial.
      if (*c.format == GUID_NULL) mt.ResetFormatBuffer();
    }
    HRESULT hr = f.filter->Out()->Connect(f.sink->InputPin(), c.major ? &mt : nullptr);
    EXPECT_EQ(hr, c.expected);
    if (SUCCEEDED(c.expected)) {
      EXPECT_EQ(SubtypeOf(f.filter->Out()), c.connectedSubtype);
      EXPECT_EQ(SubtypeOf(f.sink->InputPin()), c.connectedSubtype);
      // A raw pointer serves for the identity check, so the reference ConnectedTo added has to be
      // released by hand.
      IPin* peer = nullptr;
      ASSERT_EQ(f.filter->Out()->ConnectedTo(&peer), S_OK);
      EXPECT_EQ(peer, f.sink->InputPin());
      peer->Release();
    } else {
      // A failed attempt leaves nothing half connected on either side.
      EXPECT_FALSE(IsConnected(f.filter->Out()));
      EXPECT_FALSE(IsConnected(f.sink->InputPin()));
      EXPECT_EQ(f.filter->OutputPin()->PeekAllocator(), nullptr);
    }
  }
}

TEST_F(BaseClassesTest, UnconnectedPinAnswersNotConnected) {
  auto filter = ComPtr<CCopyFilter>::Adopt(CCopyFilter::Create());
  for (IPin* pin : {filter->In(), filter->Out()}) {
    // The junk pointer here and the 0xCD fill below make sure the outputs are really cleared on
    // failure, not merely left as the caller set them.
    IPin* peer = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(pin->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(peer, nullptr);
    AM_MEDIA_TYPE mt;
    memset(&mt, 0xCD, sizeof(mt));
    EXPECT_EQ(pin->ConnectionMediaType(&mt), VFW_E_NOT_CONNECTED);
    // These three members matter because a caller may free the type even after a failed call;
    // stale values would make it free a wild pointer.
    EXPECT_EQ(mt.cbFormat, 0u);
    EXPECT_EQ(mt.pbFormat, nullptr);
    EXPECT_EQ(mt.pUnk, nullptr);
    EXPECT_EQ(pin->ConnectedTo(nullptr), E_POINTER);
    EXPECT_EQ(pin->ConnectionMediaType(nullptr), E_POINTER);
    // Disconnecting an unconnected pin is a success code, not an error, so cleanup code may call
    // it without asking first.
    EXPECT_EQ(pin->Disconnect(), S_FALSE);
  }
  filter.Reset();
}

TEST_F(BaseClassesTest, ConnectRefusesWhenConnectedRunningOrWrongWay) {
  CopyFixture f;
  CMediaType mt = Pcm();
  EXPECT_EQ(f.filter->Out()->Connect(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(f.filter->Out()->Connect(f.source->OutputPin(), nullptr), VFW_E_INVALID_DIRECTION);
  EXPECT_FALSE(IsConnected(f.filter->Out()));
  ASSERT_EQ(f.filter->Out()->Connect(f.sink->InputPin(), nullptr), S_OK);

  // An existing connection is refused from the connecting output on either side of the filter, and
  // also when ReceiveConnection is called directly on the input.
  EXPECT_EQ(f.filter->Out()->Connect(f.sink->InputPin(), nullptr), VFW_E_ALREADY_CONNECTED);
  EXPECT_EQ(f.source->OutputPin()->Connect(f.filter->In(), &mt), VFW_E_ALREADY_CONNECTED);
  EXPECT_EQ(f.filter->In()->ReceiveConnection(f.source->OutputPin(), &mt), VFW_E_ALREADY_CONNECTED);

  ASSERT_EQ(f.sink->Pause(), S_OK);
  ASSERT_EQ(f.filter->Pause(), S_OK);
  ASSERT_EQ(f.source->Pause(), S_OK);
  // Paused already counts as not stopped. The same answer is expected again below once the filter
  // runs.
  EXPECT_EQ(f.filter->In()->Disconnect(), VFW_E_NOT_STOPPED);
  EXPECT_EQ(f.filter->Out()->Disconnect(), VFW_E_NOT_STOPPED);
  ASSERT_EQ(f.filter->Run(0), S_OK);
  EXPECT_EQ(f.filter->Out()->Disconnect(), VFW_E_NOT_STOPPED);
  EXPECT_TRUE(IsConnected(f.filter->Out()));
  EXPECT_TRUE(IsConnected(f.filter->In()));

  ASSERT_EQ(f.sink->Stop(), S_OK);
  ASSERT_EQ(f.filter->Stop(), S_OK);
  ASSERT_EQ(f.source->Stop(), S_OK);
  // The second call finds nothing left to undo and answers S_FALSE. The sink's pin still holds its
  // own half, which is why its Disconnect below is S_OK.
  EXPECT_EQ(f.filter->Out()->Disconnect(), S_OK);
  EXPECT_EQ(f.filter->Out()->Disconnect(), S_FALSE);
  EXPECT_EQ(f.sink->InputPin()->Disconnect(), S_OK);

  // An unconnected pin of a filter that is not stopped cannot connect either.
  ASSERT_EQ(f.filter->Pause(), S_OK);
  // Both pins are free and the sink is stopped, so the filter's paused state is the only reason
  // left to refuse.
  EXPECT_EQ(f.filter->Out()->Connect(f.sink->InputPin(), nullptr), VFW_E_NOT_STOPPED);
  EXPECT_FALSE(IsConnected(f.sink->InputPin()));
  ASSERT_EQ(f.filter->Stop(), S_OK);
}

TEST_F(BaseClassesTest, ReconnectsWithAnotherTypeAndAllocator) {
  CopyFixture f;
  ASSERT_EQ(f.filter->Out()->Connect(f.sink->InputPin(), nullptr), S_OK);
  EXPECT_EQ(SubtypeOf(f.filter->Out()), MEDIASUBTYPE_PCM);
  // The allocator belongs to the connection: it is present after Connect and gone after the
  // disconnect, so the next connection negotiates afresh.
  EXPECT_NE(f.filter->OutputPin()->PeekAllocator(), nullptr);
  DisconnectBoth(f.filter->Out());
  EXPECT_EQ(f.filter->OutputPin()->PeekAllocator(), nullptr);

  // The Connect call stays the same, but the sink now turns down PCM and kSubtypeAlt1, so the walk
  // through the offers ends at the third type. This rule also holds for the streaming part below.
  f.sink->acceptType = [](const CMediaType& mt) { return mt.subtype == kSubtypeAlt2; };
  ASSERT_EQ(f.filter->Out()->Connect(f.sink->InputPin(), nullptr), S_OK);
  EXPECT_EQ(SubtypeOf(f.filter->Out()), kSubtypeAlt2);
  EXPECT_EQ(SubtypeOf(f.sink->InputPin()), kSubtypeAlt2);

  // The input reconnects too, and streaming works on the new connection.
  DisconnectBoth(f.filter->Out());
  DisconnectBoth(f.source->OutputPin());
  CMediaType mt = Pcm();
  ASSERT_EQ(f.source->OutputPin()->Connect(f.filter->In(), &mt), S_OK);
  ASSERT_EQ(f.filter->Out()->Connect(f.sink->InputPin(), nullptr), S_OK);
  ASSERT_EQ(f.sink->Pause(), S_OK);
  ASSERT_EQ(f.filter->Pause(), S_OK);
  ASSERT_EQ(f.source->Pause(), S_OK);
  // The payload is the 16 bytes 3 to 18. The count is read straight after Send without a wait,
  // which relies on the sample reaching the sink on the calling thread.
  EXPECT_EQ(f.source->Send(Spec(16, 3)), S_OK);
  ASSERT_EQ(f.sink->SampleCount(), 1u);
  EXPECT_EQ(f.sink->Samples()[0].payload, Bytes(16, 3));
}

TEST_F(BaseClassesTest, PinEnumeratorClonesSkipsAndResets) {
  auto filter = ComPtr<CCopyFilter>::Adopt(CCopyFilter::Create());
  IEnumPins* e = nullptr;
  ASSERT_EQ(filter->EnumPins(&e), S_OK);
  IPin* pins[3] = {};
  ULONG fetched = 99;
  // Without a fetched pointer the caller could not learn of a short read, so asking for more than
  // one item is refused. The cursor does not move: the next call still gets both pins.
  EXPECT_EQ(e->Next(2, pins, nullptr), E_INVALIDARG);
  // A short read is S_FALSE yet still hands over what there was, here two of three. Those
  // references belong to the caller and must be released.
  EXPECT_EQ(e->Next(3, pins, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(pins[0], filter->In());
  EXPECT_EQ(pins[1], filter->Out());
  pins[0]->Release();
  pins[1]->Release();
  EXPECT_EQ(e->Next(1, pins, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  EXPECT_EQ(e->Reset(), S_OK);
  // The cursor now stands at 1, and the clone starts from there. The original then moves on to 2
  // without taking the clone with it.
  EXPECT_EQ(e->Skip(1), S_OK);
  IEnumPins* clone = nullptr;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  ASSERT_EQ(e->Next(1, pins, nullptr), S_OK);
  EXPECT_EQ(pins[0], filter->Out());
  pins[0]->Release();
  // The clone kept the position it was made at, apart from the original's later moves.
  ASSERT_EQ(clone->Next(1, pins, &fetched), S_OK);
  EXPECT_EQ(pins[0], filter->Out());
  pins[0]->Release();
  // The clone has read the second of two pins and stands at the end, so even one more is too many.
  // After Reset, skipping 2 lands exactly on the end and is S_OK.
  EXPECT_EQ(clone->Skip(1), S_FALSE);
  EXPECT_EQ(clone->Reset(), S_OK);
  EXPECT_EQ(clone->Skip(2), S_OK);
  EXPECT_EQ(clone->Skip(1), S_FALSE);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(5), S_FALSE);
  // Asked past the end, the cursor stayed at the start.
  ASSERT_EQ(e->Next(1, pins, &fetched), S_OK);
  EXPECT_EQ(pins[0], filter->In());
  pins[0]->Release();

  // A change of the filter's pins puts every enumerator out of step until it is reset.
  filter->IncrementPinVersion();
  EXPECT_EQ(e->Next(1, pins, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(e->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
  // Preset to junk so that the null check below proves a failed Clone clears its output.
  IEnumPins* stale = reinterpret_cast<IEnumPins*>(1);
  EXPECT_EQ(e->Clone(&stale), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(stale, nullptr);
  // Reset takes on the new pin version as well as returning to the start, so the enumerator is
  // usable again without being recreated.
  EXPECT_EQ(e->Reset(), S_OK);
  ASSERT_EQ(e->Next(1, pins, nullptr), S_OK);
  EXPECT_EQ(pins[0], filter->In());
  pins[0]->Release();
  clone->Release();
  e->Release();
  filter.Reset();
}

TEST_F(BaseClassesTest, MediaTypeEnumeratorClonesSkipsAndResets) {
  CopyFixture f;
  IEnumMediaTypes* e = nullptr;
  ASSERT_EQ(f.filter->Out()->EnumMediaTypes(&e), S_OK);
  AM_MEDIA_TYPE* types[4] = {};
  ULONG fetched = 0;
  ASSERT_EQ(e->Next(1, types, nullptr), S_OK);
  EXPECT_EQ(types[0]->subtype, MEDIASUBTYPE_PCM);
  EXPECT_EQ(types[0]->formattype, FORMAT_WaveFormatEx);
  EXPECT_EQ(types[0]->cbFormat, sizeof(WAVEFORMATEX));
  // Next allocates the structure itself as well as its format block. DeleteMediaType frees both,
  // whereas FreeMediaType would free only the contents.
  DeleteMediaType(types[0]);

  IEnumMediaTypes* clone = nullptr;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  ASSERT_EQ(e->Next(1, types, nullptr), S_OK);
  EXPECT_EQ(types[0]->subtype, kSubtypeAlt1);
  DeleteMediaType(types[0]);
  ASSERT_EQ(clone->Next(1, types, nullptr), S_OK);
  EXPECT_EQ(types[0]->subtype, kSubtypeAlt1);
  DeleteMediaType(types[0]);

  // The original has read two of three types, so asking for four yields the one left,
  // kSubtypeAlt2.
  ASSERT_EQ(e->Next(4, types, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(types[0]->subtype, kSubtypeAlt2);
  DeleteMediaType(types[0]);
  EXPECT_EQ(e->Skip(1), S_FALSE);

  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(2), S_OK);
  ASSERT_EQ(e->Next(1, types, nullptr), S_OK);
  EXPECT_EQ(types[0]->subtype, kSubtypeAlt2);
  DeleteMediaType(types[0]);
  // The clone stands at 2 with one type left, so skipping 5 is refused.
  EXPECT_EQ(clone->Skip(5), S_FALSE);

  // Types carry a version on the pin, as pins do on the filter. Raising it puts the clone out of
  // step until its Reset.
  f.filter->OutputPin()->IncrementTypeVersion();
  EXPECT_EQ(clone->Next(1, types, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(clone->Reset(), S_OK);
  ASSERT_EQ(clone->Next(1, types, nullptr), S_OK);
  EXPECT_EQ(types[0]->subtype, MEDIASUBTYPE_PCM);
  DeleteMediaType(types[0]);
  clone->Release();
  e->Release();

  // Without an input type there is nothing to offer.
  auto lone = ComPtr<CCopyFilter>::Adopt(CCopyFilter::Create());
  // Creating the enumerator still succeeds here; the lack of types shows only in Next, as S_FALSE
  // with nothing fetched.
  ASSERT_EQ(lone->Out()->EnumMediaTypes(&e), S_OK);
  EXPECT_EQ(e->Next(1, types, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  e->Release();
  lone.Reset();
}

// Skip over a filter's two pins and over a pin's three types: skipping to the end is S_OK;
// asked to skip more than remain, it is S_FALSE and the cursor stays where it was.
struct SkipCase {
  const char* name;
  ULONG before;  // skipped right after Reset, before the skip under test
  ULONG skip;    // in items beyond what remains: 0 exactly to the end, > 0 past it; or absolute
  bool relative;
  HRESULT expected;
  ULONG next;  // position Next then reads; kAtEnd: nothing left
};

// Both markers sit at the top of the ULONG range, far from any real position. kAtEnd - 1, which
// the readers below return for an item they do not recognise, matches no row's next value.
constexpr ULONG kAtEnd = ~0u;
constexpr ULONG kItems = ~0u - 1;  // "skip" stands for the items left, plus skip

// Rows hold for any target with at least two items, as they read position 1. In "far past the end"
// with three types, the count skipped is 3 + 0xFFFFFFF0 = 0xFFFFFFF3, which still fits a ULONG and
// so tests a huge skip, not a wrapped one.
const SkipCase kSkipCases[] = {
    {"nothing skipped", 0, 0, false, S_OK, 0},
    {"one of all", 0, 1, false, S_OK, 1},
    {"exactly to the end", 0, 0, true, S_OK, kAtEnd},
    {"one past the end leaves the start", 0, 1, true, S_FALSE, 0},
    {"far past the end leaves the start", 0, 0xFFFFFFF0u, true, S_FALSE, 0},
    {"from one, exactly to the end", 1, 0, true, S_OK, kAtEnd},
    {"from one, one past the end stays at one", 1, 1, true, S_FALSE, 1},
    {"at the end, nothing skipped", kItems, 0, false, S_OK, kAtEnd},
    {"at the end, one more", kItems, 1, false, S_FALSE, kAtEnd},
};

// The two enumerators through one table: skip, and identify what Next gives (kAtEnd for nothing).
struct SkipTarget {
  // Must equal the number of items really enumerated, since the relative skips and the expected
  // ends are worked out from it.
  ULONG count;
  std::function<HRESULT()> reset;
  std::function<HRESULT(ULONG)> skip;
  // Reads one item and returns its index, so it also moves the cursor on by one.
  std::function<ULONG()> next;
};

// Each row starts from Reset, so the rows do not depend on each other. A failed ASSERT leaves only
// this helper, not the test that called it.
void RunSkipCases(const SkipTarget& t) {
  for (const SkipCase& c : kSkipCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(t.reset(), S_OK);
    const ULONG before = c.before == kItems ? t.count : c.before;
    ASSERT_EQ(t.skip(before), S_OK);
    const ULONG left = t.count - before;
    // For three types, "from one, one past the end" has before 1 and left 2, so n is 3. Skip(3)
    // must answer S_FALSE, and the next read must still give index 1.
    const ULONG n = c.relative ? left + c.skip : c.skip;
    EXPECT_EQ(t.skip(n), c.expected);
    EXPECT_EQ(t.next(), c.next);
  }
  // The platform's own sequence: past the end refused, then exactly to the end.
  ASSERT_EQ(t.reset(), S_OK);
  EXPECT_EQ(t.skip(t.count + 1), S_FALSE);
  // This succeeds only if the refused skip left the cursor at the start; a cursor pushed to the
  // end would make it S_FALSE.
  EXPECT_EQ(t.skip(t.count), S_OK);
  EXPECT_EQ(t.next(), kAtEnd);
}

TEST_F(BaseClassesTest, EnumeratorsSkippingPastTheEndKeepTheirCursor) {
  {
    SCOPED_TRACE("pins");
    auto filter = ComPtr<CCopyFilter>::Adopt(CCopyFilter::Create());
    ComPtr<IEnumPins> e;
    ASSERT_EQ(filter->EnumPins(e.ReleaseAndGetAddressOf()), S_OK);
    // Uncounted pointers used for identity only; the filter keeps its pins alive while they are
    // compared.
    const IPin* pins[] = {filter->In(), filter->Out()};
    RunSkipCases({2, [&] { return e->Reset(); }, [&](ULONG n) { return e->Skip(n); },
                  [&]() -> ULONG {
                    IPin* pin = nullptr;
                    ULONG fetched = 0;
                    if (e->Next(1, &pin, &fetched) != S_OK || fetched != 1) return kAtEnd;
                    // The reference is given back before the comparison, which is fine because
                    // only the address is used afterwards.
                    pin->Release();
                    for (ULONG i = 0; i < 2; ++i)
                      if (pins[i] == pin) return i;
                    return kAtEnd - 1;
                  }});
    e.Reset();
    filter.Reset();
  }
  {
    SCOPED_TRACE("media types");
    CopyFixture f;
    ComPtr<IEnumMediaTypes> e;
    ASSERT_EQ(f.filter->Out()->EnumMediaTypes(e.ReleaseAndGetAddressOf()), S_OK);
    const GUID subtypes[] = {MEDIASUBTYPE_PCM, kSubtypeAlt1, kSubtypeAlt2};
    RunSkipCases({3, [&] { return e->Reset(); }, [&](ULONG n) { return e->Skip(n); },
                  [&]() -> ULONG {
                    AM_MEDIA_TYPE* mt = nullptr;
                    ULONG fetched = 0;
                    if (e->Next(1, &mt, &fetched) != S_OK || fetched != 1) return kAtEnd;
                    // Copied out first, because the structure is gone after DeleteMediaType.
                    const GUID subtype = mt->subtype;
                    DeleteMediaType(mt);
                    for (ULONG i = 0; i < 3; ++i)
                      if (subtypes[i] == subtype) return i;
                    return kAtEnd - 1;
                  }});
  }
}

struct AllocCase {
  const char* name;
  AllocPolicy policy;
  bool usesOwn;  // the downstream pin's own allocator ends up in use
};

// The last two rows fail at different steps: one gets no allocator from GetAllocator, while the
// other is handed one and then has NotifyAllocator refuse it. Either way the connection must go on
// with another allocator.
const AllocCase kAllocCases[] = {
    {"downstream offers its allocator and it is used", AllocPolicy::OffersOwnTakesAny, true},
    {"downstream has none: the platform's memory allocator", AllocPolicy::OffersNone, false},
    {"downstream refuses its own offer: the platform's memory allocator", AllocPolicy::RefusesOwn, false},
};

TEST_F(BaseClassesTest, AllocatorNegotiationBothWays) {
  for (const AllocCase& c : kAllocCases) {
    SCOPED_TRACE(c.name);
    auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(Pcm()));
    auto filter = ComPtr<CCopyFilter>::Adopt(CCopyFilter::Create());
    auto sink = ComPtr<CAllocSink>::Adopt(CAllocSink::Create(c.policy));
    // DecideBufferSize treats these as minimums, and an allocator may grant more, so the
    // properties are checked with at least, not equal.
    filter->bufferCount = 3;
    filter->bufferSize = 2000;
    CMediaType mt = Pcm();
    ASSERT_EQ(source->OutputPin()->Connect(filter->In(), &mt), S_OK);
    ASSERT_EQ(filter->Out()->Connect(sink->In(), nullptr), S_OK);

    IMemAllocator* used = filter->OutputPin()->PeekAllocator();
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(sink->Notified(), used) << "downstream is told the allocator in use";
    EXPECT_EQ(used == sink->own, c.usesOwn);
    ALLOCATOR_PROPERTIES props = {};
    ASSERT_EQ(used->GetProperties(&props), S_OK);
    EXPECT_GE(props.cBuffers, 3);
    EXPECT_GE(props.cbBuffer, 2000);

    // Going from the sink up to the source means each filter is ready before the one feeding it
    // starts. Pausing also commits the allocators, without which no buffer could be had.
    ASSERT_EQ(sink->Pause(), S_OK);
    ASSERT_EQ(filter->Pause(), S_OK);
    ASSERT_EQ(source->Pause(), S_OK);
    EXPECT_EQ(source->Send(Spec(100, 9)), S_OK);
    auto payloads = sink->Payloads();
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(payloads[0], Bytes(100, 9));
    sink->Stop();
    filter->Stop();
    source->Stop();
    DisconnectBoth(filter->Out());
    DisconnectBoth(source->OutputPin());
    sink.Reset();
    filter.Reset();
    source.Reset();
  }
}

TEST_F(BaseClassesTest, AllocatorRequirementsOfDownstreamAreHonoured) {
  CopyFixture f;
  // Lowered to 1 so the filter's own minimums stay out of the way. With the default bufferSize of
  // 4096, the 3000 asked for downstream would be raised and the result would say nothing about the
  // sink's wish.
  f.filter->bufferCount = 1;
  f.filter->bufferSize = 1;
  f.sink->requirements = {5, 3000, 16, 0};
  ASSERT_EQ(f.filter->Out()->Connect(f.sink->InputPin(), nullptr), S_OK);
  // lastRequest is recorded before DecideBufferSize raises anything, so it shows what the pin
  // passed on from downstream.
  EXPECT_EQ(f.filter->lastRequest.cBuffers, 5);
  EXPECT_EQ(f.filter->lastRequest.cbBuffer, 3000);
  EXPECT_EQ(f.filter->lastRequest.cbAlign, 16);
  ALLOCATOR_PROPERTIES props = {};
  ASSERT_EQ(f.filter->OutputPin()->PeekAllocator()->GetProperties(&props), S_OK);
  EXPECT_GE(props.cBuffers, 5);
  EXPECT_GE(props.cbBuffer, 3000);
  EXPECT_EQ(props.cbAlign, 16);
  DisconnectBoth(f.filter->Out());

  // Without requirements the request still names a usable alignment.
  f.sink->requirements = {};
  ASSERT_EQ(f.filter->Out()->Connect(f.sink->InputPin(), nullptr), S_OK);
  // The sink left the alignment at zero, and the output pin has to turn that into 1 before asking
  // for buffers.
  EXPECT_EQ(f.filter->lastRequest.cbAlign, 1);
}

TEST_F(BaseClassesTest, InPlaceFilterPassesTypesBetweenItsPins) {
  CMediaType stereo = Pcm();
  auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(stereo));
  auto filter = ComPtr<CTouchFilter>::Adopt(CTouchFilter::Create());
  auto sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
  IEnumMediaTypes* e = nullptr;
  // Unlike the copy filter, the in-place filter has no list of its own, so with no upstream to
  // ask, making the enumerator already fails.
  EXPECT_EQ(filter->Out()->EnumMediaTypes(&e), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(e, nullptr);

  ASSERT_EQ(source->OutputPin()->Connect(filter->In(), &stereo), S_OK);
  // The output offers what upstream offers.
  ASSERT_EQ(filter->Out()->EnumMediaTypes(&e), S_OK);
  AM_MEDIA_TYPE* offered = nullptr;
  ASSERT_EQ(e->Next(1, &offered, nullptr), S_OK);
  EXPECT_TRUE(CMediaType(*offered) == stereo);
  DeleteMediaType(offered);
  e->Release();

  // Accepts only an exact match, format block included, so the connection succeeds only if the
  // type passes through unchanged.
  sink->acceptType = [stereo](const CMediaType& mt) { return mt == stereo; };
  ASSERT_EQ(filter->Out()->Connect(sink->InputPin(), nullptr), S_OK);
  AM_MEDIA_TYPE mt = {};
  ASSERT_EQ(filter->Out()->ConnectionMediaType(&mt), S_OK);
  EXPECT_TRUE(CMediaType(mt) == stereo);
  FreeMediaType(mt);
  // Sharing one allocator is what lets a sample travel through both pins without being copied.
  EXPECT_EQ(filter->OutputPin()->PeekAllocator(), filter->InputPin()->PeekAllocator());

  // With the output connected, the input takes only what downstream takes.
  DisconnectBoth(source->OutputPin());
  CMediaType mono = PcmType(48000, 1);
  // CTouchFilter::CheckInputType accepts everything, so this refusal can only come from the sink,
  // asked through the output that is still connected.
  EXPECT_EQ(filter->In()->QueryAccept(&mono), S_FALSE);
  EXPECT_EQ(filter->In()->QueryAccept(&stereo), S_OK);
  auto monoSource = ComPtr<CTestSource>::Adopt(CTestSource::Create(mono));
  EXPECT_EQ(monoSource->OutputPin()->Connect(filter->In(), &mono), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_FALSE(IsConnected(filter->In()));
  // The refused mono source left the input free, so the original source can connect again.
  EXPECT_EQ(source->OutputPin()->Connect(filter->In(), &stereo), S_OK);

  DisconnectBoth(filter->Out());
  DisconnectBoth(source->OutputPin());
  monoSource.Reset();
  sink.Reset();
  filter.Reset();
  source.Reset();
}

TEST_F(BaseClassesTest, InPlaceInputPassesDownstreamAllocatorRequirementsUpstream) {
  CMediaType stereo = Pcm();
  auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(stereo));
  auto filter = ComPtr<CTouchFilter>::Adopt(CTouchFilter::Create());
  auto sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
  sink->requirements = {3, 512, 8, 0};
  IMemInputPin* mem = nullptr;
  ASSERT_EQ(filter->In()->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&mem)), S_OK);
  ALLOCATOR_PROPERTIES props = {};
  EXPECT_EQ(mem->GetAllocatorRequirements(&props), E_NOTIMPL) << "nothing downstream yet";
  ASSERT_EQ(source->OutputPin()->Connect(filter->In(), &stereo), S_OK);
  // The output takes its types from upstream, so the input has to be connected first.
  ASSERT_EQ(filter->Out()->Connect(sink->InputPin(), nullptr), S_OK);
  // The filter sets no numbers itself: 3 buffers of 512 bytes aligned to 8 are the sink's
  // requirements, fetched through the output's connection.
  ASSERT_EQ(mem->GetAllocatorRequirements(&props), S_OK);
  EXPECT_EQ(props.cBuffers, 3);
  EXPECT_EQ(props.cbBuffer, 512);
  EXPECT_EQ(props.cbAlign, 8);
  EXPECT_EQ(mem->GetAllocatorRequirements(nullptr), E_POINTER);
  mem->Release();
  DisconnectBoth(filter->Out());
  DisconnectBoth(source->OutputPin());
  sink.Reset();
  filter.Reset();
  source.Reset();
}
