// wintree: opens the test module's gallery dialog and writes its picture and its window tree,
// as a person would see them.
//   wintree PICTURE.png [TREE.txt]
#include <cstdio>
#include <fstream>

#include "platform/win32/user/input.h"
#include "platform/win32/user/window_tree.h"
#include "tests/platform/gallery.h"
#include "tests/platform/test_dialogs.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: wintree PICTURE.png [TREE.txt]\n");
        return 2;
    }
    test_dialogs::Install();
    HWND dialog =
        CreateDialogParamA(test_dialogs::Module(), MAKEINTRESOURCEA(test_dialogs::kGallery),
                           nullptr, test_dialogs::GalleryProc, 0);
    if (!dialog) {
        fprintf(stderr, "wintree: the gallery dialog could not be made\n");
        return 1;
    }
    w32::RunMessagesUntilIdle();
    bool written = w32::SaveWindowPicture(dialog, argv[1]);
    std::string tree = w32::DescribeWindowTree(w32::ReadWindowTree(dialog));
    if (argc == 3)
        std::ofstream(argv[2]) << tree;
    else
        fputs(tree.c_str(), stdout);
    DestroyWindow(dialog);
    if (!written) {
        fprintf(stderr, "wintree: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
