/*
 * Starts from the default page image budget and lowers its longest side to the encoder's maximum;
 * a type with no encoder keeps the default budget.
 */
#include "imageio/PageImageBudget.h"

#include <algorithm>
#include <memory>

XPageImageBudget PageImageBudget(const ImageEncoder &encoder) {
    XPageImageBudget budget;
    budget.maxSide = std::min<int64_t>(budget.maxSide, encoder.MaximumSide());
    return budget;
}

XPageImageBudget PageImageBudget(std::string_view typeIdentifier) {
    const std::unique_ptr<ImageEncoder> encoder = ImageEncoder::ForType(typeIdentifier);
    return encoder ? PageImageBudget(*encoder) : XPageImageBudget{};
}
