// Request queues (circular doubly linked lists through CardRequest::Queue: insertion at
// the head, the oldest at the tail) and the request pool's free list.
#pragma once

#include <cstddef>

#include "driver/adapter/adapter.h"

inline void InitializeQueue(QueueLink* head) {
    head->Forward = head->Backward = head;
}
inline bool QueueEmpty(const QueueLink* head) {
    return head->Forward == head;
}
inline bool Queued(const CardRequest* r) {
    return r->Queue.Backward != nullptr;
}

inline CardRequest* RequestOf(QueueLink* link) {
    return reinterpret_cast<CardRequest*>(reinterpret_cast<uint8_t*>(link) -
                                          offsetof(CardRequest, Queue));
}

// The oldest request, or none.
inline CardRequest* OldestRequest(QueueLink* head) {
    return QueueEmpty(head) ? nullptr : RequestOf(head->Backward);
}
// The next newer request after r in the queue of head, or none.
inline CardRequest* NewerRequest(QueueLink* head, CardRequest* r) {
    return r->Queue.Backward == head ? nullptr : RequestOf(r->Queue.Backward);
}

void InsertQueueHead(QueueLink* head, CardRequest* r);
// Unlinks a queued request; its backward link becomes 0.
void UnlinkRequest(CardRequest* r);
// Removes and answers the oldest request, or none.
CardRequest* RemoveOldest(QueueLink* head);
// Moves every request of from to the head of to, keeping their order; from becomes empty.
void MoveQueue(QueueLink* from, QueueLink* to);
uint32_t QueueLength(QueueLink* head);

// Links every record of RequestPool into RequestFreeList.
void BuildRequestFreeList(Adapter* a);
// Takes a cleared record from the pool (under Lock), or none.
CardRequest* TakePoolRequest(Adapter* a);
void ReturnPoolRequest(Adapter* a, CardRequest* r);
