// The delivered library, loaded by the host as the platform loads a driver.
#include <dlfcn.h>

#include "driver/hostif/registers.h"
#include "tests/driver/card_fixture.h"

namespace test {

// Runs the driver from its built library instead of from objects linked into the test program: the
// fixture's start hook has the host load KRAN_LIBRARY, and the tests check which symbols that
// library exports and that a card can be started and halted through it.
NDIS_STATUS CardFixture::startDriver() {
    return host->loadDriver(KRAN_LIBRARY);
}

namespace {

TEST(KranLibraryTest, ExportsOnlyItsEntryPoint) {
    void* library = dlopen(KRAN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_NE(dlsym(library, "DriverEntry"), nullptr);
    // MiniportInitialize is looked up by its plain and its mangled name, since C++ linkage would
    // export only the mangled one.
    for (const char* hidden :
         {"MiniportInitialize", "_Z18MiniportInitializePjS_P11NDIS_MEDIUMjPvS2_", "AdapterList",
          "WrapperHandle"})
        EXPECT_EQ(dlsym(library, hidden), nullptr) << hidden;
    dlclose(library);
}

class KranLibraryHostTest : public CardFixture {};

TEST_F(KranLibraryHostTest, StartsAndHaltsTheCard) {
    startHost();
    downloadImage("kran.bin", emulator::buildFirmwareImage({0x0363, 1, 4}, 3000));
    auto& m = initialize();
    ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(card.firmware(), emulator::Firmware::Ram);
    EXPECT_EQ(card.interruptMask(), MASK_DOZE);
    host->halt(m);
    EXPECT_TRUE(host->wrapperTerminated());
    EXPECT_EQ(host->bytesInUse(), 0u);
}

}  // namespace
}  // namespace test
