// The dialog runtime calls of the start-up: every "Display Dialog" statement's stored dialog is loaded
// once, before the script runs, under the statement's index as key.
#pragma once

#include <string>

void PreloadInitDialogs(const std::string& supportFolder);
void PreloadDialog(const std::string& key, const std::string& dialogFile);
