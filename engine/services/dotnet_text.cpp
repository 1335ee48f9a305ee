/*
 * Builds the command lines for the .NET tools and takes apart the bar-separated fields and
 * assembly display names they are made from. All of it works on strings alone, without touching
 * files or the system. AssemblyCacheCandidates rests on ParseAssemblyDisplayName, so a part
 * missing from the name leaves a gap in the path instead of raising an error.
 */
#include "services/dotnet_text.h"

#include "base/text_compare.h"

#include <cctype>

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The casts to unsigned char are needed because isspace is undefined for the negative values a
// plain char can hold.
std::string Trimmed(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

} // namespace

// The result has exactly `parts` elements. Bars beyond the last wanted split stay in the last
// element: "a|b|c" in 2 parts gives "a" and "b|c", while "a" in 3 parts gives "a" and two empty
// texts.
std::vector<std::string> SplitBarFields(const std::string& field, size_t parts) {
    std::vector<std::string> result;
    size_t start = 0;
    while (result.size() + 1 < parts) {
        const size_t bar = field.find('|', start);
        if (bar == std::string::npos) break;
        result.push_back(field.substr(start, bar - start));
        start = bar + 1;
    }
    result.push_back(start <= field.size() ? field.substr(start) : std::string());
    result.resize(parts);
    return result;
}

std::string NativeImageParameters(const std::string& assembly, bool install, bool framework11) {
    if (framework11) return (install ? " " : "/delete ") + Quoted(assembly);
    return (install ? "install " : "uninstall ") + Quoted(assembly);
}

std::string InstallerClassParameters(const std::string& assembly, bool install) {
    return (install ? " " : "/u ") + Quoted(assembly);
}

std::string RegisterAssemblyParameters(const std::string& assembly, bool registerTypes, bool codeBase) {
    std::string parameters = registerTypes ? "/tlb" : "/tlb /unregister";
    if (codeBase) parameters += " /codebase";
    return parameters + " " + Quoted(assembly) + " /silent";
}

std::string UninstallAssemblyParameters(const std::string& name, const std::string& version) {
    return "/u " + name + ",Version=" + version;
}

AssemblyDisplayName ParseAssemblyDisplayName(const std::string& text) {
    AssemblyDisplayName parsed;
    size_t start = 0;
    bool first = true;
    // The comparison includes the end, so an empty text still makes one pass and a trailing comma
    // gives one empty part. The last part sets start to size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string part = Trimmed(text.substr(start, comma - start));
        start = comma + 1;
        if (first) {
            parsed.name = part;
            first = false;
            continue;
        }
        const size_t equals = part.find('=');
        // Parts without "=" and unknown keys are skipped; when a key is repeated, the last value
        // stays.
        if (equals == std::string::npos) continue;
        const std::string key = Trimmed(part.substr(0, equals));
        const std::string value = Trimmed(part.substr(equals + 1));
        if (SameTextAscii(key, "Version")) parsed.version = value;
        else if (SameTextAscii(key, "Culture")) parsed.culture = SameTextAscii(value, "neutral") ? "" : value;
        else if (SameTextAscii(key, "PublicKeyToken")) parsed.publicKeyToken = value;
    }
    return parsed;
}

std::vector<std::string> AssemblyCacheCandidates(const std::string& windowsDir, const std::string& displayName) {
    const AssemblyDisplayName parsed = ParseAssemblyDisplayName(displayName);
    const std::string relative = parsed.name + "\\" + parsed.version + "_" + parsed.culture + "_" +
                                 parsed.publicKeyToken + "\\" + parsed.name + ".dll";
    std::vector<std::string> candidates;
    for (const char* folder : {"GAC_MSIL\\", "GAC_32\\", "GAC_64\\", "GAC\\"})
        candidates.push_back(windowsDir + "assembly\\" + folder + relative);
    return candidates;
}
