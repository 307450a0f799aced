// The task model: eager start, results and exceptions through co_await, fire-and-forget, workers,
// real-time delays, the scheduler's sleep between frames and the semaphore.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/Event.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Semaphore.h"
#include "engine/core/Time.h"
#include "engine/core/Worker.h"

using namespace engine;

namespace {

// Exercises the coroutine layer, in which a Task body runs in its caller up to the first
// suspension and is resumed later by the main scheduler. The tests step that scheduler by hand
// with frames, turns or RunUntil, so how many steps a result takes is often part of the check.
// They share one Scheduler::Main() and one real-time source, so work or a clock left behind by one
// test would reach the next.
Task<int> Immediate(int v) {
    co_return v;
}

// With zero frames it never suspends and is finished when the call returns.
Task<int> AfterFrames(int frames, int v) {
    for (int i = 0; i < frames; ++i)
        co_await NextFrame();
    co_return v;
}

// With zero frames it throws during the call itself; the exception is kept in the task and does
// not reach the caller directly.
Task<void> Throws(int frames, std::string message) {
    for (int i = 0; i < frames; ++i)
        co_await NextFrame();
    throw std::runtime_error(message);
}

// Needs three frames in total, all of them spent in AfterFrames, and gives 2 + 5 = 7.
Task<int> Sum() {
    int a = co_await Immediate(2);
    int b = co_await AfterFrames(3, 5);
    co_return a + b;
}

// A manual real-time clock for the duration of a test.
struct ManualClock {
    double now = 0;
    ManualClock() {
        // The source reads this object through its address, so the clock must stay where it is
        // while installed.
        Time::SetRealtimeSource([this] { return now; });
    }
    // Puts the default source back; otherwise later tests would read a destroyed object.
    ~ManualClock() { Time::SetRealtimeSource({}); }
};

void Frames(int n) {
    for (int i = 0; i < n; ++i)
        Scheduler::Main().RunFrame();
}

}  // namespace

TEST(Task, RunsEagerlyUntilTheFirstSuspension) {
    int stage = 0;
    // The closure is a named variable because the coroutine reaches its captures through it after
    // resuming; a temporary would be gone by then.
    auto body = [&]() -> Task<void> {
        stage = 1;
        co_await NextFrame();
        stage = 2;
    };
    Task<void> t = body();
    EXPECT_EQ(stage, 1);
    EXPECT_FALSE(t.IsDone());
    Frames(1);
    EXPECT_EQ(stage, 2);
    EXPECT_TRUE(t.IsDone());
}

TEST(Task, AwaitingChainsResults) {
    Task<int> t = Sum();
    EXPECT_FALSE(t.IsDone());
    // Exactly enough: Sum goes on in the same frame in which AfterFrames ends, with no extra frame
    // for the hand-over.
    Frames(3);
    ASSERT_TRUE(t.IsDone());
    EXPECT_EQ(t.Result(), 7);
}

TEST(Task, ExceptionsPropagateThroughCoAwait) {
    auto outer = []() -> Task<std::string> {
        try {
            co_await Throws(2, "boom");
        } catch (const std::runtime_error& e) {
            co_return std::string("caught ") + e.what();
        }
        co_return "not thrown";
    };
    Task<std::string> t = outer();
    Frames(2);
    EXPECT_EQ(t.Result(), "caught boom");
}

TEST(Task, ResultBeforeTheEndIsAnInvalidOperation) {
    Task<int> t = AfterFrames(1, 1);
    // Asking too early throws instead of waiting, and the task is unharmed: it still delivers 1
    // after its frame.
    EXPECT_THROW(t.Result(), InvalidOperation);
    Frames(1);
    EXPECT_EQ(t.Result(), 1);
}

TEST(Task, DroppedTaskKeepsRunningAndLogsItsFailure) {
    LogCapture log;
    int reached = 0;
    // Declared outside the block that drops the task, since the body still uses the captures two
    // frames later.
    auto body = [&]() -> Task<void> {
        co_await NextFrame();
        reached = 1;
        co_await NextFrame();
        throw std::runtime_error("late failure");
    };
    { (void)body(); }
    Frames(2);
    EXPECT_EQ(reached, 1);
    // With nobody left to await the task, the log is the only place where its failure can appear.
    EXPECT_TRUE(log.Contains("late failure"));
}

