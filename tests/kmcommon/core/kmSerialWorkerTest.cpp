// Jobs handed to the serial worker: run one at a time in the order posted, each job's buffers
// free again once the next Post or Wait returns, a job's exception raised again in the caller.
#include "kmSerialWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

TEST(SerialWorker, JobsRunInOrderOneAtATimeAndAreDoneAfterWait)
{
    std::vector<int> Done;
    std::atomic<int> Finished{0};
    std::atomic<int> Running{0};
    bool Overlapped = false;
    {
        TkmSerialWorker W;
        for (int K = 0; K < 50; ++K) {
            W.Post([&, K] {
                if (Running.fetch_add(1) != 0)
                    Overlapped = true;
                if (K % 10 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                Done.push_back(K);
                Running.fetch_sub(1);
                Finished.fetch_add(1);
            });
            // The job before has ended when Post returns (this one may have too).
            EXPECT_GE(Finished.load(), K);
        }
        W.Wait();
        EXPECT_EQ(Done.size(), 50u);
        // A last job still running when the worker goes is waited for.
        W.Post([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Done.push_back(50);
        });
    }
    ASSERT_EQ(Done.size(), 51u);
    for (int K = 0; K <= 50; ++K)
        EXPECT_EQ(Done[size_t(K)], K);
    EXPECT_FALSE(Overlapped);
}

TEST(SerialWorker, AJobsExceptionIsRaisedByTheNextWaitOrPostOnce)
{
    TkmSerialWorker W;
    if (!W.Threaded())
        GTEST_SKIP() << "no thread could be started";
    W.Post([] { throw std::runtime_error("disk full"); });
    try {
        W.Wait();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& E) {
        EXPECT_EQ(std::string(E.what()), "disk full");
    }
    EXPECT_NO_THROW(W.Wait());
    W.Post([] { throw std::runtime_error("second"); });
    EXPECT_THROW(W.Post([] {}), std::runtime_error);
    EXPECT_NO_THROW(W.Wait());
    // One whose exception nobody asks for is dropped when the worker goes.
    W.Post([] { throw std::runtime_error("dropped"); });
}
