#include "xml/XXMLDocument.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XXMLElement, PrintDumpsElementsSiblingsAndAttributes) {
    XXMLDocument document;
    const std::string markup = "<a x='1' y='2'><b/><c>text<d z='3'/></c></a><e/>";
    document.Parse(markup.data(), markup.size());
    testing::internal::CaptureStdout();
    document.firstChild->Print(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "     <a y=\"2\" x=\"1\">\n"
                                                      "          <b/>\n"
                                                      "          <c>\n"
                                                      "               <d z=\"3\"/>\n"
                                                      "          </c>\n"
                                                      "     </a>\n"
                                                      "     <e/>\n");
}

TEST(XXMLElement, PrintStartedInsideATreeStaysInsideIt) {
    XXMLDocument document;
    const std::string markup = "<a><b><c/></b><d/></a>";
    document.Parse(markup.data(), markup.size());
    testing::internal::CaptureStdout();
    document.firstChild->firstChild->Print(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<b>\n     <c/>\n</b>\n<d/>\n");
}

TEST(XXMLElement, PrintIndentWritesFiveSpacesPerLevel) {
    testing::internal::CaptureStdout();
    XXMLElement::PrintIndent(3);
    XXMLElement::PrintIndent(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(15, ' '));
}

TEST(XXMLElement, FreeReleasesSubtreeAndFollowingSiblingsAndClearsTheElement) {
    XXMLDocument document;
    const std::string markup = "<a x='1'>text<b><c/></b></a><d/><e/>";
    document.Parse(markup.data(), markup.size());
    XXMLElement *a = document.firstChild;
    document.firstChild = nullptr;
    a->Free();
    EXPECT_TRUE(a->name.empty());
    EXPECT_FALSE(a->text.has_value());
    EXPECT_EQ(a->attributes, nullptr);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(a->firstChild, nullptr);
    EXPECT_EQ(a->nextSibling, nullptr);
    delete a;
}

TEST(XXMLAttribute, FreeReleasesTheFollowingAttributes) {
    auto *first = new XXMLAttribute;
    first->name = "a";
    first->value = "1";
    XXMLAttribute *tail = first;
    for (int i = 0; i < 1000000; ++i) {
        tail->next = new XXMLAttribute;
        tail = tail->next;
    }
    first->Free();
    EXPECT_TRUE(first->name.empty());
    EXPECT_TRUE(first->value.empty());
    EXPECT_EQ(first->next, nullptr);
    delete first;
}

} // namespace