TEST(Task, DroppedCancelledTaskStaysSilent) {
    LogCapture log;
    auto body = []() -> Task<void> {
        co_await NextFrame();
        // Cancellation is a normal way to end, so unlike the failure above it must leave no log
        // line.
        throw OperationCanceled();
    };
    { (void)body(); }
    Frames(1);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(Task, SynchronousFailureOfADroppedTaskIsLogged) {
    LogCapture log;
    { (void)Throws(0, "at once"); }
    // The throw happens before the handle is dropped, so the failure has to be reported without
    // any frame being run.
    EXPECT_TRUE(log.Contains("at once"));
}

TEST(Worker, ResultComesBackOnTheMainThread) {
    const auto mainId = std::this_thread::get_id();
    std::thread::id workerId;
    auto t = RunOnWorker([&] {
        workerId = std::this_thread::get_id();
        return 42;
    });
    EXPECT_EQ(RunSync(t), 42);
    // Read only after RunSync has returned, when the worker has finished writing it.
    EXPECT_NE(workerId, mainId);
}

TEST(Worker, CancelledBeforeStartNeverRuns) {
    CancellationSource cts;
    cts.Cancel();
    std::atomic<bool> ran{false};
    auto t = RunOnWorker([&] { ran = true; }, cts.Token());
    // The body is skipped, but the task still has to be finished as cancelled, so the scheduler
    // runs until it is.
    Scheduler::Main().RunUntil([&] { return t.IsDone(); });
    EXPECT_TRUE(t.IsCanceled());
    EXPECT_FALSE(ran);
}

TEST(Worker, CancelledWhileRunningStillDeliversTheResult) {
    CancellationSource cts;
    std::atomic<bool> started{false}, release{false};
    auto t = RunOnWorker(
        [&] {
            started = true;
            while (!release)
                std::this_thread::yield();
            return std::string("finished");
        },
        cts.Token());
    // Waits until the body is really running; a cancel that came sooner could stop it from
    // starting, as in the test above.
    while (!started)
        std::this_thread::yield();
    cts.Cancel();
    // Set only after the cancel, so the body is certain to finish with its token already
    // cancelled.
    release = true;
    EXPECT_EQ(RunSync(t), "finished");
}

TEST(Worker, ExceptionsCrossBack) {
    auto t = RunOnWorker([]() -> int { throw IoError("disk gone"); });
    Scheduler::Main().RunUntil([&] { return t.IsDone(); });
    // The exception keeps its own type on the way back from the worker, so callers can catch
    // IoError.
    EXPECT_THROW(t.Result(), IoError);
}

TEST(Delay, UsesTheRealTimeClockNotTheFrameClock) {
    ManualClock clock;
    Task<void> t = Delay(0.5);
    for (int i = 0; i < 100; ++i) {
        // A hundred seconds of frame time pass while the real-time clock stands at 0, so the
        // half-second delay must not end.
        Time::AdvanceFrame(1.0);  // the frame clock races ahead
        Scheduler::Main().RunFrame();
    }
    EXPECT_FALSE(t.IsDone());
    clock.now = 0.49;
    Frames(1);
    EXPECT_FALSE(t.IsDone());
    // A delay is due as soon as the clock reaches its time, not only once it has passed: 0.49 is
    // too early, 0.5 is enough.
    clock.now = 0.5;
    Frames(1);
    EXPECT_TRUE(t.IsDone());
    EXPECT_NO_THROW(t.Result());
}

TEST(Delay, CancellationEndsTheWait) {
    ManualClock clock;
    CancellationSource cts;
    Task<void> t = Delay(10, cts.Token());
    Frames(1);
    // The clock never leaves 0, so only the token can end this ten-second wait.
    cts.Cancel();
    Frames(1);
    ASSERT_TRUE(t.IsDone());
    EXPECT_TRUE(t.IsCanceled());
}

// A delay is a timer, not a frame waiter: the loop may sleep until it is due, and a turn without a frame
// resumes it.
TEST(Delay, IsATimerThatATurnResumesWithoutFrames) {
    ManualClock clock;
    Task<void> t = Delay(0.5);
    EXPECT_FALSE(Scheduler::Main().HasNextFrameWaiters());
    ASSERT_TRUE(Scheduler::Main().NextTimerDue().has_value());
    // The clock stood at 0 when the delay began, so it is due at 0.5.
    EXPECT_DOUBLE_EQ(*Scheduler::Main().NextTimerDue(), 0.5);
    Scheduler::Main().RunTurn();
    EXPECT_FALSE(t.IsDone());
    clock.now = 0.5;
    Scheduler::Main().RunTurn();
    EXPECT_TRUE(t.IsDone());
    // A timer that has fired is taken off the list, or the loop would keep waking for it.
    EXPECT_FALSE(Scheduler::Main().NextTimerDue().has_value());
}

TEST(Scheduler, WorkPostedFromAnotherThreadEndsTheSleep) {
    Scheduler::Main().RunTurn();
    Scheduler::Main().WaitForWork(0);                   // takes a wake-up left by earlier tests' work
    EXPECT_FALSE(Scheduler::Main().WaitForWork(0.01));  // nothing came: the whole time-out passed

    bool ran = false;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Scheduler::Main().Post([&] { ran = true; });
    });
    // Thirty seconds is only a ceiling; true means that work ended the sleep, not the time-out.
    EXPECT_TRUE(Scheduler::Main().WaitForWork(30.0));
    poster.join();
    // Post only queues the function, so ran changes in this turn on the main thread and not in the
    // poster.
    Scheduler::Main().RunTurn();
    EXPECT_TRUE(ran);

    // A cancellation from another thread wakes the sleeping loop and ends the delay in the next turn.
    ManualClock clock;
    CancellationSource cts;
    // The manual clock stays at 0, so an hour never passes and only the cancel can finish the
    // delay.
    Task<void> t = Delay(3600, cts.Token());
    std::thread canceller([&] { cts.Cancel(); });
    EXPECT_TRUE(Scheduler::Main().WaitForWork(30.0));
    canceller.join();
    Scheduler::Main().RunTurn();
    ASSERT_TRUE(t.IsDone());
    EXPECT_TRUE(t.IsCanceled());
}

