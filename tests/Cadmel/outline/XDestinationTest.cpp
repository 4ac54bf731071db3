#include "outline/XNamedDestination.h"
#include "outline/XURIDestination.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(XDestination, KindsNameTheirTypes) {
    EXPECT_EQ(XDestination().kind, 0);
    EXPECT_EQ(XGotoDestination().kind, 1);
    EXPECT_EQ(XURIDestination().kind, 2);
    EXPECT_EQ(XNamedDestination().kind, 4);
}

TEST(XDestination, DefaultsAreEmpty) {
    XGotoDestination go;
    EXPECT_EQ(go.page, 0);
    EXPECT_EQ(go.topLeft, XPoint(0, 0));
    EXPECT_EQ(go.bottomRight, XPoint(0, 0));
    EXPECT_EQ(go.extra, nullptr);
    EXPECT_TRUE(go.extraText.empty());
    EXPECT_EQ(go.extraValue, 0);
    XURIDestination uri;
    EXPECT_TRUE(uri.uri.empty());
    EXPECT_EQ(uri.value, 0);
    EXPECT_TRUE(XNamedDestination().name.empty());
}

TEST(XDestination, UriTakesTheTextOverWithoutCopying) {
    std::string text(200, 'u');
    const char *bytes = text.data();
    XURIDestination uri(std::move(text), 7);
    EXPECT_EQ(uri.uri.data(), bytes);
    EXPECT_EQ(uri.uri, std::string(200, 'u'));
    EXPECT_EQ(uri.value, 7);
}

TEST(XDestination, GotoKeepsPageAndBothPoints) {
    XGotoDestination go(3, 9, {10.5, 20}, {30, 40.25});
    EXPECT_EQ(go.page, 3);
    EXPECT_EQ(go.reserved, 9);
    EXPECT_EQ(go.topLeft, XPoint(10.5, 20));
    EXPECT_EQ(go.bottomRight, XPoint(30, 40.25));
}

TEST(XDestination, NamedCopiesANameAndTreatsEmptyAsNone) {
    std::string name = "Chapter2";
    XNamedDestination named(name, 5, 0, {1, 2}, {3, 4});
    name[0] = 'X';
    EXPECT_EQ(named.name, "Chapter2");
    EXPECT_EQ(named.page, 5);
    EXPECT_EQ(named.topLeft, XPoint(1, 2));
    EXPECT_EQ(named.kind, XDestination::kNamed);
    EXPECT_TRUE(XNamedDestination("", 1, 0, {0, 0}, {0, 0}).name.empty());
}

TEST(XDestination, DeletingThroughTheBaseFreesWhatTheSubclassOwns) {
    auto attached = std::make_shared<std::vector<int>>(1000, 1);
    std::weak_ptr<std::vector<int>> watch = attached;
    std::unique_ptr<XDestination> destination = std::make_unique<XNamedDestination>(
        "n", 0, 0, XPoint(0, 0), XPoint(0, 0), std::move(attached), "text", 2);
    EXPECT_FALSE(watch.expired());
    destination.reset();
    EXPECT_TRUE(watch.expired());
}
