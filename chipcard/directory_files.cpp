// The records and the list of SCI_DIR: adding, replacing, deleting, finding, emptying.
// Decision of our own: AddFile and SetFile refuse (SCI_DIR_NO_ROOM, nothing changed) a
// record whose id or size the card's 16 bits would not give back, or whose stream would no
// longer fit the format or the open card, so that no Save has to drop or cut a record.
#include <cstring>

#include "chipcard/directory.h"
#include "chipcard/directory_layout.h"
#include "chipcard/directory_room.h"

namespace {

bool fitsSixteenBits(int value) {
    return value >= INT16_MIN && value <= INT16_MAX;
}

char* copyOf(int size, const char* data) {
    char* copy = new char[size > 0 ? size : 1];
    if (size > 0)
        std::memcpy(copy, data, size);
    return copy;
}

}  // namespace

SCI_FILE::SCI_FILE(int id, int size, char* data, SCI_FILE* next)
    : Id(id), Size(size), Data(copyOf(size, data)), Next(next) {}

SCI_FILE::SCI_FILE(const SCI_FILE& other)
    : Id(other.Id), Size(other.Size), Data(copyOf(other.Size, other.Data)), Next(other.Next) {}

SCI_FILE& SCI_FILE::operator=(const SCI_FILE& other) {
    if (this != &other) {
        Id = other.Id;
        Set(other.Size, other.Data);
        Next = other.Next;
    }
    return *this;
}

SCI_FILE::~SCI_FILE() {
    delete[] Data;
}

unsigned long SCI_FILE::Set(int size, char* data) {
    char* copy = copyOf(size, data);
    delete[] Data;
    Data = copy;
    Size = size;
    return 0;
}

SCI_DIR::SCI_DIR() : BlockCount(0), IsOpen(0), Head(nullptr), Capacity(0), Used(0), Free(0) {}

SCI_DIR::~SCI_DIR() {
    if (IsOpen)
        Close();
    Clear();
}

unsigned long SCI_DIR::Clear() {
    while (Head) {
        SCI_FILE* next = Head->Next;
        delete Head;
        Head = next;
    }
    Used = 0;
    Capacity = Free = chipcard::CapacityOf(BlockCount);
    return SCI_DIR_OK;
}

SCI_FILE* SCI_DIR::Get(int id) {
    for (SCI_FILE* f = Head; f; f = f->Next)
        if (f->Id == id)
            return f;
    return nullptr;
}

namespace chipcard {

unsigned long AddRecord(SCI_DIR& directory, int id, const char* data, int size) {
    if (directory.Get(id))
        return SCI_DIR_EXISTS;
    directory.Head = new SCI_FILE(id, size, const_cast<char*>(data), directory.Head);
    directory.Used += int(kEntryHeader) + size;
    directory.Free -= int(kEntryHeader) + size;
    return SCI_DIR_OK;
}

}  // namespace chipcard

unsigned long SCI_DIR::AddFile(int id, char* data, int size) {
    if (Get(id))
        return SCI_DIR_EXISTS;
    if (!fitsSixteenBits(id) || size < 0 || size > INT16_MAX ||
        !chipcard::StreamFits(*this, size_t(Used) + chipcard::kEntryHeader + size + 1))
        return SCI_DIR_NO_ROOM;
    return chipcard::AddRecord(*this, id, data, size);
}

unsigned long SCI_DIR::SetFile(int id, char* data, int size) {
    SCI_FILE* f = Get(id);
    if (!f)
        return AddFile(id, data, size);
    if (size < 0 || size > INT16_MAX ||
        !chipcard::StreamFits(*this, size_t(Used) - f->Size + size + 1))
        return SCI_DIR_NO_ROOM;
    Free += f->Size - size;
    Used += size - f->Size;
    f->Set(size, data);
    return SCI_DIR_OK;
}

unsigned long SCI_DIR::DelFile(int id) {
    for (SCI_FILE** link = &Head; *link; link = &(*link)->Next) {
        SCI_FILE* f = *link;
        if (f->Id != id)
            continue;
        *link = f->Next;
        Used -= int(chipcard::kEntryHeader) + f->Size;
        Free += int(chipcard::kEntryHeader) + f->Size;
        delete f;
        return SCI_DIR_OK;
    }
    return SCI_DIR_NOT_FOUND;
}
