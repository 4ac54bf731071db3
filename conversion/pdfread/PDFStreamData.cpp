#include "pdfread/PDFStreamData.h"

#include "XException.h"
#include "filter/XCCITTFaxDecode.h"
#include "pdfread/JPEG2000MemoryDecoder.h"
#include "pdfread/JPEGMemoryCodec.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>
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

bool IsImageFilter(QPDFObjectHandle filter) {
    PDFStreamFormat format;
    return IsCodecFilter(filter, format) || IsFaxFilter(filter);
}

// The samples of JPEG or JPEG 2000 data, for a filter that follows it; false when they cannot be decoded
// or pass `maxBytes`.
bool DecodeImageSamples(const std::vector<uint8_t> &encoded, PDFStreamFormat format, int64_t maxBytes,
                        std::vector<uint8_t> &samples) {
    if (format == PDFStreamFormat::JPEG2000) {
        int32_t model = 0, components = 0;
        if (DecodeJPEG2000FromData(encoded, &samples, 0, 0, &model, &components, nullptr) != 0)
            return false;
    } else {
        int32_t model = 0, width = 0, height = 0;
        uint8_t *pixels = nullptr;
        size_t size = 0;
        double resolutionX = 72, resolutionY = 72;
        const int failed = DecodeJPEGFromMemory(encoded.data(), encoded.size(), &model, 0, &pixels, &size,
                                                &width, &height, &resolutionX, &resolutionY);
        const std::unique_ptr<uint8_t, decltype(&std::free)> owned(pixels, &std::free);
        if (failed != 0 || !pixels)
            return false;
        samples.assign(pixels, pixels + size);
    }
    return static_cast<int64_t>(samples.size()) <= maxBytes;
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

// Decodes `bytes` through one image filter, or through a run of general filters with qpdf.
bool DecodeFilters(QPDF *owner, const std::vector<uint8_t> &bytes, std::span<const QPDFObjectHandle> filters,
                   std::span<const QPDFObjectHandle> parameters, int64_t maxBytes, PDFStreamLimit limit,
                   std::vector<uint8_t> &decoded) {
    PDFStreamFormat format = PDFStreamFormat::Raw;
    if (IsFaxFilter(filters.front()))
        return DecodeFax(bytes, parameters.front(), maxBytes, limit, decoded);
    if (IsCodecFilter(filters.front(), format))
        return DecodeImageSamples(bytes, format, maxBytes, decoded);
    if (!owner)
        return false;
    QPDFObjectHandle dictionary = QPDFObjectHandle::newDictionary();
    dictionary.replaceKey("/Filter", QPDFObjectHandle::newArray({filters.begin(), filters.end()}));
    dictionary.replaceKey("/DecodeParms", QPDFObjectHandle::newArray({parameters.begin(), parameters.end()}));
    return PipeDecoded(MakePDFStream(*owner, bytes, dictionary), maxBytes, limit, decoded);
}

} // namespace

bool CopyPDFStreamData(QPDFObjectHandle stream, int64_t maxBytes, PDFStreamLimit limit, PDFStreamData &data) {
    data = PDFStreamData{};
    if (!stream.isStream() || maxBytes < 0)
        return false;
    QPDFObjectHandle dictionary = stream.getDict();
    std::vector<QPDFObjectHandle> filters = AsList(dictionary.getKey("/Filter"));
    std::vector<QPDFObjectHandle> parameters = AsList(dictionary.getKey("/DecodeParms"));
    parameters.resize(filters.size(), QPDFObjectHandle::newNull());
    const auto own = std::find_if(filters.rbegin(), filters.rend(),
                                  [](QPDFObjectHandle filter) { return IsImageFilter(filter); });
    if (own == filters.rend())
        return PipeDecoded(stream, maxBytes, limit, data.bytes);

    // A last DCTDecode or JPXDecode filter is left for the caller's decoders.
    if (IsCodecFilter(filters.back(), data.format)) {
        filters.pop_back();
        parameters.pop_back();
    }
    std::shared_ptr<Buffer> raw;
    try {
        raw = stream.getRawStreamData();
    } catch (const std::exception &) {
        return false;
    }
    if (data.format != PDFStreamFormat::Raw && static_cast<int64_t>(raw->getSize()) > maxBytes &&
        limit == PDFStreamLimit::Fail)
        XThrow(kAllocationFailed);
    std::vector<uint8_t> bytes(raw->getBuffer(), raw->getBuffer() + raw->getSize());
    QPDF *owner = stream.getOwningQPDF();
    // Each filter decodes what the one before it gave, in the order listed; the last one decoded keeps
    // to the caller's limit, the ones before it to the budget of intermediate data.
    for (size_t first = 0; first < filters.size();) {
        size_t end = first + 1;
        if (!IsImageFilter(filters[first]))
            while (end < filters.size() && !IsImageFilter(filters[end]))
                ++end;
        const bool last = end == filters.size();
        const int64_t budget = last ? maxBytes : kPDFIntermediateDataBudget;
        const PDFStreamLimit overflow = last ? limit : PDFStreamLimit::Fail;
        std::vector<uint8_t> decoded;
        try {
            if (!DecodeFilters(owner, bytes, std::span(filters).subspan(first, end - first),
                               std::span(parameters).subspan(first, end - first), budget, overflow, decoded))
                return false;
        } catch (const XException &error) {
            if (last || error.code != kAllocationFailed)
                throw;
            return false;
        }
        bytes = std::move(decoded);
        first = end;
    }
    data.bytes = std::move(bytes);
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
