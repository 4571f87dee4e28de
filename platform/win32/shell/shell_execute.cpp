// ShellExecuteA "open": the desktop's opener (xdg-open) started with an argument vector, never
// through a shell, and only for the targets the deliverables open.
#include <spawn.h>
#include <sys/wait.h>

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "platform/win32/shell/shell.h"
#include "platform/win32/user/responder.h"

extern char** environ;

namespace {

bool SafeText(const std::string& s) {
    for (unsigned char c : s) {
        if (c <= 0x20 || c >= 0x7F)
            return false;
    }
    return !s.empty();
}

// "\\name" becomes smb://name; a web address stays as it is.
std::string OpenerTarget(const std::string& target) {
    if (target.rfind("\\\\", 0) == 0)
        return "smb://" + target.substr(2);
    return target;
}

HINSTANCE Answer(int code) {
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(code));
}

}  // namespace

namespace w32 {

bool ShellMayOpen(const char* target) {
    if (!target)
        return false;
    std::string t = target;
    for (const char* scheme : {"http://", "https://"}) {
        size_t n = strlen(scheme);
        if (t.size() > n && strncasecmp(t.c_str(), scheme, n) == 0)
            return SafeText(t);
    }
    if (t.size() > 2 && t.rfind("\\\\", 0) == 0) {
        for (char c : t.substr(2)) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
                return false;
        }
        return true;
    }
    return false;
}

}  // namespace w32

HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        int show) {
    if (verb && strcasecmp(verb, "open") != 0)
        return Answer(SE_ERR_NOASSOC);
    if (!w32::ShellMayOpen(file))
        return Answer(SE_ERR_ACCESSDENIED);
    if (w32::Responder* responder = w32::CurrentResponder()) {
        w32::ShellOpenRequest request{owner,
                                      verb ? verb : "open",
                                      file,
                                      parameters ? parameters : "",
                                      directory ? directory : "",
                                      show};
        return Answer(responder->ShellOpen(request) ? 42 : SE_ERR_FNF);
    }
    std::string target = OpenerTarget(file);
    char opener[] = "xdg-open";
    char* argv[] = {opener, target.data(), nullptr};
    pid_t child;
    if (posix_spawnp(&child, opener, nullptr, nullptr, argv, environ) != 0)
        return Answer(SE_ERR_FNF);
    // The opener hands the target to the desktop and ends; its answer is the shell's.
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Answer(SE_ERR_FNF);
    return Answer(42);
}
