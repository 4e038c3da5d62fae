#pragma once
// Work handed to a thread of its own, one job at a time, while the caller goes on: the writers
// compress one block or page while the next one is made. Post waits until the job before has
// ended, so a job may use buffers that the caller fills again only after the next Post or Wait.
// An exception thrown by a job is raised again by the next Post or Wait. Where no thread can be
// started, each job runs at once in the caller.
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class TkmSerialWorker {
public:
    TkmSerialWorker();
    // Waits for the running job (its exception is dropped), then ends the thread.
    ~TkmSerialWorker();
    TkmSerialWorker(const TkmSerialWorker&) = delete;
    TkmSerialWorker& operator=(const TkmSerialWorker&) = delete;

    // Waits for the job before, then hands Job over.
    void Post(std::function<void()> Job);
    // Waits until the last job has ended.
    void Wait();
    bool Threaded() const { return FThreaded; }

private:
    void Run();
    void WaitIdle(std::unique_lock<std::mutex>& L);

    std::mutex FLock;
    std::condition_variable FChanged;
    std::function<void()> FJob;
    bool FBusy = false;    // a job is handed over and has not ended
    bool FStop = false;
    std::exception_ptr FError;
    std::thread FThread;
    bool FThreaded = false;
};
