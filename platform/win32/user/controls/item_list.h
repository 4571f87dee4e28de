// The items of a list box or a combo box: texts with their data, kept sorted when asked.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/user/user.h"

namespace w32::user {

struct ListItem {
    std::string text;
    ULONG_PTR data = 0;
};

class ItemList {
  public:
    // CB_ADDSTRING / LB_ADDSTRING: at the end, or in order when sorted; the index or -1.
    LRESULT Add(std::string text, bool sorted);
    LRESULT Insert(LONG_PTR index, std::string text);
    LRESULT Delete(WPARAM index);
    // CB_FINDSTRING and its kin: from after start, wrapping; prefix or whole text, any case.
    LRESULT Find(LONG_PTR start, const char* text, bool exact) const;
    bool Valid(WPARAM index) const { return index < items_.size(); }
    size_t Count() const { return items_.size(); }
    ListItem& At(WPARAM index) { return items_[index]; }
    const ListItem& At(WPARAM index) const { return items_[index]; }
    void Clear() { items_.clear(); }
    // LB_GETTEXT / CB_GETLBTEXT: copies the text (the buffer must be large enough).
    LRESULT CopyText(WPARAM index, LPARAM out) const;

  private:
    std::vector<ListItem> items_;
};

}  // namespace w32::user
