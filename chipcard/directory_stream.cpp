/*
 * Turns the record list into the card's byte stream, head first, and reads such a stream back. The
 * parser hands records on as it goes, so those before a fault have already reached add.
 */
#include "chipcard/directory_stream.h"

#include "chipcard/directory.h"
#include "chipcard/directory_layout.h"

namespace chipcard {

std::vector<uint8_t> SerialiseDirectory(const SCI_FILE* head) {
    std::vector<uint8_t> stream;
    for (const SCI_FILE* f = head; f; f = f->Next) {
        // Keeps the low 16 bits: id -2 goes out as FE FF, and the parser's int16_t cast makes it
        // -2 again.
        const auto id = static_cast<uint16_t>(f->Id);
        const auto size = static_cast<uint16_t>(f->Size);
        stream.insert(stream.end(),
                      {kTagFile, uint8_t(id), uint8_t(id >> 8), uint8_t(size), uint8_t(size >> 8)});
        stream.insert(stream.end(), f->Data, f->Data + f->Size);
    }
    stream.push_back(kTagEnd);
    return stream;
}

StreamVerdict ParseDirectoryStream(
    std::span<const uint8_t> stream,
    const std::function<void(int id, std::span<const uint8_t>)>& add) {
    size_t at = 0;
    while (at < stream.size()) {
        // Bytes after 'T' are ignored, such as the rest of the last block read.
        if (stream[at] == kTagEnd)
            return StreamVerdict::Complete;
        if (stream[at] != kTagFile)
            return StreamVerdict::BadTag;
        if (stream.size() - at < kEntryHeader)
            return StreamVerdict::Overrun;
        const auto id = static_cast<int16_t>(stream[at + 1] | stream[at + 2] << 8);
        const auto size = static_cast<int16_t>(stream[at + 3] | stream[at + 4] << 8);
        at += kEntryHeader;
        // The header check keeps at within the stream, so the subtraction cannot wrap.
        if (size < 0 || stream.size() - at < static_cast<size_t>(size))
            return StreamVerdict::Overrun;
        add(id, stream.subspan(at, size));
        at += size;
    }
    return StreamVerdict::Overrun;
}

}  // namespace chipcard
