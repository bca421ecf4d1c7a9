#include <thread>

#include <gtest/gtest.h>

#include "util/pending.h"

namespace qnlv {
namespace {

int g_calls = 0;

// The viewer's hook processes its own thread's events; work it hands to a
// thread of its own must run as in a host without one, on every job it likes.
TEST(PendingMessages, TheHookBelongsToTheThreadThatInstalledIt)
{
    g_calls = 0;
    SetPendingMessagesHook([] { ++g_calls; });
    bool seenThere = true;
    std::thread([&] {
        seenThere = HasPendingMessagesHook();
        ProcessPendingMessages();
    }).join();
    EXPECT_FALSE(seenThere);
    EXPECT_EQ(g_calls, 0);
    EXPECT_TRUE(HasPendingMessagesHook());
    ProcessPendingMessages();
    EXPECT_EQ(g_calls, 1);
    SetPendingMessagesHook(nullptr);
}

} // namespace
} // namespace qnlv
