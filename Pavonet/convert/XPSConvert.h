// The conversion entry: opens the settings' source document and runs the driver of the conversion type.
#pragma once

#include "convert/XPSConversionSettings.h"
#include "convert/XPSOutlineExportEntry.h"

#include <vector>

// False when the source cannot be opened, has no pages or its first page cannot be loaded, and when the
// output could not be created or written (nothing of it is then left). True otherwise: also when the
// user cancelled, a page failed part-way (the output holds the pages before it) or the type asks for
// nothing. The settings' range is replaced by the range used. For a PDF, `outline` (when given)
// receives the document outline.
bool ConvertXPSFile(XPStoPDFConversionSettings *settings, std::vector<XPSOutlineExportEntry> *outline);
