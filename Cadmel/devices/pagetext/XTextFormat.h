// Formatting shared by the page-text writers: numbers written the same in every locale, and whole strings
// handed to an output stream.
#pragma once

#include <string>

class XOutputStream;

// Appends `value` as printf's "%f" does in the C locale.
void XTextAppendFixed(std::string &out, double value);
// Appends `value` as printf's "%g" does in the C locale.
void XTextAppendGeneral(std::string &out, double value);
// Writes all of `text`; false when the stream took fewer bytes.
bool XTextWrite(XOutputStream &stream, const std::string &text);
