/*
 * Keeps one message queue per thread, made on first use and found by other threads through a
 * locked registry. A sender's message waits in the receiving thread's queue until
 * ProcessSentMessages runs it there; Complete then stores the result under the sender's lock and
 * wakes the sender. When a thread ends, its Holder drops its windows, answers what is still
 * waiting and removes the queue from the registry.
 */
#include "platform/win32/user/thread_queue.h"

#include <map>

#include "platform/win32/kernel/thread_id.h"
#include "platform/win32/user/window_table.h"

namespace w32::user {
namespace {

struct Registry {
    std::mutex lock;
    std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

Registry& Queues() {
    static Registry* registry = new Registry;  // outlives the threads' own exits
    return *registry;
}

// Locks the sender's queue, not the receiver's, because done belongs to the sender's wait. Raising
// changes lets a waiter notice a completion that came before it slept.
void Complete(const std::shared_ptr<SentMessage>& sent, LRESULT result) {
    std::lock_guard guard(sent->sender->lock);
    sent->result = result;
    sent->done = true;
    ++sent->sender->changes;
    sent->sender->wake.notify_all();
}

// Ends the thread's queue with the thread: pending sends are answered 0.
struct Holder {
    std::shared_ptr<ThreadQueue> queue;
    ~Holder() {
        if (!queue)
            return;
        DropThreadWindows(queue->thread);
        std::deque<std::shared_ptr<SentMessage>> pending;
        {
            std::lock_guard guard(queue->lock);
            // alive falls under the same lock that empties sent, so a sender that checks it there
            // cannot add a message nobody will answer.
            queue->alive = false;
            pending.swap(queue->sent);
        }
        for (auto& sent : pending)
            Complete(sent, 0);
        {
            Registry& r = Queues();
            std::lock_guard guard(r.lock);
            r.queues.erase(queue->thread);
        }
        // The watch's callback holds a raw pointer to the queue, so it is removed while the queue
        // still exists, and outside the queue's lock, which the callback takes.
        queue->watch.reset();
    }
};

}  // namespace

std::shared_ptr<ThreadQueue> CurrentQueue() {
    thread_local Holder holder;
    if (!holder.queue) {
        auto q = std::make_shared<ThreadQueue>();
        q->thread = GetCurrentThreadId();
        ThreadQueue* raw = q.get();
        // The callback captures a raw pointer because a shared one would make the queue own itself
        // and never be freed.
        q->watch = std::make_unique<ClockWatch>([raw] { Wake(*raw); });
        Registry& r = Queues();
        std::lock_guard guard(r.lock);
        r.queues[q->thread] = q;
        holder.queue = q;
    }
    return holder.queue;
}

std::shared_ptr<ThreadQueue> QueueOf(DWORD thread) {
    Registry& r = Queues();
    std::lock_guard guard(r.lock);
    auto found = r.queues.find(thread);
    return found == r.queues.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<ThreadQueue>> AllQueues() {
    Registry& r = Queues();
    std::lock_guard guard(r.lock);
    std::vector<std::shared_ptr<ThreadQueue>> out;
    for (auto& [thread, q] : r.queues)
        out.push_back(q);
    return out;
}

void Wake(ThreadQueue& queue) {
    std::lock_guard guard(queue.lock);
    ++queue.changes;
    queue.wake.notify_all();
}

void ProcessSentMessages(ThreadQueue& queue) {
    for (;;) {
        std::shared_ptr<SentMessage> next;
        {
            std::lock_guard guard(queue.lock);
            if (queue.sent.empty())
                return;
            next = queue.sent.front();
            queue.sent.pop_front();
            // A count rather than a flag, since a window procedure may pump messages and enter
            // this function again. The lock is released during the call for the same reason.
            ++queue.handling_sent;
        }
        LRESULT result = CallProcedure(next->window, next->message, next->wparam, next->lparam);
        {
            std::lock_guard guard(queue.lock);
            --queue.handling_sent;
        }
        Complete(next, result);
    }
}

}  // namespace w32::user
