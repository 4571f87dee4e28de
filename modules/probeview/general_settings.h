// The check and the repair of the global settings (settings area 1) that the settings module
// writes.
#pragma once

namespace probeview {

// 1 when every setting is valid; else the code of the first fault: 0x100 + index for a
// missing table value, 0x200 + index for one out of range, 0x300 "RegDomain", 0x400 the
// channels' order, 0x500 "COUNTRY/ACTUAL".
int CheckGeneralSettings();

// Writes the repair for one fault code; false when a write failed or the code is unknown.
bool RepairGeneralSetting(int code);

// Repairs from the last check's result until the check passes (true), or until a write
// fails or a fault repaired before comes back (false). lastRepaired is the code repaired
// last, kept by the caller between attempts.
bool RepairGeneralSettings(int lastResult, int& lastRepaired);

}  // namespace probeview
