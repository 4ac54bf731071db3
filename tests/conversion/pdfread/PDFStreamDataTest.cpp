/*
 * Builds one deflated stream of eight zero rows. For each table entry it swaps in a FlateDecode
 * dictionary with different DecodeParms, then calls CopyPDFStreamData with a 64-byte limit.
 * Accepted parameters must yield exactly 64 zero bytes. Refused ones must throw an XException
 * whose code is kAllocationFailed.
 */
#include "pdfread/PDFStreamData.h"
#include "HostileFiles.h"
#include "XException.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <string>
#include <vector>

namespace {

TEST(PDFStreamData, PredictorParametersAreCheckedAgainstTheDataBeforeDecoding) {
    // Eight rows of eight zeros under a PNG predictor, for an image of 64 bytes.
    QPDF pdf;
    pdf.emptyPDF();
    const std::string rows = DeflatedZeroRows(8, 8, std::string(1, '\0'));
    // Predictor 1 applies no prediction, so its huge Columns and Colors pass. Under predictor 15
    // the same 2147483647 columns of 1000 colours are refused, as are 65 columns for a 64-byte
    // image, zero colours and negative columns; 3 bits per component is refused under predictor 2.
    const struct {
        const char *parameters;
        bool refused;
    } cases[] = {
        {"/Predictor 15 /Columns 8", false},
        {"/Predictor 1 /Columns 2147483647 /Colors 1000", false},
        {"/Predictor 15 /Columns 2147483647 /Colors 1000", true},
        {"/Predictor 15 /Columns 65", true},
        {"/Predictor 15 /Columns 8 /Colors 0", true},
        {"/Predictor 15 /Columns -8", true},
        {"/Predictor 2 /Columns 8 /BitsPerComponent 3", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parameters);
        QPDFObjectHandle stream = pdf.newStream(rows);
        stream.replaceDict(QPDFObjectHandle::parse(std::string("<< /Filter /FlateDecode /DecodeParms << ") +
                                                   c.parameters + " >> >>"));
        PDFStreamData data;
        if (!c.refused) {
            ASSERT_TRUE(CopyPDFStreamData(stream, 64, PDFStreamLimit::Truncate, data));
            EXPECT_EQ(data.bytes, std::vector<uint8_t>(64, 0));
            continue;
        }
        try {
            CopyPDFStreamData(stream, 64, PDFStreamLimit::Truncate, data);
            // Getting here means no exception was thrown, which a refused case must not allow.
            ADD_FAILURE() << "decoded";
        } catch (const XException &error) {
            EXPECT_EQ(error.code, kAllocationFailed);
        }
    }
}

} // namespace
