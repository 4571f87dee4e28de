// chipcard's declarations of the PC/SC client library against the library's own header: the
// same integer types and record layouts, so the run-time binding passes what the library reads.
#include <PCSC/winscard.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

// The library's constants, before its macros give way to chipcard's names.
namespace library {
// These initialisers are where the library's macros expand, so each value is held as a typed
// constant before the #undef lines remove the macro. Without the #undef, a macro would also
// rewrite the same name inside chipcard/pcsc.h and break its declaration.
constexpr ::LONG success = SCARD_S_SUCCESS;
constexpr ::LONG noService = SCARD_E_NO_SERVICE;
constexpr ::DWORD scopeUser = SCARD_SCOPE_USER;
constexpr ::DWORD shareShared = SCARD_SHARE_SHARED;
// The two protocol bits are joined here because chipcard declares a single constant for the pair.
// Its name differs from both macros, so neither needs an #undef.
constexpr ::DWORD t0OrT1 = SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1;
constexpr ::DWORD leaveCard = SCARD_LEAVE_CARD;
constexpr ::DWORD unaware = SCARD_STATE_UNAWARE;
constexpr ::DWORD present = SCARD_STATE_PRESENT;
constexpr ::DWORD infinite = INFINITE;
constexpr int atrSize = MAX_ATR_SIZE;
}  // namespace library
#undef SCARD_S_SUCCESS
#undef SCARD_E_NO_SERVICE
#undef SCARD_SCOPE_USER
#undef SCARD_SHARE_SHARED
#undef SCARD_LEAVE_CARD
#undef SCARD_STATE_UNAWARE
#undef SCARD_STATE_PRESENT
#undef INFINITE
#undef MAX_ATR_SIZE

#include "chipcard/pcsc.h"

namespace {

namespace ours = chipcard::pcsc;

// Type identity is stricter than equal size: a signed type in place of an unsigned one, or int in
// place of long, stops the build too.
static_assert(std::is_same_v<ours::DWORD, ::DWORD>);
static_assert(std::is_same_v<ours::LONG, ::LONG>);
static_assert(std::is_same_v<ours::SCARDCONTEXT, ::SCARDCONTEXT>);
static_assert(std::is_same_v<ours::SCARDHANDLE, ::SCARDHANDLE>);

// The size matters beyond a single record: SCardGetStatusChange takes an array, and a different
// size would shift every element after the first. The offsets catch what the size can't, such as
// dwCurrentState and dwEventState changing places.
static_assert(sizeof(ours::SCARD_READERSTATE) == sizeof(::SCARD_READERSTATE));
static_assert(offsetof(ours::SCARD_READERSTATE, szReader) ==
              offsetof(::SCARD_READERSTATE, szReader));
static_assert(offsetof(ours::SCARD_READERSTATE, pvUserData) ==
              offsetof(::SCARD_READERSTATE, pvUserData));
static_assert(offsetof(ours::SCARD_READERSTATE, dwCurrentState) ==
              offsetof(::SCARD_READERSTATE, dwCurrentState));
static_assert(offsetof(ours::SCARD_READERSTATE, dwEventState) ==
              offsetof(::SCARD_READERSTATE, dwEventState));
static_assert(offsetof(ours::SCARD_READERSTATE, cbAtr) == offsetof(::SCARD_READERSTATE, cbAtr));
static_assert(offsetof(ours::SCARD_READERSTATE, rgbAtr) == offsetof(::SCARD_READERSTATE, rgbAtr));
static_assert(sizeof(ours::SCARD_IO_REQUEST) == sizeof(::SCARD_IO_REQUEST));

static_assert(ours::SCARD_S_SUCCESS == library::success);
static_assert(ours::SCARD_E_NO_SERVICE == library::noService);
static_assert(ours::SCARD_SCOPE_USER == library::scopeUser);
static_assert(ours::SCARD_SHARE_SHARED == library::shareShared);
static_assert(ours::SCARD_PROTOCOL_T0_OR_T1 == library::t0OrT1);
static_assert(ours::SCARD_LEAVE_CARD == library::leaveCard);
static_assert(ours::SCARD_STATE_UNAWARE == library::unaware);
static_assert(ours::SCARD_STATE_PRESENT == library::present);
static_assert(ours::INFINITE == library::infinite);
static_assert(ours::MAX_ATR_SIZE == library::atrSize);

// A reader-state record filled by the library reads the same through chipcard's declaration.
TEST(PcscLayoutTest, AReaderStateReadsTheSameThroughEitherDeclaration) {
    ::SCARD_READERSTATE theirs{};
    theirs.szReader = "reader";
    theirs.dwEventState = 0x22;
    theirs.cbAtr = 4;
    // Index 3 is the last byte that a cbAtr of 4 covers; the bytes before it stay zero from the
    // initialiser.
    theirs.rgbAtr[3] = 0x50;
    ours::SCARD_READERSTATE mine;
    // Copying raw bytes reads the library's record through chipcard's layout with no conversion by
    // field. The size assertion above keeps the copy within both records, and szReader is copied
    // as a pointer to the same literal.
    std::memcpy(&mine, &theirs, sizeof(mine));
    EXPECT_STREQ(mine.szReader, "reader");
    EXPECT_EQ(mine.dwEventState, 0x22u);
    EXPECT_EQ(mine.cbAtr, 4u);
    EXPECT_EQ(mine.rgbAtr[3], 0x50);
}

}  // namespace
