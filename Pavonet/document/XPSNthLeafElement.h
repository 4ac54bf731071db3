// Finds a childless element by its position among the leaves reached from an element without climbing.
#pragma once

class XXMLElement;

// Starting at `element`, descends through first children to a childless element, then moves along its
// next siblings, descending through each one's first children, counting the childless elements reached
// from 0. Returns the one numbered n, or the last one reached when the siblings run out first; never
// climbs back to a parent. Null for a null element.
const XXMLElement *FindNthLeafElement(const XXMLElement *element, int n);
