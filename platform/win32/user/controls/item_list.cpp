/*
 * Keeps the items in one vector, where an item's index is its position, so an insertion or
 * deletion moves the indexes after it. Failures come back as -1, and callers that remember an
 * index must adjust it themselves.
 */
#include "platform/win32/user/controls/item_list.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace w32::user {

LRESULT ItemList::Add(std::string text, bool sorted) {
    auto at = items_.end();
    if (sorted) {
        // An upper bound puts a text after its equals, ignoring case: adding "B" to a, b, c gives
        // index 2.
        at = std::upper_bound(items_.begin(), items_.end(), text,
                              [](const std::string& t, const ListItem& item) {
                                  return strcasecmp(t.c_str(), item.text.c_str()) < 0;
                              });
    }
    at = items_.insert(at, ListItem{std::move(text)});
    return LRESULT(at - items_.begin());
}

LRESULT ItemList::Insert(LONG_PTR index, std::string text) {
    if (index == -1)
        index = LONG_PTR(items_.size());
    if (index < 0 || size_t(index) > items_.size())
        return -1;
    items_.insert(items_.begin() + index, ListItem{std::move(text)});
    return index;
}

LRESULT ItemList::Delete(WPARAM index) {
    if (!Valid(index))
        return -1;
    items_.erase(items_.begin() + LONG_PTR(index));
    return LRESULT(items_.size());
}

LRESULT ItemList::Find(LONG_PTR start, const char* text, bool exact) const {
    if (!text)
        return -1;
    size_t n = items_.size(), length = strlen(text);
    for (size_t step = 1; step <= n; ++step) {
        // A valid start is tried last: with 4 items and start 2 the order is 3, 0, 1, 2. A start
        // outside the list searches from 0.
        size_t i = start < 0 || size_t(start) >= n ? step - 1 : (size_t(start) + step) % n;
        const std::string& t = items_[i].text;
        bool match =
            exact ? strcasecmp(t.c_str(), text) == 0 : strncasecmp(t.c_str(), text, length) == 0;
        if (match)
            return LRESULT(i);
    }
    return -1;
}

LRESULT ItemList::CopyText(WPARAM index, LPARAM out) const {
    if (!Valid(index))
        return -1;
    // Null asks only for the length; otherwise the terminator is copied too.
    if (out)
        memcpy(reinterpret_cast<char*>(out), items_[index].text.c_str(),
               items_[index].text.size() + 1);
    return LRESULT(items_[index].text.size());
}

}  // namespace w32::user
