#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/StopDeadline.h"

using namespace quindra;

namespace {

// A process whose end waits for good (here: a read nobody answers) still
// ends, with status 0, once a stop signal began its stop; the actions for
// the stop's beginning ran first.
TEST(StopDeadline, AStopThatHangsEndsTheProcessWithStatusZero) {
    int ran[2];
    int never[2];
    ASSERT_EQ(::pipe(ran), 0);
    ASSERT_EQ(::pipe(never), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        StopDeadline::arm(std::chrono::milliseconds(200));
        const auto told =
            StopDeadline::atBegin([&] { [[maybe_unused]] auto n = ::write(ran[1], "a", 1); });
        struct sigaction sa {};
        sa.sa_handler = [](int) { StopDeadline::begin(); };
        ::sigaction(SIGTERM, &sa, nullptr);
        [[maybe_unused]] auto n = ::write(ran[1], "r", 1);
        char c;
        for (;;)
            n = ::read(never[0], &c, 1);
    }
    ASSERT_GT(child, 0);
    char c = 0;
    ASSERT_EQ(::read(ran[0], &c, 1), 1);
    EXPECT_EQ(c, 'r');
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 300 && ended == 0; ++i) {
        ended = ::waitpid(child, &status, WNOHANG);
        if (ended == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the process did not end";
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(::read(ran[0], &c, 1), 1);
    EXPECT_EQ(c, 'a');
}

}  // namespace
