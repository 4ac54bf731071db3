// Undoes the TIFF (2) and PNG (10 to 15) predictors on the rows another decode filter delivers.
#pragma once

#include "filter/XDecodeFilter.h"

#include <vector>

class XPredictDecode : public XDecodeFilter {
public:
    // Takes over `source`, released with this filter. Values of 0 or less and unknown predictors fall
    // back to predictor 1, 1 column, 1 colour, 8 bits. Throws -122 for rows beyond the row budget.
    XPredictDecode(XStream *source, int predictor, int columns, int colors, int bitsPerComponent);
    ~XPredictDecode() override;

    int64_t ReadDecodeStream(void *bytes, int64_t n) override;

private:
    // Reads and decodes the next row; false at the end of data.
    bool NextRow();
    void UndoTIFF(int64_t count);
    void UndoPNG(int type, int64_t count);

    XStream *m_Source;
    int m_Predictor;
    int m_Columns;
    int m_Colors;
    int m_BitsPerComponent;
    int64_t m_RowSize;
    int64_t m_BytesPerPixel;
    std::vector<uint8_t> m_Raw;
    std::vector<uint8_t> m_Row;
    std::vector<uint8_t> m_Previous;
    int64_t m_RowRead = 0;
    int64_t m_RowEnd = 0;
};
