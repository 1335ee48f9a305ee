// The uninstall registration of an installed product, through which a run that works on it finds the
// installed engine copy and the product's setup sources.
#pragma once

#include <windows.h>

#include <string>

// The "UninstallString" value of the product's key under root (read-only); empty when it cannot be read.
std::string ReadUninstallString(HKEY root, const std::string& title);
// An uninstall command as the registry holds it: the program path, possibly quoted, then arguments.
std::string UninstallProgram(std::string command);
