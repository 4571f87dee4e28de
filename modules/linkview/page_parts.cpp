#include "modules/linkview/page_parts.h"

#include "modules/linkview/module_state.h"
#include "modules/module_container.h"
#include "outside/uiparts/picture_control.h"

namespace linkview {

namespace {

constexpr int kPictureMargin = 7;

}  // namespace

void PagePicture::create(HWND page, int bitmapId) {
    RECT client;
    GetClientRect(page, &client);
    picture_ = crOrvPicture(page, module.instance, bitmapId, client.right - kPictureMargin,
                            kPictureMargin);
}

bool PagePicture::pass(UINT message, WPARAM wparam, LPARAM lparam) {
    if (!plugin::IsColourMessage(message))
        return false;
    if (picture_)
        SendMessageA(picture_, message, wparam, lparam);
    return true;
}

HWND CreatePage(int dialog, HWND owner, DLGPROC procedure) {
    return CreateDialogParamA(module.instance, MAKEINTRESOURCEA(dialog), owner, procedure, 0);
}

PagePicture::~PagePicture() {
    if (picture_ && IsWindow(picture_))
        DestroyWindow(picture_);
}

}  // namespace linkview
