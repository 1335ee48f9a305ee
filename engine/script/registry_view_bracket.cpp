/*
 * Selects the platform's registry view on construction and resets it on destruction.
 */
#include "script/registry_view_bracket.h"

#include "script/wow64_redirection.h"

PlatformRegistryViewScope::PlatformRegistryViewScope() { script::SelectPlatformRegistryView(); }

PlatformRegistryViewScope::~PlatformRegistryViewScope() { script::ResetPlatformRegistryView(); }
