// The record directory kept on the card: numbered records held in memory as a list of
// SCI_FILE, moved to and from the card in one piece by SCI_DIR.
#pragma once

#include "chipcard/chipcard_api.h"

// One record: its identifier, its data (a private copy) and the next record.
class CHIPCARD_API SCI_FILE {
  public:
    // Copies size bytes of data.
    SCI_FILE(int id, int size, char* data, SCI_FILE* next);
    // A copy has data of its own (a member-wise copy would free the data twice); it names the
    // same next record.
    SCI_FILE(const SCI_FILE& other);
    SCI_FILE& operator=(const SCI_FILE& other);
    ~SCI_FILE();
    // Replaces the data with a copy of the new bytes; 0.
    unsigned long Set(int size, char* data);

    int Id;
    int Size;
    char* Data;
    SCI_FILE* Next;
};

// Results of SCI_DIR's operations.
constexpr unsigned long SCI_DIR_OK = 0;
constexpr unsigned long SCI_DIR_FAILED = 1;
constexpr unsigned long SCI_DIR_NO_SESSION = 2;
constexpr unsigned long SCI_DIR_NO_PIN = 3;
constexpr unsigned long SCI_DIR_NO_DIRECTORY = 4;
constexpr unsigned long SCI_DIR_EXISTS = 5;
constexpr unsigned long SCI_DIR_NOT_FOUND = 6;
constexpr unsigned long SCI_DIR_NOT_OPEN = 7;
// The record would not fit: its id or size is beyond the 16 bits the card keeps of them, or
// the stream with it would be longer than the card (while open) or the format takes.
constexpr unsigned long SCI_DIR_NO_ROOM = 8;

class CHIPCARD_API SCI_DIR {
  public:
    SCI_DIR();
    // The list and the session belong to one directory.
    SCI_DIR(const SCI_DIR&) = delete;
    SCI_DIR& operator=(const SCI_DIR&) = delete;
    // Closes the session when open, then empties the list.
    ~SCI_DIR();

    // Opens a card session, makes sure the PIN is given and learns the card's block count.
    unsigned long Open();
    unsigned long Close();
    // Replaces the list with the directory stored on the card.
    unsigned long Load();
    // Writes the list to the card.
    unsigned long Save();
    unsigned long Clear();
    // Puts a new record at the head of the list.
    unsigned long AddFile(int id, char* data, int size);
    // Adds the record, or replaces the data of the one with this id.
    unsigned long SetFile(int id, char* data, int size);
    unsigned long DelFile(int id);
    SCI_FILE* Get(int id);

    int BlockCount;
    int IsOpen;
    SCI_FILE* Head;
    int Capacity;  // bytes the stream may take on this card
    int Used;      // 5 + Size over all records
    int Free;      // Capacity - Used
};
