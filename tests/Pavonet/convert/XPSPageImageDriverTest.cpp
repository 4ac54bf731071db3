#include "XRecordingDrawingContext.h"
#include "convert/XPSConvertInternal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

TEST(AddPageNumberDestinations, NamesEachLinkedPageByItsIndexAtItsOrigin) {
    struct Case {
        std::vector<uint8_t> linkedPages;
        Lines expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{0, 0, 0}, {}},
        {{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         {"AddNamedDestination name=\"0\" page=0 point=[0 0]",
          "AddNamedDestination name=\"2\" page=2 point=[0 0]",
          "AddNamedDestination name=\"11\" page=11 point=[0 0]"}},
    };
    for (const Case &c : cases) {
        XRecordingDrawingContext device;
        AddPageNumberDestinations(c.linkedPages, device);
        EXPECT_EQ(device.GetLog(), c.expected);
    }
}
