// The module window of a plug-in module: a dialog holding a tab control with one page per
// tab, each page a child dialog of the window. The module gives its dialog, its tabs and its
// pages; the container places and sizes them, switches them with the tabs and passes the
// module's messages on to them.
#pragma once

#include <vector>

#include "modules/module_records.h"
#include "platform/win32/windows.h"

namespace plugin {

struct ContainerPages {
    int dialog;                 // the module window's dialog resource
    int tabs;                   // its tab control
    std::vector<int> tabTexts;  // string numbers, in tab order
    // Makes the pages, in tab order, as children of the window.
    std::vector<HWND> (*create)(HWND window);
    // Whether a message the window receives goes to every page too, synchronously and in
    // tab order, before the window handles it.
    bool (*passesOn)(UINT message);
    // The module's own part, when it has one: called once the pages are shown first (with
    // WM_INITDIALOG), then with every message the container leaves to it.
    void (*follow)(HWND window, UINT message) = nullptr;
};

// The module window as a child of parent, not yet shown, recorded in records.face.Window
// while it exists; null when it cannot be made. One module window per module at a time.
HWND CreateContainer(ModuleRecords& records, HINSTANCE instance, const ContainerPages& pages,
                     HWND parent);
// The page of tab index while the window exists; null otherwise.
HWND ContainerPage(int index);

// Messages the host's window system sends about colours and palettes.
bool IsColourMessage(UINT message);

}  // namespace plugin
