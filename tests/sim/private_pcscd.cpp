#include "tests/sim/private_pcscd.h"

#include <PCSC/winscard.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace test {
namespace {

// The daemon, the vpcd reader and the cards all start: slow on a busy machine.
constexpr auto kStartWait = std::chrono::seconds(60);

// A file that cannot be opened gives empty text, so a missing log only shortens a failure message.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& output) {
    std::vector<char*> args;
    // The pointers lead into argv's own strings, which must stay unchanged until posix_spawn
    // returns. The list has to end with a null pointer.
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to the file, emptied first, and standard error is then joined to it, so
    // the log holds both in the order they were written.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // The program needs its full path, as posix_spawn does not search PATH. The child gets this
    // process's environment, including the socket's name set by the constructor.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The readers the daemon lists, and how many hold a card; none while it does not answer.
bool survey(std::vector<std::string>& readers, size_t& cards) {
    SCARDCONTEXT context;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return false;
    DWORD size = 0;
    bool answered = false;
    // The first call asks only for the size of the list, the second fills it.
    if (SCardListReaders(context, nullptr, nullptr, &size) == SCARD_S_SUCCESS) {
        std::string names(size, '\0');
        if (SCardListReaders(context, nullptr, names.data(), &size) == SCARD_S_SUCCESS) {
            readers.clear();
            // The names lie one after another, each ended by a zero byte, and an empty name ends
            // the list.
            for (const char* n = names.c_str(); *n; n += std::strlen(n) + 1)
                readers.emplace_back(n);
            std::vector<SCARD_READERSTATE> states(readers.size());
            for (size_t i = 0; i < readers.size(); ++i)
                states[i] = {readers[i].c_str(), nullptr, SCARD_STATE_UNAWARE, 0, 0, {}};
            cards = 0;
            // With the state given as unaware and a timeout of 0, the call reports the present
            // state at once instead of waiting for a change.
            answered =
                SCardGetStatusChange(context, 0, states.data(), states.size()) == SCARD_S_SUCCESS;
            for (const auto& s : states)
                cards += (s.dwEventState & SCARD_STATE_PRESENT) ? 1 : 0;
        }
    }
    SCardReleaseContext(context);
    return answered;
}

// The PC/SC client library reads the socket's name once per process, so every daemon this
// process starts lives in one folder of the process's own.
std::string processFolder() {
    // The name is made once, at the first call; if that fails, the empty string stays for the life
    // of the process.
    static const std::string folder = [] {
        char name[] = "/tmp/w36x-pcscd-XXXXXX";
        return mkdtemp(name) ? std::string(name) : std::string();
    }();
    return folder;
}

}  // namespace

PrivatePcscd::PrivatePcscd(const std::vector<std::string>& slots) {
    if (geteuid() != 0) {
        skipReason_ = "the private pcscd needs root for its namespaces (CI runs as root)";
        return;
    }
    folder_ = processFolder();
    if (folder_.empty()) {
        failure_ = "no folder for the private pcscd";
        return;
    }
    std::error_code ignored;
    // Files from an earlier daemon must go, above all its socket, which would otherwise look like
    // the new one being ready. The destructor removes the folder itself, so it is made again under
    // the same name.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    std::filesystem::create_directories(folder_, ignored);
    std::vector<std::string> argv = {"/bin/bash", W36X_SOURCE_DIR "/scripts/private_pcscd.sh",
                                     "--cards", W36X_CARD_PROGRAM, folder_ + "/pcscd"};
    size_t expected = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        // The script is told of an empty slot with "-", so the later slots keep their places, and
        // only filled ones count towards the cards to wait for.
        if (slots[i].empty()) {
            argv.push_back("-");
            continue;
        }
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the script starts.
        std::ofstream(cardPath(i)) << slots[i];
        argv.push_back(cardPath(i));
        ++expected;
    }
    socket_ = folder_ + "/pcscd/run/pcscd.comm";
    // Must come before the first PC/SC call of the process, which fixes the socket's name for
    // good.
    setenv("PCSCLITE_CSOCK_NAME", socket_.c_str(), 1);
    pid_ = spawn(argv, folder_ + "/script.log");
    if (pid_ < 0) {
        failure_ = "scripts/private_pcscd.sh did not start";
        return;
    }
    const auto until = std::chrono::steady_clock::now() + kStartWait;
    size_t cards = 0;
    while (std::chrono::steady_clock::now() < until) {
        // Both readers must be listed even if the test gave only one slot, and the number of cards
        // must match exactly.
        if (std::filesystem::exists(socket_) && survey(readers_, cards) && readers_.size() == 2 &&
            cards == expected)
            return;
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid has already collected the script, so its number may be given to another
            // process; clearing it keeps stop() from signalling that one.
            pid_ = -1;
            failure_ = "the private pcscd ended: " + readFile(folder_ + "/script.log");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The script is still running here and pid_ is kept, so the destructor ends it.
    failure_ = "the private pcscd did not show its readers and cards in time; its log: " +
               readFile(folder_ + "/pcscd/pcscd.log");
}

PrivatePcscd::~PrivatePcscd() {
    // The script must have ended before its folder is removed.
    stop();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

void PrivatePcscd::stop() {
    if (pid_ < 0)
        return;
    kill(pid_, SIGTERM);
    int status;
    // Waits for the script to end, so the card files can be read once this returns. A second call
    // finds pid_ cleared and does nothing.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string PrivatePcscd::cardPath(size_t slot) const {
    return folder_ + "/slot" + std::to_string(slot) + ".card";
}

std::string PrivatePcscd::cardFile(size_t slot) const {
    return readFile(cardPath(slot));
}

std::string runClient(const PrivatePcscd& pcscd, const std::vector<std::string>& argv) {
    // The log lies beside the socket and is emptied by each run, so it holds the last client's
    // output only.
    const std::string output =
        std::filesystem::path(pcscd.socket()).parent_path().string() + "/client.log";
    const pid_t pid = spawn(argv, output);
    if (pid < 0)
        return "(" + argv[0] + " did not start)";
    int status;
    // Waits without a time limit, and the exit status is not passed on; callers judge a client by
    // its text.
    waitpid(pid, &status, 0);
    return readFile(output);
}

}  // namespace test
