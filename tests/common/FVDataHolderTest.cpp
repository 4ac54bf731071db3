#include "FVDataHolder.h"

#include <gtest/gtest.h>

TEST(DataHolder, KeepsThePointerItWasGivenUntilReplacedAndOwnsNothing) {
    int first = 1;
    int second = 2;
    const std::shared_ptr<FVDataHolder> holder = FVDataHolder::dataHolderWithData(&first);
    const std::shared_ptr<FVDataHolder> other = FVDataHolder::dataHolderWithData(&first);
    EXPECT_EQ(holder->data(), &first);
    holder->setData(&second);
    EXPECT_EQ(holder->data(), &second);
    EXPECT_EQ(other->data(), &first);
    holder->setData(nullptr);
    EXPECT_EQ(holder->data(), nullptr);
    EXPECT_EQ(FVDataHolder().data(), nullptr);
}
