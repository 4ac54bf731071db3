#include "viewer/DestinationPlace.h"

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

std::optional<double> Fraction(bool set, double value) {
    if (!set || !std::isfinite(value))
        return std::nullopt;
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

PagePlace PlaceOfDestination(const Poppler::LinkDestination &destination) {
    if (destination.pageNumber() < 1)
        return {};
    PagePlace place{destination.pageNumber() - 1, std::nullopt, std::nullopt};
    // Poppler gives the point in fractions of the page, from its top left.
    switch (destination.kind()) {
    case Poppler::LinkDestination::destXYZ:
        place.left = Fraction(destination.isChangeLeft(), destination.left());
        place.top = Fraction(destination.isChangeTop(), destination.top());
        break;
    case Poppler::LinkDestination::destFitH:
    case Poppler::LinkDestination::destFitBH:
        place.top = Fraction(true, destination.top());
        break;
    case Poppler::LinkDestination::destFitV:
    case Poppler::LinkDestination::destFitBV:
        place.left = Fraction(true, destination.left());
        break;
    case Poppler::LinkDestination::destFitR:
        place.left = Fraction(true, destination.left());
        place.top = Fraction(true, destination.top());
        break;
    default:
        break;
    }
    return place;
}
