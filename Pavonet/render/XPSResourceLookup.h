// The resource dictionaries in force as the geometry readers see them: a way to resolve an attribute that
// may hold "{StaticResource key}". The element renderer implements it over its resource scope.
#pragma once

class XXMLElement;

class XPSResourceLookup {
public:
    virtual ~XPSResourceLookup() = default;
    // When `text` is a reference that resolves, sets `text` to null and `slot` to the keyed element,
    // replacing what the slot held; otherwise leaves both alone. A null `text` is left alone.
    virtual void ApplyStaticResource(const char *&text, const XXMLElement *&slot) const = 0;
};
