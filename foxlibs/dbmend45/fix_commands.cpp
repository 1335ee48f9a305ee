#include "fix_commands.h"

#include "table_check.h"

#include <string>

namespace dbmend {
namespace {

constexpr int kResultWidth = 10;

std::string CharacterParameter(const fox::FoxValue& value) {
    const char* text = static_cast<const char*>(fox::_HandToPtr(value.handle));
    return text ? std::string(text, value.length) : std::string();
}

void PrintLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) fox::_PutStr(line.c_str());
}

} // namespace

CommandGlobals& Globals() {
    static CommandGlobals globals;
    return globals;
}

void FixTableCommand(const fox::FoxParamBlock& parameters, bool visualFoxPro) {
    Globals().TableFormatIsVfp = visualFoxPro;
    // The host keeps table changes in its buffers: they must be on disk before the headers are read.
    fox::_Execute("FLUSH");

    TableCheckRequest request;
    request.visualFoxPro = Globals().TableFormatIsVfp;
    if (parameters.count <= 1) PrintLines(HelpText());
    if (parameters.count >= 2) request.mode = CheckModeFromArgument(parameters.p[1].intValue);
    if (parameters.count >= 3) request.blockSizeArgument = parameters.p[2].intValue;

    int result;
    std::string fileName = CharacterParameter(parameters.p[0]);
    if (fileName.size() >= kFileNameLimit) {
        result = kErrorNameTooLong;
    } else {
        // The name ends at its first 0 byte, as the host's own file commands read it.
        request.fileName = fileName.c_str();
        TableHeaderReport report;
        result = CheckTableHeader(request, &report);
        if (request.mode == CheckMode::Report && result >= 0) PrintLines(FormatReport(report));
    }
    fox::_RetInt(result, kResultWidth);
}

void FixVersionCommand(const fox::FoxParamBlock& parameters) {
    bool withBuildDate = parameters.count == 1 && parameters.p[0].intValue == 1;
    fox::_RetChar(VersionText(withBuildDate).c_str());
}

} // namespace dbmend
