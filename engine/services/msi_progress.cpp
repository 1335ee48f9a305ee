/*
 * Turns the messages Windows Installer sends its user interface into the action text, position and
 * total kept in MsiProgressState. ParseMsiProgress splits a progress record into numbers, and
 * ApplyMsiProgressRecord lets the first decide what the others mean. Order matters: a type 1
 * record sets the step that each later ApplyMsiActionData adds, until a reset clears it.
 */
#include "services/msi_progress.h"

#include <climits>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Installer numbers come from outside: sums wrap instead of overflowing.
int64_t WrapAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int64_t Magnitude(int64_t value) {
    if (value >= 0) return value;
    // INT64_MIN has no positive counterpart, so it becomes the largest value instead.
    return value == INT64_MIN ? INT64_MAX : -value;
}

} // namespace

MsiProgressFields ParseMsiProgress(std::string_view message) {
    MsiProgressFields fields{};
    size_t at = 0;
    for (size_t group = 0; group < fields.size(); ++group) {
        // A group opens with its field number 1 to 4, a colon and a blank; the number only marks the start.
        if (at + 3 > message.size() || message[at] < '1' || message[at] > '4' || message[at + 1] != ':' ||
            message[at + 2] != ' ')
            break;
        at += 3;
        // Unsigned arithmetic: an overlong number wraps instead of overflowing.
        uint64_t value = 0;
        while (at < message.size() && IsDigit(message[at])) value = value * 10 + static_cast<uint64_t>(message[at++] - '0');
        fields[group] = static_cast<int64_t>(value);
        // This may move past the end of the message; the length test at the loop's top then stops.
        ++at;  // the separator after the number
    }
    return fields;
}

void ApplyMsiActionStart(MsiProgressState& state, std::string_view message) {
    const size_t stop = message.find('.');
    if (stop == std::string_view::npos) {
        state.actionText = std::string(message);
        return;
    }
    const size_t start = stop + 2;
    state.actionText = start < message.size() ? std::string(message.substr(start)) : std::string();
}

void ApplyMsiActionData(MsiProgressState& state, std::string_view message) {
    state.actionText = std::string(message);
    state.position = WrapAdd(state.position, state.step);
}

void ApplyMsiProgressRecord(MsiProgressState& state, std::string_view message) {
    if (message.empty()) return;
    const MsiProgressFields f = ParseMsiProgress(message);
    switch (f[0]) {
    case 0:
        state.min = 0;
        // A reset without a total keeps the previous one.
        if (f[1] != 0) state.total = Magnitude(f[1]);
        state.position = 0;
        state.step = 0;
        if (f[2] == 0) state.direction = 1;
        else if (f[2] == 1) state.direction = -1;
        break;
    case 1:
        // "1: 1 2: 25 3: 1" makes each following data message count 25 ticks; with "3: 0" they
        // count none.
        if (f[2] == 0) state.step = 0;
        else if (f[2] == 1) state.step = static_cast<int32_t>(f[1]);
        break;
    case 2:
        // Negating as unsigned keeps even INT64_MIN defined.
        state.position = state.direction < 0 ? WrapAdd(state.position, static_cast<int64_t>(0 - static_cast<uint64_t>(f[1])))
                                             : WrapAdd(state.position, f[1]);
        break;
    case 3:
        state.total = WrapAdd(state.total, Magnitude(f[1]));
        break;
    default:
        break;
    }
}
