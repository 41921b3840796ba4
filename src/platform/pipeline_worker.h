#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

// Runs tasks in the order posted on one thread of its own. shared() runs
// every state change of the program's GStreamer pipelines (the media player's
// and the sound effects' output): a pipeline's teardown always comes before
// the next one's start, and a sink that hangs (a stuck sound server) holds up
// only this thread. Workers are never destroyed; the way out waits for them a
// bounded time with finishPending().
class PipelineWorker
{
public:
    // How long the program's end waits for the pipelines' state changes.
    static constexpr std::chrono::milliseconds kExitLimit{1000};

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

    // Waits until every task posted so far has run, or for at most limit; true
    // when they all have. The program's end calls it, so that the process
    // never ends in the middle of a sink's start or teardown (a sound system
    // probed halfway can stay locked for the user's later programs), yet never
    // hangs on a sink that does. After a wait has run out, the next ones give
    // up at once for as long as that task has not finished.
    bool finishPending(std::chrono::milliseconds limit)
    {
        std::lock_guard waiting(m_waitMutex);
        if (m_overdue.valid() && m_overdue.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return false;
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        post([done] { done->set_value(); });
        if (finished.wait_for(limit) == std::future_status::ready)
            return true;
        m_overdue = std::move(finished);
        return false;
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
    std::mutex m_waitMutex;
    std::future<void> m_overdue; // the mark of a wait that ran out
};

} // namespace platform
