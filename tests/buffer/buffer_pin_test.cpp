// The buffering output pin and its delivery queue on their own, linked into the test: what no
// graph can reach (a pin without a queue) and the queue's two additions.
#include <gtest/gtest.h>

#include "bounded_calls.h"
#include "buffer_filter.h"
#include "media_types.h"
#include "test_sink.h"
#include "test_source.h"

using namespace mivo_test;

namespace {

constexpr DWORD kBound = 10000;

// A sample from a committed allocator of the platform's, made into *allocator; null on failure.
ComPtr<IMediaSample> NewSample(ComPtr<IMemAllocator>* allocator) {
  ComPtr<IMediaSample> sample;
  if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                              allocator->ReleaseAndGetVoidAddress())))
    return sample;
  // Two buffers of 1024 bytes. The results of the calls below are not checked, because a failure
  // among them leaves the sample null and callers test for that.
  ALLOCATOR_PROPERTIES request = {2, 1024, 1, 0}, actual = {};
  (*allocator)->SetProperties(&request, &actual);
  (*allocator)->Commit();
  (*allocator)->GetBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0);
  return sample;
}

}  // namespace

TEST(BufferPin, WithoutAQueueDeliveryDropsTheSampleAndSucceeds) {
  ComInit com;
  HRESULT hr = S_OK;
  CUnknown* object = CBufferFilter::CreateInstance(nullptr, &hr);
  ASSERT_EQ(hr, S_OK);
  // A new object starts with a count of zero, so this takes the first reference; the release at
  // the end of the test destroys the filter.
  object->NonDelegatingAddRef();
  auto* filter = static_cast<CBufferFilter*>(object);
  // Pin 1 is the output. The cast relies on that order.
  auto* pin = static_cast<CBufferFilterOutputPin*>(filter->GetPin(1));
  ASSERT_NE(pin, nullptr);

  ComPtr<IMemAllocator> allocator;
  ComPtr<IMediaSample> sample = NewSample(&allocator);
  ASSERT_TRUE(sample);
  EXPECT_EQ(pin->Deliver(sample.Get()), S_OK);
  // Adding and releasing a reference is the way to read the count: 1 means that only ours is left.
  sample->AddRef();
  EXPECT_EQ(sample->Release(), 1u) << "no reference kept for a queue that does not exist";
  EXPECT_EQ(pin->DeliverEndOfStream(), S_OK);
  EXPECT_EQ(pin->DeliverNewSegment(0, 10, 1.0), S_OK);
  EXPECT_EQ(pin->DeliverBeginFlush(), S_OK);
  EXPECT_EQ(pin->DeliverEndFlush(), S_OK);
  LONG queued = 77;
  EXPECT_FALSE(pin->GetQueuedCount(&queued));
  EXPECT_EQ(pin->SetWorkerPriority(THREAD_PRIORITY_HIGHEST), E_UNEXPECTED);
  // Going active is where the queue would be made. Unconnected, the pin fails first, so the count
  // is still unavailable afterwards.
  EXPECT_EQ(pin->Active(), VFW_E_NO_ALLOCATOR) << "an unconnected pin makes no queue";
  EXPECT_FALSE(pin->GetQueuedCount(&queued));

  // The sample goes back to its allocator before that is decommitted and released.
  sample.Reset();
  allocator->Decommit();
  allocator.Reset();
  object->NonDelegatingRelease();
}

TEST(BufferPin, QueueCountsWaitingEntriesAndSetsItsWorkersPriority) {
  ComInit com;
  CMediaType mt = PcmType(44100, 2);
  auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(mt));
  auto sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
  IPin* sinkPin = sink->InputPin();
  // A connected, paused sink takes samples; no graph needed.
  ASSERT_EQ(source->OutputPin()->Connect(sinkPin, &mt), S_OK);
  ASSERT_EQ(sink->Pause(), S_OK);
  // Blocked before anything is queued, so the worker gets stuck on the first sample and later
  // entries stay where they can be counted.
  sink->Block();

  HRESULT hr = S_OK;
  auto* queue = new CDeliveryQueue(sinkPin, &hr);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(queue->GetQueuedCount(), 0);
  EXPECT_TRUE(queue->SetWorkerPriority(THREAD_PRIORITY_HIGHEST));
  EXPECT_FALSE(queue->SetWorkerPriority(99));

  ComPtr<IMemAllocator> allocator;
  ComPtr<IMediaSample> sample = NewSample(&allocator);
  ASSERT_TRUE(sample);
  EXPECT_EQ(queue->Receive(sample.Detach()), S_OK);  // takes over our reference
  ASSERT_TRUE(sink->WaitUntilBlocked(kBound));
  EXPECT_EQ(queue->GetQueuedCount(), 0) << "the worker has it";
  queue->NewSegment(0, 100, 1.0);
  // The worker holds the sample, so only the new segment is counted, with two entries; the end of
  // stream adds one more and makes three.
  EXPECT_EQ(queue->GetQueuedCount(), 2);
  queue->EOS();
  EXPECT_EQ(queue->GetQueuedCount(), 3);
  sink->Unblock();
  ASSERT_TRUE(sink->WaitForEndOfStream(kBound));
  // The end of stream was the last entry and has reached the sink, so the queue is empty when it
  // is destroyed.
  CallBounded([&] { delete queue; }, kBound, "destroying the queue");

  // A pin without IMemInputPin gives the queue no transport.
  HRESULT noTransport = S_OK;
  IPin* notAnInput = nullptr;
  {
    HRESULT hrFilter = S_OK;
    CUnknown* object = CBufferFilter::CreateInstance(nullptr, &hrFilter);
    object->NonDelegatingAddRef();
    // An output pin serves as the target because it does not offer IMemInputPin.
    notAnInput = static_cast<CBufferFilter*>(object)->GetPin(1);
    auto* failed = new CDeliveryQueue(notAnInput, &noTransport);
    EXPECT_EQ(noTransport, E_NOINTERFACE);
    // The constructor reports its failure through the HRESULT, but the object exists all the same
    // and must be deleted, here before the filter that owns its target pin goes.
    delete failed;
    object->NonDelegatingRelease();
  }

  allocator->Decommit();
  // No graph looks after these two, so the sink is stopped and both ends are disconnected by hand.
  sink->Stop();
  source->OutputPin()->Disconnect();
  sinkPin->Disconnect();
}
