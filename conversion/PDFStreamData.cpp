#include "PDFStreamData.h"

#include "XException.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>

#include <stdexcept>
#include <string>

namespace {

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

// Pipes the decoded data of `stream` into `data`; false when qpdf cannot decode its filters.
bool PipeDecoded(QPDFObjectHandle stream, int64_t maxBytes, PDFStreamLimit limit,
                 std::vector<uint8_t> &data) {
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
    if (filters.empty() || !IsCodecFilter(filters.back(), format))
        return PipeDecoded(stream, maxBytes, limit, data.bytes);

    filters.pop_back();
    for (QPDFObjectHandle &filter : filters) {
        PDFStreamFormat inner;
        if (IsCodecFilter(filter, inner))
            return false;
    }
    data.format = format;
    std::shared_ptr<Buffer> raw;
    try {
        raw = stream.getRawStreamData();
    } catch (const std::exception &) {
        return false;
    }
    if (static_cast<int64_t>(raw->getSize()) > maxBytes && limit == PDFStreamLimit::Fail)
        XThrow(kAllocationFailed);
    const uint8_t *bytes = raw->getBuffer();
    std::vector<uint8_t> rawBytes(bytes, bytes + raw->getSize());
    if (filters.empty()) {
        data.bytes = std::move(rawBytes);
        return true;
    }
    QPDFObjectHandle inner = QPDFObjectHandle::newDictionary();
    inner.replaceKey("/Filter", QPDFObjectHandle::newArray(filters));
    if (parameters.size() > filters.size())
        parameters.resize(filters.size());
    if (!parameters.empty())
        inner.replaceKey("/DecodeParms", QPDFObjectHandle::newArray(parameters));
    QPDF *owner = stream.getOwningQPDF();
    if (!owner)
        return false;
    return PipeDecoded(MakePDFStream(*owner, rawBytes, inner), maxBytes, limit, data.bytes);
}

QPDFObjectHandle MakePDFStream(QPDF &owner, const std::vector<uint8_t> &bytes, QPDFObjectHandle dictionary) {
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(
        &owner, std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    for (const std::string &key : dictionary.getKeys())
        if (key != "/Length")
            stream.getDict().replaceKey(key, dictionary.getKey(key));
    return stream;
}
