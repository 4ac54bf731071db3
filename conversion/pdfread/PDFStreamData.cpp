#include "pdfread/PDFStreamData.h"

#include "XException.h"
#include "filter/XCCITTFaxDecode.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// The longest predictor row decoded: beyond any row an image within the pixel budget has.
constexpr int64_t kMaxPredictorRowBytes = int64_t{1} << 24;

// Keeps the bytes written to it up to a limit; stops the writer with an exception once it is reached.
class LimitedSink : public Pipeline {
public:
    LimitedSink(std::vector<uint8_t> &bytes, int64_t maxBytes)
        : Pipeline("limited sink", nullptr), m_Bytes(bytes), m_MaxBytes(maxBytes) {}

    void write(unsigned char const *data, size_t length) override {
        const auto room = static_cast<size_t>(m_MaxBytes - static_cast<int64_t>(m_Bytes.size()));
        if (length > room) {
            m_Bytes.insert(m_Bytes.end(), data, data + room);
            m_Full = true;
            throw std::length_error("stream data beyond its limit");
        }
        m_Bytes.insert(m_Bytes.end(), data, data + length);
    }
    void finish() override {}

    bool IsFull() const { return m_Full; }

private:
    std::vector<uint8_t> &m_Bytes;
    int64_t m_MaxBytes;
    bool m_Full = false;
};

std::vector<QPDFObjectHandle> AsList(QPDFObjectHandle object) {
    if (object.isArray())
        return object.getArrayAsVector();
    if (object.isNull())
        return {};
    return {object};
}

bool IsCodecFilter(QPDFObjectHandle filter, PDFStreamFormat &format) {
    if (!filter.isName())
        return false;
    const std::string name = filter.getName();
    if (name == "/DCTDecode") {
        format = PDFStreamFormat::JPEG;
        return true;
    }
    if (name == "/JPXDecode") {
        format = PDFStreamFormat::JPEG2000;
        return true;
    }
    return false;
}

bool IsFaxFilter(QPDFObjectHandle filter) {
    return filter.isName() && filter.getName() == "/CCITTFaxDecode";
}

int IntParameter(QPDFObjectHandle parameters, const char *key, int missing) {
    QPDFObjectHandle value = parameters.isDictionary() ? parameters.getKey(key) : QPDFObjectHandle();
    if (value.isBool())
        return value.getBoolValue() ? 1 : 0;
    return value.isInteger() ? value.getIntValueAsInt() : missing;
}

// Decodes fax data into rows of one bit per pixel (0 for black unless BlackIs1), as the filter's
// parameters describe them. Data cut short or damaged keeps the rows decoded before.
bool DecodeFax(const std::vector<uint8_t> &encoded, QPDFObjectHandle parameters, int64_t maxBytes,
               PDFStreamLimit limit, std::vector<uint8_t> &data) {
    int64_t size = 0;
    try {
        XCCITTFaxDecode fax(
            encoded.data(), static_cast<int64_t>(encoded.size()), IntParameter(parameters, "/K", 0),
            IntParameter(parameters, "/EndOfLine", 0), IntParameter(parameters, "/EncodedByteAlign", 0),
            IntParameter(parameters, "/Columns", 1728), IntParameter(parameters, "/Rows", 0),
            IntParameter(parameters, "/EndOfBlock", 1), IntParameter(parameters, "/BlackIs1", 0));
        constexpr int64_t kChunk = 64 * 1024;
        while (size < maxBytes) {
            data.resize(static_cast<size_t>(std::min(size + kChunk, maxBytes)));
            const int64_t read =
                fax.ReadDecodeStream(data.data() + size, static_cast<int64_t>(data.size()) - size);
            if (read <= 0)
                break;
            size += read;
        }
        if (size == maxBytes && limit == PDFStreamLimit::Fail) {
            uint8_t more = 0;
            if (fax.ReadDecodeStream(&more, 1) > 0)
                XThrow(kAllocationFailed);
        }
    } catch (const XException &error) {
        if (error.code == kAllocationFailed && (limit == PDFStreamLimit::Fail || size == 0))
            throw;
    }
    data.resize(static_cast<size_t>(size));
    return size > 0;
}

int64_t IntegerParameter(QPDFObjectHandle parameters, const char *key, int64_t missing) {
    QPDFObjectHandle value = parameters.isDictionary() ? parameters.getKey(key) : QPDFObjectHandle();
    return value.isInteger() ? value.getIntValue() : missing;
}

