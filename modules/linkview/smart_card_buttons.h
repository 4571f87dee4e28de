// The Smart Card page's button table: what the three buttons show for the card's state.
#pragma once

namespace linkview {

struct SmartCardKeys {
    int locked;      // "ScLocked"
    int sim;         // "ScSIM": -1 no card, 0 PIN request not switchable
    int pinEnables;  // "ScPinEnables"

    bool operator==(const SmartCardKeys&) const = default;
};

struct ButtonState {
    int text;  // a string id; 0 leaves the text as it is
    bool enabled;
};

struct SmartCardButtons {
    ButtonState lock;
    ButtonState pinRequest;
    ButtonState change;
};

SmartCardButtons ButtonsFor(const SmartCardKeys& keys);

}  // namespace linkview
