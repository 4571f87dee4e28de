// Request queues and the request pool's free list.
#pragma once

#include "driver/adapter/adapter.h"

inline void InitializeQueue(QueueLink* head) {
    head->Forward = head->Backward = head;
}

// Links every record of RequestPool into RequestFreeList.
void BuildRequestFreeList(Adapter* a);
