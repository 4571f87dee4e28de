/*
 * Keeps the pending timers in one list sorted by due time, so the first entry alone tells
 * TimeToNext how long to wait and RunDue when to stop. Start inserts an entry and fills in the
 * handle by which Cancel and IsPending later search. The list owns its entries, and cancelling
 * frees them without running their callbacks.
 */
#include "simlogon/auth/timer_list.h"

#include <new>
#include <utility>

CTimerList::~CTimerList() {
    CancelAll();
}

bool CTimerList::Matches(const Entry& entry, const TimerHandle& handle) {
    return handle.entry != 0 && entry.serial == handle.entry &&
           entry.created.seconds == handle.createdSeconds;
}

int CTimerList::Start(TimerCallback callback, uint64_t delayMs, void* argument,
                      TimerHandle* handle) {
    Entry* entry = new (std::nothrow) Entry;
    if (!entry)
        return 1;
    entry->created = UtcTime::Now();
    entry->due = UtcTime::FromMicroseconds(entry->created.TotalMicroseconds() +
                                           static_cast<int64_t>(delayMs) * 1000);
    entry->callback = std::move(callback);
    entry->argument = argument;
    entry->serial = ++lastSerial_;

    Entry** link = &first_;
    // Stepping past equal due times keeps timers of the same moment in the order they were
    // started.
    while (*link && (*link)->due <= entry->due)
        link = &(*link)->next;
    entry->next = *link;
    *link = entry;

    if (handle)
        *handle = {entry->serial, entry->created.seconds};
    return 0;
}

void CTimerList::Cancel(const TimerHandle& handle) {
    for (Entry** link = &first_; *link; link = &(*link)->next) {
        if (Matches(**link, handle)) {
            Entry* entry = *link;
            *link = entry->next;
            delete entry;
            return;
        }
    }
}

bool CTimerList::IsPending(const TimerHandle& handle) const {
    for (const Entry* entry = first_; entry; entry = entry->next) {
        if (Matches(*entry, handle))
            return true;
    }
    return false;
}

std::optional<UtcTime> CTimerList::TimeToNext() const {
    if (!first_)
        return std::nullopt;
    const int64_t left = first_->due.TotalMicroseconds() - UtcTime::Now().TotalMicroseconds();
    return UtcTime::FromMicroseconds(left > 0 ? left : 0);
}

void CTimerList::RunDue() {
    while (first_ && first_->due <= UtcTime::Now()) {
        Entry* entry = first_;
        first_ = entry->next;
        // The entry is unlinked and freed before the call, so a callback that starts, cancels or
        // runs timers never meets it, and the loop reads first_ afresh afterwards.
        TimerCallback callback = std::move(entry->callback);
        void* argument = entry->argument;
        delete entry;
        if (callback)
            callback(argument);
    }
}

void CTimerList::CancelAll() {
    while (first_) {
        Entry* entry = first_;
        first_ = entry->next;
        delete entry;
    }
}

DWORD WaitMilliseconds(const std::optional<UtcTime>& timeToNext) {
    if (!timeToNext)
        return INFINITE;
    // 1 second and 500900 microseconds give 1500; what is left below a millisecond is dropped.
    const int64_t ms = timeToNext->seconds * 1000 + timeToNext->microseconds / 1000;
    // INFINITE is the largest DWORD, so a longer finite wait is capped one below it and does not
    // turn into an endless one.
    return ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
}
