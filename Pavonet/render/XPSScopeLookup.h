// Resolution of "{StaticResource key}" along a chain of resource scopes, behind the lookup interface.
#pragma once

#include "render/XPSResourceLookup.h"

struct XPSResourceScope;

// The geometry readers' view of a scope chain.
class XPSScopeLookup final : public XPSResourceLookup {
public:
    explicit XPSScopeLookup(const XPSResourceScope *scope) : m_Scope(scope) {}
    void ApplyStaticResource(const char *&text, const XXMLElement *&slot) const override;

private:
    const XPSResourceScope *m_Scope;
};
