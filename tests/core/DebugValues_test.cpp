/*
 * Tests a tree of named debug counters: groups link their children newest first, Find walks
 * backslash paths without regard to case, and counters change atomically. Reset walks down only
 * when asked. Xml renders any node through a stream writer, either in full or only where values
 * differ from their defaults.
 */
#include "core/DebugValues.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/Stream.h"
#include "core/StreamWriter.h"

namespace
{

// The writer lives in its own block so it is gone before the memory stream is read back. Reading
// stops at the first result other than OK.
std::string Xml(const Core_CDebugValueBase& node, bool changedOnly)
{
    Core_CMemStream stream;
    {
        Core_CStreamWriter writer(stream, 256);
        EXPECT_EQ(node.WriteXml(writer, changedOnly), CORE_RESULT_OK);
    }
    std::string out;
    uint8_t buffer[256];
    uint32_t count = 0;
    bool end = false;
    while (stream.Read(buffer, sizeof buffer, count, end) == CORE_RESULT_OK)
        out.append(reinterpret_cast<char*>(buffer), count);
    return out;
}

// root
//   queues (group): sent, lost (keeps on reset), and a sub-group "waits" with "timeouts"
//   idle (group without children)
struct Tree
{
    // Members are built in declaration order, so each parent exists before the children that
    // register with it, and "idle", built last, is listed first.
    Core_CDebugValueGroup root{nullptr, "stats"};
    Core_CDebugValueGroup queues{&root, "queues"};
    Core_CDebugValueSafeLong sent{&queues, "sent"};
    // The fourth argument true keeps "lost" at its value across a reset.
    Core_CDebugValueSafeLong lost{&queues, "lost", 0, true};
    Core_CDebugValueGroup waits{&queues, "waits"};
    // Reset returns "timeouts" to 3, not to 0: incremented to 4, it reads 3 again after the
    // recursive reset.
    Core_CDebugValueSafeLong timeouts{&waits, "timeouts", 3};
    Core_CDebugValueGroup idle{&root, "idle"};
};

TEST(DebugValues, ChildrenListNewestFirst)
{
    Core_CDebugValueGroup parent(nullptr, "p");
    Core_CDebugValueSafeLong a(&parent, "a"), b(&parent, "b"), c(&parent, "c");
    std::vector<std::string> names;
    for (Core_CDebugValueBase* child = parent.GetFirstChild(); child != nullptr; child = child->GetNext())
        names.push_back(child->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(Xml(parent, false), "<p c=\"0\" b=\"0\" a=\"0\" ></p>");
}

TEST(DebugValues, FindByPathIgnoringCase)
{
    Tree t;
    struct Case
    {
        const char* path;
        const Core_CDebugValueBase* expected;
    };
    for (Case c : {Case{"queues", &t.queues}, Case{"QUEUES\\Sent", &t.sent},
                   Case{"queues\\waits\\TimeOuts", &t.timeouts}, Case{"idle", &t.idle},
                   Case{"nothing\\sent", nullptr}, Case{"queues\\sent\\below", nullptr},
                   Case{"queue", nullptr}, Case{"queues\\", nullptr}, Case{"", nullptr}})
    {
        EXPECT_EQ(t.root.Find(c.path), c.expected) << c.path;
    }
    EXPECT_EQ(t.root.Find(nullptr), nullptr);
}

TEST(DebugValues, CountersChangeAndReset)
{
    Tree t;
    for (int i = 0; i < 5; ++i)
        t.sent.Increment();
    t.lost.Decrement();
    t.timeouts.Increment();
    EXPECT_TRUE(t.sent.IsChanged());
    EXPECT_EQ(t.sent.GetValue(), 5);
    EXPECT_EQ(t.lost.GetValue(), -1);
    char16_t buffer[16];
    EXPECT_EQ(std::u16string(t.lost.GetValueText(buffer, 16)), u"-1");
    // Two units cannot hold "-1" plus its terminator, so the text comes back as "ERROR".
    EXPECT_EQ(std::u16string(t.lost.GetValueText(buffer, 2)), u"ERROR");

    t.queues.Reset(false); // not recursive: nothing happens below a group
    EXPECT_EQ(t.sent.GetValue(), 5);
    t.root.Reset(true);
    EXPECT_EQ(t.sent.GetValue(), 0);
    EXPECT_FALSE(t.sent.IsChanged());
    EXPECT_EQ(t.lost.GetValue(), -1); // keeps on reset
    EXPECT_EQ(t.timeouts.GetValue(), 3);
}

TEST(DebugValues, CountsFromManyThreads)
{
    Core_CDebugValueSafeLong counter(nullptr, "n");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&counter] {
            for (int i = 0; i < 10000; ++i)
            {
                counter.Increment();
                counter.Increment();
                counter.Decrement();
            }
        });
    for (auto& thread : threads)
        thread.join();
    // 4 threads × 10000 rounds × (+1 +1 -1) = 40000; a lost update would show up as a smaller
    // count.
    EXPECT_EQ(counter.GetValue(), 40000);
}

TEST(DebugValues, XmlForms)
{
    Tree t;
    EXPECT_EQ(
        Xml(t.root, false),
        "<stats><idle /><queues lost=\"0\" sent=\"0\" ><waits timeouts=\"3\" ></waits></queues></stats>");
    // Nothing changed: empty groups and groups with default counters vanish, but a group
    // that holds a sub-group still opens and closes.
    EXPECT_EQ(Xml(t.root, true), "<stats><queues></queues></stats>");
    t.sent.Increment();
    EXPECT_EQ(Xml(t.root, true), "<stats><queues sent=\"1\" ></queues></stats>");
    // Once "sent" has changed, "waits" alone still renders empty, since its own counter has not
    // changed.
    EXPECT_EQ(Xml(t.waits, true), "");
    EXPECT_EQ(Xml(t.sent, false), "<sent value=\"1\" />");
}

} // namespace
