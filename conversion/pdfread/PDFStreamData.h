// The data of PDF streams read through qpdf: filters decoded within a byte limit, with the data of the
// image codecs (DCTDecode, JPXDecode) left encoded for the kit's own decoders.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <vector>

class QPDF;

// How the bytes of a stream came out: every filter decoded, or the last one left for a codec.
enum class PDFStreamFormat { Raw = 0, JPEG = 1, JPEG2000 = 2 };

struct PDFStreamData {
    std::vector<uint8_t> bytes;
    PDFStreamFormat format = PDFStreamFormat::Raw;
};

// What happens to decoded bytes beyond the limit.
enum class PDFStreamLimit {
    // They are not needed: decoding stops there and the data keeps `maxBytes` bytes.
    Truncate,
    // They are an error: kAllocationFailed is thrown.
    Fail,
};

// Decodes the filters of `stream` up to a last DCTDecode or JPXDecode filter, which is left for the caller;
// a last CCITTFaxDecode filter is decoded too. Data cut short (a damaged or truncated filter stream) keeps
// what was decoded. False when a filter cannot be decoded here (JBIG2Decode, a codec or fax filter before
// others, unknown names).
bool CopyPDFStreamData(QPDFObjectHandle stream, int64_t maxBytes, PDFStreamLimit limit, PDFStreamData &data);

// A stream owned by `owner` that holds `bytes` under `dictionary`; used for inline images and for data
// joined from several streams.
QPDFObjectHandle MakePDFStream(QPDF &owner, const std::vector<uint8_t> &bytes, QPDFObjectHandle dictionary);
