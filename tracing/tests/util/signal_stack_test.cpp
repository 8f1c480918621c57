// The alternate signal stack a report runs on: a thread's smaller stack (a
// sanitizer's) is replaced for the object's life and comes back after it; a
// large enough one is left alone.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <thread>

#include "tracing/util/signal_stack.h"

namespace {

std::atomic<std::uintptr_t> gHandlerFrame{0};

void DeepHandler(int) {
    // More stack than the small stacks below hold.
    volatile char room[256 * 1024];
    room[0] = 1;
    room[sizeof room - 1] = 1;
    gHandlerFrame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

bool Within(std::uintptr_t address, const stack_t& stack) {
    const auto bottom = reinterpret_cast<std::uintptr_t>(stack.ss_sp);
    return address >= bottom && address < bottom + stack.ss_size;
}

struct Case {
    std::size_t ownSize;  // the thread's own alternate stack; 0 for none
    bool replaced;
};

TEST(AlternateSignalStack, ReplacesAMissingOrSmallStackForItsLifeAndKeepsALargeOne) {
    struct sigaction action {}, previous{};
    action.sa_handler = DeepHandler;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &action, &previous), 0);
    for (const Case& c : {Case{0, true}, Case{32 * 1024, true}, Case{4 * 1024 * 1024, false}}) {
        SCOPED_TRACE(c.ownSize);
        std::thread([&c] {
            void* own = nullptr;
            if (c.ownSize != 0) {
                own = mmap(nullptr, c.ownSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                ASSERT_NE(own, MAP_FAILED);
                stack_t stack{own, 0, c.ownSize};
                ASSERT_EQ(sigaltstack(&stack, nullptr), 0);
            } else {
                stack_t off{nullptr, SS_DISABLE, 0};
                ASSERT_EQ(sigaltstack(&off, nullptr), 0);
            }
            stack_t during{};
            {
                tracing::TAlternateSignalStack stack;
                EXPECT_EQ(stack.Installed(), c.replaced);
                ASSERT_EQ(sigaltstack(nullptr, &during), 0);
                EXPECT_FALSE(during.ss_flags & SS_DISABLE);
                EXPECT_GE(during.ss_size, tracing::TAlternateSignalStack::kSize);
                EXPECT_EQ(during.ss_sp == own, !c.replaced);
                // A handler needing a quarter of a megabyte runs on it.
                gHandlerFrame = 0;
                ASSERT_EQ(pthread_kill(pthread_self(), SIGUSR2), 0);
                EXPECT_TRUE(Within(gHandlerFrame, during));
            }
            stack_t after{};
            ASSERT_EQ(sigaltstack(nullptr, &after), 0);
            EXPECT_EQ(after.ss_sp, own);
            EXPECT_EQ((after.ss_flags & SS_DISABLE) != 0, own == nullptr);
            if (own != nullptr) {
                stack_t off{nullptr, SS_DISABLE, 0};
                sigaltstack(&off, nullptr);
                munmap(own, c.ownSize);
            }
        }).join();
    }
    sigaction(SIGUSR2, &previous, nullptr);
}

}  // namespace