// Throws kAllocationFailed when a filter's predictor asks for rows of impossible parameters, or for rows
// longer than the data may be or than kMaxPredictorRowBytes, before anything is decoded.
void CheckPredictors(QPDFObjectHandle dictionary, int64_t maxBytes) {
    const std::vector<QPDFObjectHandle> parameters = AsList(dictionary.getKey("/DecodeParms"));
    for (const QPDFObjectHandle &entry : parameters) {
        if (IntegerParameter(entry, "/Predictor", 1) < 2)
            continue;
        const int64_t columns = IntegerParameter(entry, "/Columns", 1);
        const int64_t colors = IntegerParameter(entry, "/Colors", 1);
        const int64_t bits = IntegerParameter(entry, "/BitsPerComponent", 8);
        if (columns < 1 || colors < 1 || (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) ||
            columns > kMaxPredictorRowBytes * 8 || colors > kMaxPredictorRowBytes * 8)
            XThrow(kAllocationFailed);
        const int64_t rowBytes = (columns * colors * bits + 7) / 8;
        if (rowBytes > kMaxPredictorRowBytes || rowBytes > maxBytes)
            XThrow(kAllocationFailed);
    }
}

// Pipes the decoded data of `stream` into `data`; false when qpdf cannot decode its filters. The data is
// given room for `maxBytes` at once when it is to be cut there, so that it never grows by copying.
bool PipeDecoded(QPDFObjectHandle stream, int64_t maxBytes, PDFStreamLimit limit,
                 std::vector<uint8_t> &data) {
    CheckPredictors(stream.getDict(), maxBytes);
    if (limit == PDFStreamLimit::Truncate)
        data.reserve(static_cast<size_t>(maxBytes));
    LimitedSink sink(data, maxBytes);
    bool attempted = false;
    bool succeeded = false;
    try {
        succeeded = stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true, false);
    } catch (const std::exception &) {
        succeeded = false;
    }
    if (sink.IsFull()) {
        if (limit == PDFStreamLimit::Fail)
            XThrow(kAllocationFailed);
        return true;
    }
    const bool filtered = !AsList(stream.getDict().getKey("/Filter")).empty();
    if (filtered && !attempted)
        return false;
    return succeeded || !data.empty();
}

} // namespace

bool CopyPDFStreamData(QPDFObjectHandle stream, int64_t maxBytes, PDFStreamLimit limit, PDFStreamData &data) {
    data = PDFStreamData{};
    if (!stream.isStream() || maxBytes < 0)
        return false;
    QPDFObjectHandle dictionary = stream.getDict();
    std::vector<QPDFObjectHandle> filters = AsList(dictionary.getKey("/Filter"));
    std::vector<QPDFObjectHandle> parameters = AsList(dictionary.getKey("/DecodeParms"));
    PDFStreamFormat format = PDFStreamFormat::Raw;
    const bool fax = !filters.empty() && IsFaxFilter(filters.back());
    if (filters.empty() || (!fax && !IsCodecFilter(filters.back(), format)))
        return PipeDecoded(stream, maxBytes, limit, data.bytes);

    // The last filter is ours to decode: the ones before it go through qpdf.
    const QPDFObjectHandle lastParameters =
        parameters.size() == filters.size() ? parameters.back() : QPDFObjectHandle::newNull();
    filters.pop_back();
    for (QPDFObjectHandle &filter : filters) {
        PDFStreamFormat inner;
        if (IsCodecFilter(filter, inner) || IsFaxFilter(filter))
            return false;
    }
    data.format = format;
    std::shared_ptr<Buffer> raw;
    try {
        raw = stream.getRawStreamData();
    } catch (const std::exception &) {
        return false;
    }
    if (!fax && static_cast<int64_t>(raw->getSize()) > maxBytes && limit == PDFStreamLimit::Fail)
        XThrow(kAllocationFailed);
    const uint8_t *bytes = raw->getBuffer();
    std::vector<uint8_t> encoded(bytes, bytes + raw->getSize());
    if (!filters.empty()) {
        QPDFObjectHandle inner = QPDFObjectHandle::newDictionary();
        inner.replaceKey("/Filter", QPDFObjectHandle::newArray(filters));
        if (parameters.size() > filters.size())
            parameters.resize(filters.size());
        if (!parameters.empty())
            inner.replaceKey("/DecodeParms", QPDFObjectHandle::newArray(parameters));
        QPDF *owner = stream.getOwningQPDF();
        if (!owner)
            return false;
        std::vector<uint8_t> decoded;
        if (!PipeDecoded(MakePDFStream(*owner, encoded, inner), maxBytes, limit, decoded))
            return false;
        encoded = std::move(decoded);
    }
    if (fax)
        return DecodeFax(encoded, lastParameters, maxBytes, limit, data.bytes);
    data.bytes = std::move(encoded);
    return true;
}

QPDFObjectHandle MakePDFStream(QPDF &owner, const std::vector<uint8_t> &bytes, QPDFObjectHandle dictionary) {
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(
        &owner, std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    for (const std::string &key : dictionary.getKeys())
        if (key != "/Length")
            stream.getDict().replaceKey(key, dictionary.getKey(key));
    return stream;
}
