// USB port paths: what counts as one, their order, and lists of them.
#include <gtest/gtest.h>

#include "linux/usb_port.h"

using namespace linuxside;

TEST(UsbPort, PortPathsAreBusDashPortsWithDots)
{
    const struct {
        const char* text;
        bool port;
    } cases[] = {
        {"2-1", true},        {"2-1.3", true},      {"1-10.4.2", true},  {"12-255", true},
        {"1-1.2.3.4.5.6.7", true}, {"1-1.2.3.4.5.6.7.8", false},  {"", false}, {"2", false},
        {"2-", false},        {"-1", false},        {"2-1.", false},     {"2-.1", false},
        {"2.1", false},       {"2-1-3", false},     {"0-1", false},      {"2-01", false},
        {"2-256", false},     {"usb2", false},      {"2-1:1.0", false},  {"2-1.3 ", false},
        {"../2-1", false},    {"2-1/../..", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.port, IsPortPath(c.text)) << '"' << c.text << '"';
}

TEST(UsbPort, PortOrderIsNumericBusFirstHubBeforeItsPorts)
{
    const char* ordered[] = {"1-4", "2-1", "2-1.2", "2-1.9", "2-1.10", "2-2", "10-1"};
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_TRUE(PortBefore(ordered[i], ordered[i + 1])) << ordered[i] << " " << ordered[i + 1];
        EXPECT_FALSE(PortBefore(ordered[i + 1], ordered[i])) << ordered[i + 1] << " " << ordered[i];
    }
}

TEST(UsbPort, PortListsKeepTheirOrderWithoutDuplicatesAndRefuseAnyBadItem)
{
    std::vector<std::string> ports = {"kept"};
    EXPECT_TRUE(ParsePortList("2-1.4,1-1,2-1.4", &ports));
    EXPECT_EQ((std::vector<std::string>{"2-1.4", "1-1"}), ports);
    for (const char* bad : {"", ",", "2-1,", "2-1,,1-1", "2-1;1-1", "2-1, 1-1"}) {
        std::vector<std::string> untouched = {"kept"};
        EXPECT_FALSE(ParsePortList(bad, &untouched)) << '"' << bad << '"';
        EXPECT_EQ(std::vector<std::string>{"kept"}, untouched);
    }
}
