// The History page's rules: which text a host notification adds, if any.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace linkview {

struct HistoryContext {
    // The device channel's view of the joined network.
    std::string networkName;
    bool secure = false;
    bool adHoc = false;
};

class HistoryRules {
  public:
    // The entry's text for the notification, or nothing. A failure (join, start, WEP keys)
    // whose code equals the last failure's adds nothing.
    std::optional<std::string> EntryFor(uint32_t code, int wParam, int lParam,
                                        const HistoryContext& context);

  private:
    uint32_t lastFailure_ = 0;
};

}  // namespace linkview
