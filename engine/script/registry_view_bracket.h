// Statements that read the registry for the product see the view of the product's platform on 64-bit
// Windows; the bracket puts the engine's own view back also when the statement raises.
#pragma once

class PlatformRegistryViewScope {
public:
    PlatformRegistryViewScope();
    ~PlatformRegistryViewScope();
    PlatformRegistryViewScope(const PlatformRegistryViewScope&) = delete;
    PlatformRegistryViewScope& operator=(const PlatformRegistryViewScope&) = delete;
};
