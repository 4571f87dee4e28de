// The diagnostic log: text and numbers appended to a file, each line starting with the time.
//
// The file is $W36X_LOG, else $XDG_STATE_HOME/w36x/corekit.log, else
// ~/.local/state/w36x/corekit.log; it is kept 0600 (an existing file is narrowed), in folders
// created 0700, and opened for each write, so a changed setting takes effect at once. The log takes
// only text and numbers: callers never pass secrets (keys, PINs) to it. Writes that fail, and
// writes through a symbolic link in the file's place, are dropped.
#pragma once

#include <mutex>
#include <string>

#include "outside/corekit/corekit_api.h"

class COREKIT_API LOG {
  public:
    // A newline in text ends the line.
    LOG& operator<<(const char* text);
    LOG& operator<<(int value);

  private:
    void write(const std::string& text);

    std::mutex lock_;
    bool atLineStart_ = true;
};

COREKIT_API extern LOG errlog;

COREKIT_API std::string LogFilePath();