// A waiter goes on in the turn after the release, without frames; a cancelled one leaves its place.
TEST(Semaphore, AReleaseWakesTheNextWaiterWithoutAFrame) {
    // With no permits at the start, both users have to queue.
    Semaphore gate(0);
    std::vector<int> order;
    auto user = [&](int id, CancellationToken ct) -> Task<void> {
        co_await gate.WaitAsync(ct);
        order.push_back(id);
    };
    CancellationSource cancelFirst;
    Task<void> a = user(1, cancelFirst.Token());
    Task<void> b = user(2, {});
    EXPECT_FALSE(Scheduler::Main().HasNextFrameWaiters());
    cancelFirst.Cancel();
    Scheduler::Main().RunTurn();
    EXPECT_TRUE(a.IsCanceled());
    gate.Release();
    Scheduler::Main().RunTurn();
    // The release skips the cancelled first waiter. The permit goes straight to the second, who
    // keeps it, so the count stays 0.
    EXPECT_EQ(order, (std::vector<int>{2}));
    EXPECT_EQ(gate.CurrentCount(), 0);
}

TEST(Semaphore, ServesWaitersInOrderAndHonoursCancellation) {
    Semaphore gate(1);
    std::vector<int> order;
    auto user = [&](int id, CancellationToken ct) -> Task<void> {
        co_await gate.WaitAsync(ct);
        order.push_back(id);
        co_await NextFrame();
        gate.Release();
    };
    // User 1 takes the only permit at once, so users 2 and 3 are queued when the second is
    // cancelled.
    CancellationSource cancelSecond;
    Task<void> a = user(1, {});
    Task<void> b = user(2, cancelSecond.Token());
    Task<void> c = user(3, {});
    cancelSecond.Cancel();
    // More frames than needed: each of the two remaining users holds the gate for one frame.
    Frames(6);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    EXPECT_TRUE(b.IsCanceled());
    // Two permits taken and two given back; the cancelled user must neither take nor return one.
    EXPECT_EQ(gate.CurrentCount(), 1);
}

TEST(Cancellation, CallbacksRunOnceAndRegistrationsCanBeDropped) {
    CancellationSource cts;
    int kept = 0, dropped = 0;
    // The registration must be held, because its callback is dropped when it goes out of scope, as
    // happens to the one below.
    auto keep = cts.Token().Register([&] { ++kept; });
    {
        auto gone = cts.Token().Register([&] { ++dropped; });
    }
    cts.Cancel();
    cts.Cancel();
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(dropped, 0);
    int late = 0;
    // Registering on a token that is already cancelled runs the callback at once, so a late caller
    // does not miss it.
    auto after = cts.Token().Register([&] { ++late; });
    EXPECT_EQ(late, 1);
    EXPECT_FALSE(CancellationToken::None().IsCancellationRequested());
}

TEST(Event, EveryObserverIsCalledAndMayUnsubscribeWhileCalled) {
    Event<int> changed;
    std::vector<std::string> calls;
    // Declared before the first observer, which captures it by reference and reads the id only
    // when raised.
    Event<int>::Id second = 0;
    changed.Subscribe([&](int v) {
        calls.push_back("a" + std::to_string(v));
        // Runs before the second observer's turn, so that one is left out of the raise already
        // under way.
        changed.Unsubscribe(second);
    });
    second = changed.Subscribe([&](int v) { calls.push_back("b" + std::to_string(v)); });
    changed.Subscribe([&](int v) {
        calls.push_back("c" + std::to_string(v));
        // An observer added during a raise is first called in the next one.
        changed.Subscribe([&](int w) { calls.push_back("d" + std::to_string(w)); });
    });
    changed.Raise(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "c1"}));
    calls.clear();
    changed.Raise(2);
    // Only the observer added by the first raise answers as d2; the one added during this raise
    // waits. Removing the same id a second time changes nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"a2", "c2", "d2"}));
}
