// The software check: every file listed under "Files" of the installation data (area 0)
// against the CRC-32 stored as the value's integer content.
#pragma once

namespace probeview {

// False when a listed file found in the base directory or, failing that, in the system
// directory has another checksum. A file found in neither place is skipped; without a
// "Files" key the check passes.
bool SoftwareFilesIntact();

}  // namespace probeview
