/*
 * Links requests into circular queues around a bare head and keeps the spare request records in a
 * singly linked list. New requests enter at the head and leave from the tail, which makes each
 * queue first in, first out. The queue functions take no lock, while taking and returning pool
 * records lock the adapter themselves.
 */
#include "driver/engine/queues.h"

void InsertQueueHead(QueueLink* head, CardRequest* r) {
    QueueLink* link = &r->Queue;
    link->Forward = head->Forward;
    link->Backward = head;
    head->Forward->Backward = link;
    head->Forward = link;
}

void UnlinkRequest(CardRequest* r) {
    QueueLink* link = &r->Queue;
    link->Forward->Backward = link->Backward;
    link->Backward->Forward = link->Forward;
    // A null Backward is what Queued tests.
    link->Forward = link->Backward = nullptr;
}

CardRequest* RemoveOldest(QueueLink* head) {
    CardRequest* r = OldestRequest(head);
    if (r)
        UnlinkRequest(r);
    return r;
}

void MoveQueue(QueueLink* from, QueueLink* to) {
    // Taking the oldest first keeps the order: A then B leave from, and A is again the older in
    // to.
    while (CardRequest* r = RemoveOldest(from))
        InsertQueueHead(to, r);
}

uint32_t QueueLength(QueueLink* head) {
    uint32_t n = 0;
    for (QueueLink* l = head->Forward; l != head; l = l->Forward)
        ++n;
    return n;
}

void BuildRequestFreeList(Adapter* a) {
    a->RequestFreeList = nullptr;
    for (uint32_t i = kRequestPoolSize; i-- > 0;) {
        a->RequestPool[i].PoolLink = a->RequestFreeList;
        a->RequestFreeList = &a->RequestPool[i];
    }
}

CardRequest* TakePoolRequest(Adapter* a) {
    LockAdapter(a);
    CardRequest* r = a->RequestFreeList;
    if (r)
        a->RequestFreeList = r->PoolLink;
    UnlockAdapter(a);
    // Clearing can wait until after the unlock, since the record is already off the list.
    if (r)
        NdisZeroMemory(r, sizeof(CardRequest));
    return r;
}

void ReturnPoolRequest(Adapter* a, CardRequest* r) {
    LockAdapter(a);
    r->PoolLink = a->RequestFreeList;
    a->RequestFreeList = r;
    UnlockAdapter(a);
}
