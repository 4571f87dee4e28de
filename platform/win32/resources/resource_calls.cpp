#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/win32/kernel/handle_table.h"
#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/modules.h"
#include "platform/win32/resources/icons/system_icons.h"
#include "platform/win32/resources/resource_calls.h"

namespace w32 {
namespace {

// An icon or bitmap names its module and number; the picture is looked up again on each use,
// so a handle of an unloaded module finds nothing.
template <HandleType Type>
struct Image : KernelObject {
    static constexpr HandleType kType = Type;
    Image(HINSTANCE module, int id) : KernelObject(kType), module(module), id(id) {}
    const HINSTANCE module;
    const int id;
};
using Icon = Image<HandleType::Icon>;
using Bitmap = Image<HandleType::Bitmap>;

struct SharedIcons {
    std::mutex lock;
    std::map<std::pair<HINSTANCE, int>, HICON> icons;
};

SharedIcons& Icons() {
    static SharedIcons icons;
    return icons;
}

HINSTANCE ModuleOrProgram(HINSTANCE instance) {
    return instance ? instance : GetModuleHandleA(nullptr);
}

// The window system's icons, kept as the resources of a module of their own; its handle is
// the address of its table, which no loaded module has.
HINSTANCE SystemModule() {
    static const ModuleResources resources{.icons = SystemIcons()};
    static const HINSTANCE module = [] {
        auto handle = reinterpret_cast<HINSTANCE>(const_cast<ModuleResources*>(&resources));
        SetModuleResources(handle, &resources);
        return handle;
    }();
    return module;
}

// The number of a picture the module has, or nothing (a name by text, an unknown number).
std::optional<int> PictureNumber(HINSTANCE module, LPCSTR name,
                                 const ImageResource* (*find)(HINSTANCE, int)) {
    // For a pointer to text this cut number is meaningless, but IS_INTRESOURCE fails first and it
    // is never looked up.
    int id = int(reinterpret_cast<ULONG_PTR>(name));
    if (!IS_INTRESOURCE(name) || !find(module, id)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return std::nullopt;
    }
    return id;
}

}  // namespace

const ImageResource* IconImage(HICON handle) {
    std::shared_ptr<Icon> icon = FindObject<Icon>(AsHandle(handle));
    return icon ? FindIconResource(icon->module, icon->id) : nullptr;
}

const ImageResource* BitmapImage(HBITMAP handle) {
    std::shared_ptr<Bitmap> bitmap = FindObject<Bitmap>(AsHandle(handle));
    return bitmap ? FindBitmapResource(bitmap->module, bitmap->id) : nullptr;
}

// The template argument limits this to bitmaps, so a shared icon handle is not ended here.
bool DeleteBitmapHandle(HBITMAP bitmap) {
    return RemoveObject<Bitmap>(AsHandle(bitmap)) != nullptr;
}

}  // namespace w32

using namespace w32;

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const StringResource* found = FindStringResource(ModuleOrProgram(instance), id);
    if (!found || !found->text) {
        buffer[0] = '\0';
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // size is at least 1 here, so the subtraction cannot wrap. "Hello" with size 4 copies "Hel"
    // and returns 3.
    size_t length = std::min(std::strlen(found->text), size_t(size - 1));
    std::memcpy(buffer, found->text, length);
    buffer[length] = '\0';
    return int(length);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    HINSTANCE module = ModuleOrProgram(instance);
    if (!instance && IS_INTRESOURCE(name) &&
        !FindIconResource(module, int(reinterpret_cast<ULONG_PTR>(name))))
        module = SystemModule();
    std::optional<int> id = PictureNumber(module, name, FindIconResource);
    if (!id)
        return nullptr;
    SharedIcons& shared = Icons();
    std::lock_guard guard(shared.lock);
    HICON& icon = shared.icons[{module, *id}];
    if (!IconImage(icon))
        icon = HandleAs<HICON>(IssueHandle(std::make_shared<Icon>(module, *id)));
    return icon;
}

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
    HINSTANCE module = ModuleOrProgram(instance);
    std::optional<int> id = PictureNumber(module, name, FindBitmapResource);
    if (!id)
        return nullptr;
    return HandleAs<HBITMAP>(IssueHandle(std::make_shared<Bitmap>(module, *id)));
}
