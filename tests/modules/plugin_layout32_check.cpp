// Compiled for a 32-bit target by the plug-in layout test: the records' offsets as the host
// of a 32-bit build reads them.
#include <cstddef>

#include "modules/plugin.h"

// The offsets below hold only with four-byte pointers, so a build for any other pointer size shows
// this message as the cause of the offset failures.
static_assert(sizeof(void*) == 4, "compile with -m32");

static_assert(offsetof(MODULEVERSION, Major) == 0);
static_assert(offsetof(MODULEVERSION, Minor) == 4);
static_assert(offsetof(MODULEVERSION, Company) == 8);
static_assert(offsetof(MODULEVERSION, FileDescription) == 12);
static_assert(offsetof(MODULEVERSION, Hint) == 16);
static_assert(offsetof(MODULEVERSION, Instance) == 20);
// A field appended after Instance would leave the offsets above unchanged and show only in this
// size: 20 + 4 = 24.
static_assert(sizeof(MODULEVERSION) == 24);

static_assert(offsetof(MODULEBASE, Revision) == 0);
static_assert(offsetof(MODULEBASE, Init) == 4);
static_assert(offsetof(MODULEBASE, Exit) == 8);
static_assert(offsetof(MODULEBASE, Reserved) == 12);
static_assert(sizeof(MODULEBASE) == 16);

static_assert(offsetof(MODULEINTERFACE, Window) == 0);
static_assert(offsetof(MODULEINTERFACE, HostState) == 4);
static_assert(offsetof(MODULEINTERFACE, Icon) == 8);
static_assert(offsetof(MODULEINTERFACE, Order) == 12);
static_assert(offsetof(MODULEINTERFACE, Reserved1) == 16);
static_assert(offsetof(MODULEINTERFACE, Name) == 20);
static_assert(offsetof(MODULEINTERFACE, HostFlags) == 24);
static_assert(offsetof(MODULEINTERFACE, Create) == 28);
static_assert(offsetof(MODULEINTERFACE, Hide) == 32);
static_assert(offsetof(MODULEINTERFACE, Reserved2) == 36);
// Ten slots of four bytes make 40 with no gap. The reserved slots count too: without Reserved1,
// Name would move from 20 to 16.
static_assert(sizeof(MODULEINTERFACE) == 40);
