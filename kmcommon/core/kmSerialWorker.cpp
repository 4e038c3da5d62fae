/*
 * Runs posted jobs one at a time on its own thread, or directly in the caller when no thread could
 * be started. Post waits for the previous job, hands over the next and returns; Run executes it
 * outside the lock and then clears FBusy. FLock guards the job, the flags and the stored error,
 * and one condition variable announces their changes.
 */
#include "kmSerialWorker.h"

#include <system_error>
#include <utility>

TkmSerialWorker::TkmSerialWorker()
{
    try {
        FThread = std::thread([this] { Run(); });
        FThreaded = true;
    } catch (const std::system_error&) {
        FThreaded = false;   // no thread to spare: jobs run in the caller
    }
}

TkmSerialWorker::~TkmSerialWorker()
{
    if (!FThreaded)
        return;
    {
        std::unique_lock<std::mutex> L(FLock);
        FChanged.wait(L, [this] { return !FBusy; });
        FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TkmSerialWorker::Run()
{
    std::unique_lock<std::mutex> L(FLock);
    for (;;) {
        FChanged.wait(L, [this] { return FBusy || FStop; });
        if (!FBusy)
            return;
        std::function<void()> Job = std::move(FJob);
        FJob = nullptr;
        L.unlock();
        std::exception_ptr Error;
        try {
            Job();
        } catch (...) {
            Error = std::current_exception();
        }
        // Destroys what the job captured before FBusy falls, so it is gone when Wait returns.
        Job = nullptr;
        L.lock();
        if (Error && !FError)
            FError = Error;
        FBusy = false;
        FChanged.notify_all();
    }
}

void TkmSerialWorker::WaitIdle(std::unique_lock<std::mutex>& L)
{
    FChanged.wait(L, [this] { return !FBusy; });
    // A job's exception surfaces in the next Post or Wait, once; that Post does not take its new
    // job.
    if (FError)
        std::rethrow_exception(std::exchange(FError, nullptr));
}

void TkmSerialWorker::Post(std::function<void()> Job)
{
    if (!FThreaded) {
        Job();
        return;
    }
    {
        std::unique_lock<std::mutex> L(FLock);
        WaitIdle(L);
        FJob = std::move(Job);
        FBusy = true;
    }
    FChanged.notify_all();
}

void TkmSerialWorker::Wait()
{
    if (!FThreaded)
        return;
    std::unique_lock<std::mutex> L(FLock);
    WaitIdle(L);
}
