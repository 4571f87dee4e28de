#include "modules/linkview/history_rules.h"

#include <cstdio>

#include "modules/linkview/module_state.h"
#include "modules/linkview/resource_ids.h"
#include "outside/wlconsole/host_notifications.h"

namespace linkview {

namespace {

struct PlainEntry {
    uint32_t code;
    int text;
};
constexpr PlainEntry kPlainEntries[] = {
    {HN_CARD_NOT_FOUND, IDS_CARD_NOT_FOUND},
    {HN_STARTED, IDS_STARTED},
    {HN_CARD_FOUND, IDS_CARD_FOUND},
    {HN_ROAMING, IDS_ROAMING},
    {HN_LEFT, IDS_LEFT},
    {HN_TCPIP_UPDATED, IDS_TCPIP_UPDATED},
};
constexpr PlainEntry kFailures[] = {
    {HN_JOIN_FAILED, IDS_JOIN_FAILED},
    {HN_START_FAILED, IDS_START_FAILED},
    {HN_WEP_REFUSED, IDS_WEP_REFUSED},
};

std::string Format(int text, auto... values) {
    char line[512];
    std::snprintf(line, sizeof line, Text(text), values...);
    return line;
}

int JoinedText(const HistoryContext& c) {
    if (c.adHoc)
        return c.secure ? IDS_JOINED_SECURE_AD_HOC : IDS_JOINED_AD_HOC;
    return c.secure ? IDS_JOINED_SECURE : IDS_JOINED;
}

std::optional<std::string> SmartCardOpened(int profiles, int keys) {
    if (profiles && keys)
        return Format(IDS_SC_PROFILES_KEYS, profiles, keys);
    if (profiles)
        return Format(IDS_SC_PROFILES, profiles);
    if (keys)
        return Format(IDS_SC_KEYS, keys);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> HistoryRules::EntryFor(uint32_t code, int wParam, int lParam,
                                                  const HistoryContext& context) {
    for (const PlainEntry& e : kPlainEntries)
        if (e.code == code)
            return Text(e.text);
    for (const PlainEntry& e : kFailures) {
        if (e.code != code)
            continue;
        const bool repeated = lastFailure_ == code;
        lastFailure_ = code;
        if (repeated)
            return std::nullopt;
        return Text(e.text);
    }
    if (code == HN_JOINED)
        return Format(JoinedText(context), context.networkName.c_str());
    if (code == HN_SMART_CARD_OPENED)
        return SmartCardOpened(wParam, lParam);
    return std::nullopt;
}

}  // namespace linkview
