// Whether Windows Installer can know a product at all, told from its registration without loading the
// installer library (which brings a dozen more libraries with it on every start).
#pragma once

#include <string>

// False only when none of the places in which the installer registers a product (for the machine, for
// this user, and managed for any user, in every registry view) holds the product: the installer then
// reports it as unknown. True when one does or when a place cannot be read, so that only the installer
// itself decides then.
bool MayBeKnownToInstaller(const std::string& productCode);
