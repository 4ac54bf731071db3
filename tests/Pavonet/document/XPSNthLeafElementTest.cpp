/*
 * Checks how FindNthLeafElement counts leaves from a start element in one small parsed tree. The
 * expected leaves show it going down through first children and along next siblings, and stopping
 * on the current leaf when that leaf has no next sibling rather than climbing to a parent's
 * sibling.
 */
#include "document/XPSDocumentInternal.h"
#include "xml/XXMLDocument.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Searches only direct children and returns the first whose name matches, or null if none does.
const XXMLElement *Child(const XXMLElement *element, const char *name) {
    for (const XXMLElement *c = element->firstChild; c; c = c->nextSibling) {
        if (c->name == name)
            return c;
    }
    return nullptr;
}

} // namespace

TEST(XPSNthLeafElement, CountsLeavesAlongSiblingsWithoutClimbing) {
    const char markup[] = "<r><p/><q><s/><t/></q><u/></r>";
    XXMLDocument tree;
    tree.Parse(markup, std::strlen(markup));
    const XXMLElement *r = tree.firstChild;
    ASSERT_NE(r, nullptr);
    struct Case {
        const XXMLElement *start;
        int n;
        const char *leaf;
    };
    const XXMLElement *q = Child(r, "q");
    // A negative n gives the same leaf as zero, and a start that is already a leaf, such as u,
    // returns itself for any n.
    const Case cases[] = {
        {r, 0, "p"},  {r, 1, "s"}, {r, 2, "t"}, {r, 3, "t"}, // t has no sibling: u is never reached
        {r, -1, "p"}, {q, 0, "s"}, {q, 1, "t"}, {Child(r, "u"), 5, "u"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start->name + " " + std::to_string(c.n));
        const XXMLElement *leaf = FindNthLeafElement(c.start, c.n);
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->name, c.leaf);
    }
    EXPECT_EQ(FindNthLeafElement(nullptr, 0), nullptr);
}
