// Bounded message queues: limits and order on one thread, the in-memory form, and the
// thread-safe queue's blocking, cancel and drain behaviour with real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ipc/MessageQueue.h"

namespace
{
std::string Take(IPC_CMessageQueue& q, IPC_RESULT expected = IPC_RESULT_OK)
{
    char buf[64];
    uint32_t n = 12345;
    EXPECT_EQ(q.Get(buf, sizeof buf, n), expected);
    return expected == IPC_RESULT_OK ? std::string(buf, n) : std::string();
}
} // namespace

TEST(MessageQueueST, LimitsOrderAndShortBuffer)
{
    IPC_CMessageQueueST q(2, 8);
    ASSERT_TRUE(q.IsValid());
    EXPECT_EQ(q.Put("123456789", 9), IPC_RESULT_TOO_BIG);
    EXPECT_EQ(q.Put(nullptr, 1), IPC_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(q.Put("abcdefgh", 8), IPC_RESULT_OK);
    EXPECT_EQ(q.Put("", 0), IPC_RESULT_OK);
    EXPECT_EQ(q.Put("x", 1), IPC_RESULT_FULL);

    // A buffer one byte short keeps the message first and reports its length.
    char small[7];
    uint32_t n = 0;
    EXPECT_EQ(q.Get(small, sizeof small, n), IPC_RESULT_TOO_BIG);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(q.Get(nullptr, 8, n), IPC_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(Take(q), "abcdefgh");
    n = 99;
    char buf[8];
    EXPECT_EQ(q.Get(buf, sizeof buf, n), IPC_RESULT_OK);
    EXPECT_EQ(n, 0u); // a message of length 0 is a message
    Take(q, IPC_RESULT_EMPTY);
    EXPECT_EQ(q.Cancel(), IPC_RESULT_OK);

    // Freed nodes are reused: the queue cycles through many more messages than its count.
    for (int i = 0; i < 50; ++i)
    {
        std::string m = std::to_string(i);
        ASSERT_EQ(q.Put(m.data(), uint32_t(m.size())), IPC_RESULT_OK);
        ASSERT_EQ(Take(q), m);
    }
}

TEST(MessageQueueST, SizesUseThePointerSizeAndNeverOverflow)
{
    const size_t node = IPC_CLinkedMessageHeap::GetNodeSize(8);
    EXPECT_EQ(node % alignof(void*), 0u);
    EXPECT_GE(node, sizeof(void*) + 4 + 8);
    EXPECT_EQ(IPC_CMessageQueueST::GetMemorySize(3, 8), 2 * sizeof(void*) + sizeof(void*) + 3 * node);
    // count x node size beyond the address space is reported as 0, and no queue is made from it.
    EXPECT_EQ(IPC_CMessageQueueST::GetMemorySize(0xFFFFFFFFu, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(IPC_CLinkedMessageHeap::GetMemorySize(0xFFFFFFFFu, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(IPC_CLinkedMessageHeap::GetNodeSize(0xFFFFFFFFu) >= 0xFFFFFFFFu, sizeof(size_t) > 4);
    EXPECT_FALSE(IPC_CMessageQueueST(0xFFFFFFFFu, 0xFFFFFFFFu).IsValid());
    EXPECT_EQ(IPC_CMessageQueueMT::Create(0, 8), nullptr);
}

TEST(MessageQueueST, InCallerMemoryAndTakenOverUnchanged)
{
    const size_t size = IPC_CMessageQueueST::GetMemorySize(4, 16);
    std::vector<void*> memory(size / sizeof(void*) + 1);
    EXPECT_EQ(IPC_CMessageQueueST::CreateInMemory(4, 16, memory.data(), size - 1, true), nullptr);
    EXPECT_EQ(IPC_CMessageQueueST::CreateInMemory(4, 16, nullptr, size, true), nullptr);

    IPC_CMessageQueueST* q = IPC_CMessageQueueST::CreateInMemory(4, 16, memory.data(), size, true);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Put("first", 5), IPC_RESULT_OK);
    EXPECT_EQ(q->Put("second", 6), IPC_RESULT_OK);
    delete q; // the memory is the caller's and keeps the messages

    IPC_CMessageQueueST* again = IPC_CMessageQueueST::CreateInMemory(4, 16, memory.data(), size, false);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->CountMessages(), 2u);
    EXPECT_EQ(again->CountFree(), 2u);
    EXPECT_EQ(Take(*again), "first");
    EXPECT_EQ(Take(*again), "second");
    delete again;
}

TEST(MessageQueueMT, CancelledQueueStillDrainsInOrder)
{
    std::unique_ptr<IPC_CMessageQueueMT> q(IPC_CMessageQueueMT::Create(4, 8));
    ASSERT_NE(q, nullptr);
    for (const char* m : {"a", "bb", "ccc"})
        ASSERT_EQ(q->Put(m, uint32_t(strlen(m))), IPC_RESULT_OK);
    EXPECT_EQ(q->Cancel(), IPC_RESULT_OK);
    EXPECT_EQ(Take(*q), "a");
    EXPECT_EQ(Take(*q), "bb");
    EXPECT_EQ(Take(*q), "ccc");
    Take(*q, IPC_RESULT_WAIT_CANCELED);
    Take(*q, IPC_RESULT_WAIT_CANCELED);
    // A producer still fills the free slots, then is refused instead of blocking.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(q->Put("p", 1), IPC_RESULT_OK);
    EXPECT_EQ(q->Put("p", 1), IPC_RESULT_WAIT_CANCELED);
}

TEST(MessageQueueMT, ShortBufferKeepsTheMessageAndItsSlot)
{
    std::unique_ptr<IPC_CMessageQueueMT> q(IPC_CMessageQueueMT::Create(1, 8));
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->Put("12345678", 8), IPC_RESULT_OK);
    char small[4];
    uint32_t n = 0;
    EXPECT_EQ(q->Get(small, sizeof small, n), IPC_RESULT_TOO_BIG);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(Take(*q), "12345678");
    EXPECT_EQ(q->Put("123456789", 9), IPC_RESULT_TOO_BIG); // refused without waiting for a slot
}

TEST(MessageQueueMT, BlockedProducerAndConsumerAreReleased)
{
    std::unique_ptr<IPC_CMessageQueueMT> q(IPC_CMessageQueueMT::Create(1, 8));
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->Put("one", 3), IPC_RESULT_OK);
    std::atomic<int> producer{-1};
    std::thread t([&] { producer = q->Put("two", 3); }); // blocks: the only slot is filled
    EXPECT_EQ(Take(*q), "one");
    t.join();
    EXPECT_EQ(producer.load(), IPC_RESULT_OK);
    EXPECT_EQ(Take(*q), "two");

    std::atomic<int> consumer{-1};
    std::thread c([&] {
        char buf[8];
        uint32_t n;
        consumer = q->Get(buf, sizeof buf, n);
    }); // blocks on the empty queue until the cancel
    q->Cancel();
    c.join();
    EXPECT_EQ(consumer.load(), IPC_RESULT_WAIT_CANCELED);
}

TEST(MessageQueueMT, ManyProducersAndConsumersLoseNothing)
{
    std::unique_ptr<IPC_CMessageQueueMT> q(IPC_CMessageQueueMT::Create(3, 4));
    ASSERT_NE(q, nullptr);
    constexpr int kPerProducer = 500;
    std::vector<std::thread> threads;
    std::atomic<long> sum{0};
    std::atomic<int> taken{0};
    for (int p = 0; p < 3; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i)
            {
                uint32_t v = uint32_t(p * kPerProducer + i);
                ASSERT_EQ(q->Put(&v, sizeof v), IPC_RESULT_OK);
            }
        });
    for (int c = 0; c < 2; ++c)
        threads.emplace_back([&] {
            uint32_t v, n;
            while (q->Get(&v, sizeof v, n) == IPC_RESULT_OK)
            {
                sum += v;
                if (++taken == 3 * kPerProducer)
                    q->Cancel();
            }
        });
    for (auto& t : threads)
        t.join();
    const long total = 3L * kPerProducer;
    EXPECT_EQ(taken.load(), total);
    EXPECT_EQ(sum.load(), total * (total - 1) / 2);
}
