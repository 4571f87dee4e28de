// CAuthenticationControl: the exported face of the SIM logon. The caller gives it a window, a
// choice of registration settings and a realm, starts it, and asks it to connect, disconnect,
// cancel and answer two questions; every outcome comes back as WM_AUTH_EVENT to the window.
// Behind it run the protocol thread (one per Activate) and the SIM worker (one per process).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/win32/win32_types.h"
#include "simlogon/auth/local_address_finder.h"

#define SIMLOGON_API __attribute__((visibility("default")))

class SIMLOGON_API CAuthenticationControl {
  public:
    CAuthenticationControl();
    ~CAuthenticationControl();
    CAuthenticationControl(const CAuthenticationControl&) = delete;
    CAuthenticationControl& operator=(const CAuthenticationControl&) = delete;

    void Initialize(HWND window, bool firstSet, const char* realm);
    void Activate();
    void Deactivate();
    void Connect();
    void Disconnect();
    void Cancel();
    void ConfirmReauthentication(bool yes);
    void StayConnected(bool stay);

  private:
    static DWORD ProtocolThreadMain(LPVOID self);
    void ProtocolThread();

    HANDLE wakeEvent_;
    LONG active_;
    LONG running_;
};

// The finder the protocol thread asks for the local address; by default the one of the system's
// family (the adapter's address by CommG.CardAddress). The logon program and tests name another.
using LocalAddressFinderFactory = std::function<std::unique_ptr<CLocalAddressFinder>()>;
SIMLOGON_API void UseLocalAddressFinder(LocalAddressFinderFactory factory);
