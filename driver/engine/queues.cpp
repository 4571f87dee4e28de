#include "driver/engine/queues.h"

void BuildRequestFreeList(Adapter* a) {
    a->RequestFreeList = nullptr;
    for (uint32_t i = kRequestPoolSize; i-- > 0;) {
        a->RequestPool[i].PoolLink = a->RequestFreeList;
        a->RequestFreeList = &a->RequestPool[i];
    }
}
