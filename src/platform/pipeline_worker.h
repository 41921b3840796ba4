#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// Runs tasks in the order posted on one thread of its own. shared() runs
// every state change of the program's GStreamer pipelines (the media player's
// and the sound effects' output): a pipeline's teardown always comes before
// the next one's start, and a sink that hangs (a stuck sound server) holds up
// only this thread. Workers are never destroyed, so that a teardown still
// running cannot hold up the exit.
class PipelineWorker
{
public:
    static PipelineWorker& shared()
    {
        static auto* worker = new PipelineWorker;
        return *worker;
    }

    PipelineWorker()
    {
        std::thread([this] { run(); }).detach();
    }
    PipelineWorker(const PipelineWorker&) = delete;
    PipelineWorker& operator=(const PipelineWorker&) = delete;

    void post(std::function<void()> task)
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }

private:
    [[noreturn]] void run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
};

} // namespace platform
