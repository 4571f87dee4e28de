// The driver's objects are linked into this test program.
#include "driver/adapter/miniport.h"
#include "tests/driver/card_fixture.h"

namespace test {

NDIS_STATUS CardFixture::startDriver() {
    return host->startDriver(DriverEntry);
}

}  // namespace test
