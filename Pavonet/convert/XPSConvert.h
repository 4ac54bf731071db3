// The conversion entry: opens the settings' source document and runs the driver of the conversion type.
#pragma once

#include "convert/XPSConversionSettings.h"
#include "convert/XPSOutlineExportEntry.h"

#include <vector>

// False when the source cannot be opened (also when it is not a regular file), has no pages or its first
// page cannot be loaded, when the first page of the range cannot be converted, when the destination file
// is the source, and when the output could not be created or written (the settings' outputError then
// says why, where the system said); a file at the destination then stays as it was. True otherwise: also
// when the user cancelled, a later page of the range failed part-way (the output holds the pages before
// it) or the type asks for nothing. The settings' range is replaced by the range used. For a PDF, `outline`
// (when given) receives the document outline. A PDF whose bytes cairo's writer could not follow
// (XCairoPDFFile.h) is converted again from the start, the progress record reporting its pages anew, after
// a warning on standard output.
bool ConvertXPSFile(XPStoPDFConversionSettings *settings, std::vector<XPSOutlineExportEntry> *outline);
