// Property lists for the tests and seeds of the reader's bounds: arrays nested to a depth in XML, and binary
// lists built object by object, so that references can be shared, cyclic or out of range.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// A whole XML list whose root is `depth` arrays nested in one another.
std::string NestedArraysXML(int depth);

// A binary list of the encoded objects, `top` its root; references are two bytes wide.
std::string BinaryPropertyList(const std::vector<std::string> &objects, uint16_t top = 0);
// The encoding of an array of the referenced objects.
std::string BinaryArray(std::initializer_list<uint16_t> references);
// The encoding of a small integer.
std::string BinaryInteger(uint8_t value);
