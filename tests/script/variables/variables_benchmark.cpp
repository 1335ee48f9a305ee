// Measures the variable store at two input sizes a factor of ten apart, so that the cost per operation can
// be read off and its growth checked: define, read and assign many variables, expand a large text full of
// references, and send the whole store through comma text and back.
#include "script/script_globals.h"
#include "script/variables.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Report(const char* what, size_t n, double seconds) {
    std::printf("%-34s n=%8zu  total %9.3f ms  per item %8.3f us\n", what, n, seconds * 1e3,
                seconds * 1e6 / static_cast<double>(n));
}

std::string Name(size_t i) { return "VARIABLE_" + std::to_string(i); }

void StoreOperations(size_t n) {
    ClearVariables();
    auto start = Clock::now();
    for (size_t i = 0; i < n; ++i) SetVariable(Name(i), "value of " + std::to_string(i), "Initialization");
    Report("define", n, SecondsSince(start));

    start = Clock::now();
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) total += GetVariable(Name(i)).size();
    Report("read", n, SecondsSince(start));

    start = Clock::now();
    for (size_t i = 0; i < n; ++i) AssignVariable(Name(i), "new value " + std::to_string(i), "Set Variable Action");
    Report("assign", n, SecondsSince(start));
    if (total == 0) std::printf("(nothing read)\n");
}

// A text of about bytes length in which references to 1,000 defined variables appear `references` times.
void Expansion(size_t bytes, size_t references) {
    ClearVariables();
    for (size_t i = 0; i < 1000; ++i) SetVariable(Name(i), "C:\\Program Files\\Product " + std::to_string(i), "Initialization");
    std::string text;
    text.reserve(bytes + 64);
    const size_t filler = bytes / references;
    for (size_t i = 0; i < references; ++i) {
        std::string reference(1, '$');
        reference += Name(i % 1000);
        reference += '$';
        text.append(filler > reference.size() ? filler - reference.size() : 0, 'x');
        text += reference;
    }
    auto start = Clock::now();
    std::string expanded = ExpandVariables(text);
    double seconds = SecondsSince(start);
    std::printf("%-34s %zu bytes, %zu references -> %zu bytes\n", "expand", text.size(), references, expanded.size());
    Report("expand (per reference)", references, seconds);
}

void CommaTextRoundTrip(size_t n) {
    ClearVariables();
    for (size_t i = 0; i < n; ++i) SetVariable(Name(i), "a value, with \"quotes\" " + std::to_string(i), "Initialization");
    auto start = Clock::now();
    std::string text = SaveVariablesToText();
    Report("comma text out", n, SecondsSince(start));
    start = Clock::now();
    LoadVariablesFromText(text);
    Report("comma text back", n, SecondsSince(start));
    if (GetVariable(Name(n - 1)).empty()) std::printf("round trip lost a variable!\n");
}

} // namespace

int main() {
    for (size_t n : {10000u, 100000u}) {
        std::printf("-- %zu variables\n", n);
        StoreOperations(n);
        CommaTextRoundTrip(n);
    }
    std::printf("-- expansion\n");
    Expansion(100 * 1024, 2000);
    Expansion(1024 * 1024, 20000);
    return 0;
}
