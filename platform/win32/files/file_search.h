// Finding files and their attributes on the mapped folders: FindFirstFileA, FindNextFileA,
// FindClose, GetFileAttributesA, SetFileAttributesA.
//
// Names compare without regard to case. A search lists "." and ".." in every folder but a
// drive's root, as Windows does; "*" and "?" match as Windows' do ("*.*" matches every name).
// The read-only bit is the file's write permission; hidden, system and archive are kept in
// the extended attribute "user.w36x.attributes", or, where the file system keeps none, in a
// table of the process.
#pragma once

#include "platform/win32/win32_types.h"

constexpr DWORD MAX_PATH = 260;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;
static_assert(sizeof(WIN32_FIND_DATAA) == 320);

extern "C" {
W32API HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA found);
W32API BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA found);
W32API BOOL FindClose(HANDLE search);
W32API DWORD GetFileAttributesA(LPCSTR name);
W32API BOOL SetFileAttributesA(LPCSTR name, DWORD attributes);
}
