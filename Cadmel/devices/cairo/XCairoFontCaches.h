// Empties cairo's process-wide font caches after a document. cairo keeps up to 256 scaled fonts that
// nothing uses any more, and with them the faces, font bytes and FreeType library of the document that
// made them; the reset lets go of all of it.
//
// The reset is cairo's whole static-data reset: it is safe only while no other thread draws with cairo
// and no cairo font, scaled font or fontconfig face made elsewhere in the process is still alive. Only a
// program that knows it is cairo's sole user at that point (a harness converting one document at a
// time) permits it, once at the start of main; until then ResetCairoFontCaches does nothing.
#pragma once

// Lets later ResetCairoFontCaches calls reset cairo's caches.
void PermitCairoFontCacheReset();
// Resets cairo's font caches when permitted; call it after every cairo object of the document is gone.
void ResetCairoFontCaches();
