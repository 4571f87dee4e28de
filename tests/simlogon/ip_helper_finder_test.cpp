// The IP helper finder against the layer's IP Helper and this machine's interfaces.
#include <gtest/gtest.h>

#include "platform/win32/kernel/library_names.h"
#include "simlogon/auth/local_address_finder.h"
#include "tests/simlogon/card_address.h"

namespace {

class IpHelperFinderTest : public ::testing::Test {
  protected:
    void TearDown() override {
        SetCard(Bytes(6, 0));
        w32::ResetLibraryMappings();
    }
};

TEST_F(IpHelperFinderTest, AMissingLibraryOrFunctionIs50) {
    SetCard(kCard);
    CIpHelperAddressFinder finder;
    w32::SetLibraryMapping("iphlpapi.dll", "");
    EXPECT_EQ(Find(finder).result, 50u);
    // A library without the IP helper's functions.
    w32::SetLibraryMapping("iphlpapi.dll", TEST_CRYPT_PROVIDER);
    EXPECT_EQ(Find(finder).result, 50u);
}

TEST_F(IpHelperFinderTest, NoInterfaceWithTheCardsAddressIs1168) {
    SetCard(Hex("02ffffff0001"));  // a locally administered address no machine here has
    CIpHelperAddressFinder finder;
    EXPECT_EQ(Find(finder).result, 1168u);
    SetCard(Bytes(6, 0));  // no card
    EXPECT_EQ(Find(finder).result, 1168u);
}

TEST(LocalAddressFinder, Windows95ReadsTheRegistryAndEveryOtherFamilyTheIpHelper) {
    for (OsFamily family :
         {OS_FAMILY_UNKNOWN, OS_FAMILY_WINDOWS_98_ME, OS_FAMILY_NT4, OS_FAMILY_WINDOWS_2000}) {
        EXPECT_NE(dynamic_cast<CIpHelperAddressFinder*>(MakeLocalAddressFinder(family).get()),
                  nullptr);
    }
    EXPECT_NE(
        dynamic_cast<CRegistryAddressFinder*>(MakeLocalAddressFinder(OS_FAMILY_WINDOWS_95).get()),
        nullptr);
}

}  // namespace
