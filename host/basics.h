// Basic handle and string types of the host framework.
#pragma once

#include <cstdint>
#include <string>

using TSTR = std::string;
using MSTR = std::string;
using BOOL = int;
using UINT = unsigned int;
using ULONG = unsigned long;
using DWORD = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using INT_PTR = intptr_t;
using DWORD_PTR = uintptr_t;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

struct HostModule;
class HostDialog;
// A loaded plug-in library: its path and its resources (string table, dialog templates).
using HINSTANCE = HostModule*;
// A headless dialog: controls by id, see host/ui.h.
using HWND = HostDialog*;
