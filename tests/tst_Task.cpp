// Work that waits without a nested loop: a task goes on where its answer comes from, at once when
// the answer is there already, and a task that goes before its answer drops it.
#include "base/CallbackAwaiter.h"
#include "base/Task.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// Answers kept for the test to give when it likes, as a box or a decode would.
struct Pending {
    // Each next() call appends one callback here, so answers[0] belongs to the first wait and
    // answers[1] to the second; a test can call them at any later time.
    std::vector<std::function<void(int)>> answers;
    CallbackAwaiter<int> next()
    {
        return CallbackAwaiter<int>([this](CallbackAwaiter<int>::Answer answer) { answers.push_back(answer); });
    }
};

Task<int> AddTwoAnswers(Pending &pending, std::vector<int> &steps)
{
    steps.push_back(1);
    auto first = pending.next();
    // In the first test this resumes only when answers[0] is called, with a = 40.
    const int a = co_await first;
    steps.push_back(2);
    auto second = pending.next();
    const int b = co_await second;
    steps.push_back(3);
    // With answers 40 and 2 the result is 42.
    co_return a + b;
}

Task<void> Outer(Pending &pending, std::vector<int> &steps, int &sum)
{
    Task<int> inner = AddTwoAnswers(pending, steps);
    // Outer resumes only after inner has returned, so sum is written once, at the very end.
    sum = co_await inner;
}

TEST(Task, GoesOnWhereEachAnswerComesFromAndEndsOnce)
{
    Pending pending;
    std::vector<int> steps;
    int sum = 0;
    int ends = 0;
    Task<void> task = Outer(pending, steps, sum);
    EXPECT_TRUE(steps.empty()) << "a task starts only when started";
    // start runs the task until its first wait, which is why steps holds only 1 afterwards.
    task.start([&ends](std::exception_ptr failure) {
        EXPECT_FALSE(failure);
        ++ends;
    });
    EXPECT_EQ(steps, std::vector<int>{1});
    ASSERT_EQ(pending.answers.size(), 1u);
    // This answer resumes inner straight away, and it runs on to the second wait.
    pending.answers[0](40);
    EXPECT_EQ(steps, (std::vector<int>{1, 2}));
    EXPECT_TRUE(task.isRunning());
    // This answer finishes inner and then Outer, and the end callback runs with no failure.
    pending.answers[1](2);
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(sum, 42);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(task.isRunning());
    // A second answer to the same wait changes nothing.
    pending.answers[1](100);
    // The task has already ended, so calling the used callback again leaves the sum unchanged.
    EXPECT_EQ(sum, 42);
}

TEST(Task, AnAnswerGivenAtOnceGoesOnWithoutStopping)
{
    int ends = 0;
    int got = 0;
    Task<void> task = [](int &into) -> Task<void> {
        // The callback answers while the wait is still being set up, so the task carries on within
        // start itself.
        CallbackAwaiter<int> now([](CallbackAwaiter<int>::Answer answer) { answer(7); });
        into = co_await now;
    }(got);
    task.start([&ends](std::exception_ptr) { ++ends; });
    EXPECT_EQ(got, 7);
    EXPECT_EQ(ends, 1);
}

TEST(Task, AFailureReachesTheTopThroughEveryAwait)
{
    Pending pending;
    std::exception_ptr seen;
    Task<void> task = [](Pending &waits) -> Task<void> {
        Task<int> inner = [](Pending &more) -> Task<int> {
            auto answer = more.next();
            // An answer of -1 throws here; the failure passes out through the co_await in the
            // outer task to start's callback.
            if (co_await answer < 0)
                throw std::runtime_error("the page could not be loaded");
            co_return 1;
        }(waits);
        co_await inner;
    }(pending);
    task.start([&seen](std::exception_ptr failure) { seen = failure; });
    pending.answers[0](-1);
    ASSERT_TRUE(seen);
    EXPECT_THROW(std::rethrow_exception(seen), std::runtime_error);
}

TEST(Task, ATaskDestroyedWhileItWaitsEndsThereAndItsAnswerIsDropped)
{
    Pending pending;
    std::vector<int> steps;
    int ends = 0;
    struct Guard {
        int &destroyed;
        // Counts how many times the coroutine frame's local was destroyed.
        ~Guard() { ++destroyed; }
    };
    int destroyed = 0;
    {
        Task<void> task = [](Pending &waits, std::vector<int> &trail, int &count) -> Task<void> {
            const Guard guard{count};
            auto answer = waits.next();
            trail.push_back(co_await answer);
        }(pending, steps, destroyed);
        task.start([&ends](std::exception_ptr) { ++ends; });
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1) << "the waiting task's locals go with it";
    // The stored callback outlives the task, yet calling it adds no step and does not run the end
    // callback.
    pending.answers[0](5);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(ends, 0);
}

} // namespace
