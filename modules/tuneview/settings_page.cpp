/*
 * Moves check box states between a dialog page and a settings database through one table of
 * control and key pairs, and holds the button, confirmation and database helpers that go with it.
 */
#include "modules/tuneview/settings_page.h"

#include <algorithm>

#include "modules/tuneview/module_state.h"
#include "modules/tuneview/resource_ids.h"

namespace tuneview {

void LoadBoxes(HWND page, TDBASE* settings, std::span<const CheckBoxKey> boxes) {
    // A null settings clears each listed box, because the pointer is tested before GetInt is
    // called.
    for (const CheckBoxKey& b : boxes)
        CheckDlgButton(page, b.control,
                       settings && settings->GetInt(b.key) ? BST_CHECKED : BST_UNCHECKED);
}

void StoreBoxes(HWND page, TDBASE* settings, std::span<const CheckBoxKey> boxes) {
    if (!settings)
        return;
    // Only the tick is kept, so a value of 3 that loaded as ticked goes back as 1.
    for (const CheckBoxKey& b : boxes)
        settings->SetInt(b.key, IsDlgButtonChecked(page, b.control) == BST_CHECKED ? 1 : 0);
}

bool IsBox(std::span<const CheckBoxKey> boxes, int control) {
    return std::any_of(boxes.begin(), boxes.end(),
                       [control](const CheckBoxKey& b) { return b.control == control; });
}

void SetEdited(HWND page, bool edited) {
    EnableWindow(GetDlgItem(page, IDC_APPLY), edited);
    EnableWindow(GetDlgItem(page, IDC_RESTORE), edited);
}

bool ConfirmApply(HWND page) {
    const char* question = Text(IDS_CONFIRM);
    const char* caption = Text(IDS_CONFIRM_CAPTION);
    return MessageBoxA(page, question, caption, MB_YESNO | MB_ICONWARNING) == IDYES;
}

TDBASE* GlobalSettings() {
    return pTDBMan->GetTDBase("Global Settings");
}

}  // namespace tuneview
