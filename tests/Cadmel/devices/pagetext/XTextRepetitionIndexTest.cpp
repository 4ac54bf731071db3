#include "pagetext/XTextRepetitionIndex.h"
#include "RandomTextLines.h"

#include <gtest/gtest.h>

TEST(XTextRepetitionIndex, FindsWhatAScanOfTheWholeLineFinds) {
    std::mt19937 random(13);
    int found = 0;
    for (int round = 0; round < 400; ++round) {
        const XTextLine line = RandomTextLine(random);
        const XTextRepetitionIndex index(line);
        for (std::size_t s = 0; s < line.spans.size(); ++s) {
            for (int32_t i = 0; i < line.spans[s].Count(); ++i) {
                std::size_t expectedSpan = 0, actualSpan = 0;
                int32_t expectedIndex = 0, actualIndex = 0;
                const bool expected = FindRepetitionByScan(line, s, i, expectedSpan, expectedIndex);
                ASSERT_EQ(index.FindRepetition(line, s, i, actualSpan, actualIndex), expected)
                    << "round " << round << " span " << s << " at " << i;
                if (!expected)
                    continue;
                ++found;
                ASSERT_EQ(actualSpan, expectedSpan);
                ASSERT_EQ(actualIndex, expectedIndex);
            }
        }
    }
    EXPECT_GT(found, 1000);
}
