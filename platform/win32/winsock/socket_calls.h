// The Linux side of Winsock, in types that neither side's socket headers define: addresses are
// the 16 bytes that both lay out alike, results are Windows', with the last error set.
#pragma once

#include "platform/win32/win32_types.h"

namespace w32::sock {

constexpr UINT_PTR kInvalidSocket = ~UINT_PTR(0);

int Startup(WORD version, WORD* served);
int Cleanup();
UINT_PTR Open(int family, int type, int protocol);
int Bind(UINT_PTR s, const void* address, int length);
int LocalName(UINT_PTR s, void* address, int* length);
int SetOption(UINT_PTR s, int level, int option, const void* value, int length);
int SendTo(UINT_PTR s, const void* data, int length, int flags, const void* to, int to_length);
int ReceiveFrom(UINT_PTR s, void* buffer, int length, int flags, void* from, int* from_length);
int Close(UINT_PTR s);
int EventSelect(UINT_PTR s, HANDLE event, long network_events);
int EnumNetworkEvents(UINT_PTR s, HANDLE event, long* recorded);

}  // namespace w32::sock
