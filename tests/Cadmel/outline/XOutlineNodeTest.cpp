#include "outline/XOutlineNode.h"
#include "outline/XGotoDestination.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Notes its number in a shared log when freed.
class LoggingDestination : public XDestination {
public:
    LoggingDestination(std::vector<int> &log, int id) : log_(log), id_(id) {}
    ~LoggingDestination() override { log_.push_back(id_); }

private:
    std::vector<int> &log_;
    int id_;
};

std::unique_ptr<XOutlineNode> Node(std::vector<int> &log, int id) {
    auto node = std::make_unique<XOutlineNode>();
    node->destination = std::make_unique<LoggingDestination>(log, id);
    return node;
}

} // namespace

TEST(XOutlineNode, StartsEmpty) {
    XOutlineNode node;
    EXPECT_TRUE(node.title.empty());
    EXPECT_EQ(node.destination, nullptr);
    EXPECT_EQ(node.nextSibling, nullptr);
    EXPECT_EQ(node.firstChild, nullptr);
    EXPECT_EQ(node.topLevel, 0);
}

TEST(XOutlineNode, FreeingARootFreesSiblingsBeforeChildren) {
    // 1 -> 2 -> 3 on the top level; 1 has child 11 (with child 111), 2 has 21 -> 22, 3 has 31.
    std::vector<int> log;
    {
        std::unique_ptr<XOutlineNode> root = Node(log, 1);
        root->firstChild = Node(log, 11);
        root->firstChild->firstChild = Node(log, 111);
        root->nextSibling = Node(log, 2);
        root->nextSibling->firstChild = Node(log, 21);
        root->nextSibling->firstChild->nextSibling = Node(log, 22);
        root->nextSibling->nextSibling = Node(log, 3);
        root->nextSibling->nextSibling->firstChild = Node(log, 31);
    }
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 31, 21, 22, 11, 111}));
}

TEST(XOutlineNode, FreesAMillionSiblingsWithoutRecursion) {
    std::vector<int> log;
    {
        XOutlineNode root;
        XOutlineNode *last = &root;
        for (int i = 0; i < 1'000'000; ++i) {
            last->nextSibling = std::make_unique<XOutlineNode>();
            last = last->nextSibling.get();
            if (i % 1000 == 0) {
                last->destination = std::make_unique<LoggingDestination>(log, i);
                last->firstChild = Node(log, -i);
            }
        }
    }
    ASSERT_EQ(log.size(), 2000u);
    EXPECT_EQ(log.front(), 0);
    EXPECT_EQ(log[999], 999'000);
    EXPECT_EQ(log[1000], -999'000);
    EXPECT_EQ(log.back(), 0);
}

TEST(XOutlineNode, FreesATreeAHundredThousandDeepWithoutRecursion) {
    std::vector<int> log;
    {
        auto root = std::make_unique<XOutlineNode>();
        XOutlineNode *deepest = root.get();
        for (int depth = 1; depth <= 100'000; ++depth) {
            deepest->firstChild = Node(log, depth);
            deepest->nextSibling = std::make_unique<XOutlineNode>();
            deepest = deepest->firstChild.get();
        }
    }
    ASSERT_EQ(log.size(), 100'000u);
    EXPECT_EQ(log.front(), 1);
    EXPECT_EQ(log.back(), 100'000);
}

TEST(XOutlineNode, SetTitleCopiesTheGivenBytes) {
    XOutlineNode node;
    char text[] = "Introduction and more";
    node.SetTitle(text, 12);
    text[0] = 'X';
    EXPECT_EQ(node.title, "Introduction");
    node.SetTitle("Whole text", 0);
    EXPECT_EQ(node.title, "Whole text");
    node.SetTitle(nullptr, 0);
    EXPECT_EQ(node.title, "");
}

TEST(XOutlineNode, SetTitleTakesAGivenStringOver) {
    XOutlineNode node;
    node.SetTitle("old", 3);
    std::string title(100, 't');
    const char *bytes = title.data();
    node.SetTitle(std::move(title));
    EXPECT_EQ(node.title.data(), bytes);
    EXPECT_EQ(node.title, std::string(100, 't'));
}

TEST(XOutlineNode, OwnsItsGotoDestination) {
    auto attached = std::make_shared<int>(5);
    std::weak_ptr<int> watch = attached;
    {
        XOutlineNode node;
        node.destination = std::make_unique<XGotoDestination>(2, 0, XPoint(1, 1), XPoint(2, 2), attached);
        attached.reset();
        node.topLevel = 1;
        EXPECT_EQ(node.destination->kind, XDestination::kGoto);
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}
