#include "XPSConversionDrivers.h"

void CopyXPSOutlineToArray(XPSDocument &, std::vector<XPSOutlineExportEntry> *) {}
