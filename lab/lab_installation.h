// The product installed in the lab's world as a person installs it before using the control
// application: the lab's installer (w36xsetup, beside kranlab) puts the driver files, the
// program files with their checksums, the services and the card's entries into the lab's
// registry database and drive C, for the Windows family the user-mode side runs as
// ($W36X_WINDOWS_VERSION, Windows 2000 by default). The diagnostics module then checks that
// installation.
#pragma once

#include <string>

#include "lab/private_folder.h"

namespace lab {

// Runs the installer's install step over the folder's registry "registry.db" and drive C
// "drive_c", before the lab opens the registry itself; its output stays in the folder's
// "setup.log". The family installed for; false with the reason (the installer's last lines).
bool InstallProduct(const PrivateFolder& folder, std::string& family, std::string& error);

}  // namespace lab
