// The installer's progress as the engine follows it: the four-field progress records Windows Installer
// sends its user interface, and the running position kept across the installer's script phases. Pure
// logic: it also builds natively and is fuzzed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Up to four fields of a record such as "1: 2 2: 1500 3: 0 4: 1", in the order they come; absent ones 0.
using MsiProgressFields = std::array<int64_t, 4>;
MsiProgressFields ParseMsiProgress(std::string_view message);

// What the engine reports to its progress display while one package runs.
struct MsiProgressState {
    std::string actionText;
    int64_t position = 0;
    int64_t total = 0;
    int64_t min = 0;
    int32_t step = 0;
    int32_t direction = 1;
};

// An action starts: the message names the action and then what it does ("Action 10:20:30: InstallFiles.
// Copying new files"); only the part after the first full stop and the character behind it is shown.
void ApplyMsiActionStart(MsiProgressState& state, std::string_view message);
// One item of the running action: its text replaces the action text, the position moves one step.
void ApplyMsiActionData(MsiProgressState& state, std::string_view message);
// A progress record: reset of a phase, step size of the action, ticks done, or ticks added to the total.
void ApplyMsiProgressRecord(MsiProgressState& state, std::string_view message);
