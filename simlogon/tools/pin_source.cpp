#include "simlogon/tools/pin_source.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace w36xsim {
namespace {

constexpr const char* kPrompt = "PIN: ";

// One line from fd, byte by byte, so that nothing of it stays in a buffer of the C library.
// A line longer than the room is read to its end and kept cut (PinFits refuses it).
bool readLine(int fd, char* pin) {
    size_t length = 0;
    bool any = false;
    for (char c; read(fd, &c, 1) == 1;) {
        any = true;
        if (c == '\n')
            break;
        if (c != '\r' && length + 1 < kPinRoom)
            pin[length++] = c;
    }
    pin[length] = '\0';
    return any;
}

bool readFromTerminal(char* pin) {
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0)
        return false;
    termios saved{};
    const bool echoOff = tcgetattr(tty, &saved) == 0;
    if (echoOff) {
        termios quiet = saved;
        quiet.c_lflag &= ~(ECHO | ECHONL);
        quiet.c_lflag |= ICANON;
        tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    [[maybe_unused]] ssize_t ignored = write(tty, kPrompt, strlen(kPrompt));
    const bool read = readLine(tty, pin);
    if (echoOff)
        tcsetattr(tty, TCSAFLUSH, &saved);
    ignored = write(tty, "\n", 1);
    close(tty);
    return read;
}

}  // namespace

bool ReadPin(bool fromStandardInput, char* pin) {
    pin[0] = '\0';
    return fromStandardInput ? readLine(STDIN_FILENO, pin) : readFromTerminal(pin);
}

bool PinFits(const char* pin) {
    const size_t length = strlen(pin);
    return length >= 4 && length <= 8 && strspn(pin, "0123456789") == length;
}

}  // namespace w36xsim
