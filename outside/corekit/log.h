// The diagnostic log: text and numbers appended to a file, each line starting with the time.
//
// The file is $W36X_LOG, else $XDG_STATE_HOME/w36x/corekit.log, else
// ~/.local/state/w36x/corekit.log (the user's folders as the registry decides them); it is
// kept 0600 (an existing file is narrowed), in folders created 0700, and opened for each
// line, so a changed setting takes effect at once. Each thread gathers its own line until the
// newline and writes it whole, so lines of two threads never interleave. The log takes only
// text and numbers: callers never pass secrets (keys, PINs) to it. Lines that cannot be
// written are dropped, as are lines for anything but a regular file in the file's place (a
// symbolic link, a FIFO), which is never waited for.
#pragma once

#include <mutex>
#include <string>

#include "outside/corekit/corekit_api.h"

class COREKIT_API LOG {
  public:
    // A newline in text ends the line.
    LOG& operator<<(const char* text);
    LOG& operator<<(int value);

    // Appends one whole line to the file.
    void writeLine(const std::string& line);

  private:
    void write(const std::string& text);

    std::mutex lock_;
};

COREKIT_API extern LOG errlog;

COREKIT_API std::string LogFilePath();
