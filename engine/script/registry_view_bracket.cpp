#include "script/registry_view_bracket.h"

#include "script/os_actions.h"

PlatformRegistryViewScope::PlatformRegistryViewScope() { script::SelectPlatformRegistryView(); }

PlatformRegistryViewScope::~PlatformRegistryViewScope() { script::ResetPlatformRegistryView(); }
