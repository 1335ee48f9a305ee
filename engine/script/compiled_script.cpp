#include "script/compiled_script.h"

#include "base/engine_error.h"
#include "base/message_table.h"
#include "base/startup_state.h"
#include "base/product_codes.h"

#include <cctype>

namespace {

class ScriptReader {
public:
    explicit ScriptReader(const std::string& content) : content_(content) {}

    std::string Line(int section) {
        if (pos_ >= content_.size()) Damaged(section);
        size_t end = content_.find('\n', pos_);
        if (end == std::string::npos) end = content_.size();
        std::string line = content_.substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos_ = end + 1;
        return line;
    }

    // The product and revision codes name cache folders and registry keys; anything but a GUID text is
    // taken for damage rather than used as a path part.
    std::string GuidLine(int section) {
        std::string line = Line(section);
        if (!IsBracedGuid(line))
            throw EngineError("Compiled setup script is damaged: section " + std::to_string(section) +
                              " holds no GUID");
        return line;
    }

    void List(int section, StringList& target) {
        for (std::string line = Line(section); line != "$"; line = Line(section)) target.Add(std::move(line));
    }

    // A decimal number at the start of the line (after blanks); the rest of the line is skipped.
    int64_t Number(int section) {
        const std::string line = Line(section);
        size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        bool negative = false;
        if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
        if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i])))
            throw EngineError("Compiled setup script is damaged: section " + std::to_string(section) +
                              " holds no number");
        uint64_t value = 0;
        for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
            value = value * 10 + static_cast<uint64_t>(line[i] - '0');
        // Negated as unsigned: the digits may spell a value beyond the signed range.
        return static_cast<int64_t>(negative ? 0 - value : value);
    }

private:
    [[noreturn]] static void Damaged(int section) {
        throw EngineError("Compiled setup script is damaged: it ends in section " + std::to_string(section));
    }

    const std::string& content_;
    size_t pos_ = 0;
};

// A field line that is "$" itself would end the section, so the compiler writes a placeholder.
void RestoreDollarFields(StringList& parameters) {
    for (int i = 0; i < parameters.Count(); ++i) {
        const std::string upper = AnsiUpperCase(parameters[i]);
        if (upper == "$WILD_DOLLAR$" || upper == "$DOLLAR$") parameters.Set(i, "$");
    }
}

} // namespace

ScriptSections& ScriptData() {
    static ScriptSections sections;
    return sections;
}

void ReadSetupScript(const std::string& content, TCompiledScript& script, ScriptSections& sections) {
    ScriptReader reader(content);
    StringList parameters(true);
    reader.List(1, script.Kinds);
    reader.List(2, script.Keys);
    reader.List(3, parameters);
    RestoreDollarFields(parameters);
    reader.List(4, script.Marks);
    sections.ProductCode = reader.GuidLine(5);
    sections.ProductTitle = reader.Line(6);
    sections.ScriptProductTitle = sections.ProductTitle;
    reader.List(7, sections.PluginCommands);
    sections.ProductPublisher = reader.Line(8);
    sections.ProductContact = reader.Line(8);
    sections.ProductHelpLink = reader.Line(8);
    sections.ProductUpdateUrl = reader.Line(8);
    sections.ProductComments = reader.Line(8);
    sections.ProductVersion = reader.Line(8);
    reader.List(9, sections.MediaBlockPasswords);
    reader.List(10, script.MediaBlocks);
    sections.MediaMode = static_cast<int>(static_cast<int32_t>(reader.Number(11)));
    reader.List(12, sections.ComponentSizes);
    sections.RevisionCode = reader.GuidLine(13);
    reader.List(14, sections.OfflineFileMap);
    sections.AskLanguage = reader.Line(15) == "TRUE";
    sections.DefaultLanguage = reader.Line(16);
    reader.List(17, sections.CommandHeaders);
    reader.List(18, sections.BuildConstants);
    sections.ScriptCodePage = static_cast<uint32_t>(static_cast<uint64_t>(reader.Number(19)));
    reader.List(20, sections.StatementSourceMap);
    script.Parameters.push_back(std::move(parameters));

    // The lists are only read from here on, by the script thread and the workers as well.
    for (const StringList* list : {&script.Kinds, &script.Keys, &script.Marks, &script.MediaBlocks,
                                   &script.Parameters.back(), &sections.PluginCommands, &sections.MediaBlockPasswords,
                                   &sections.ComponentSizes, &sections.OfflineFileMap, &sections.CommandHeaders,
                                   &sections.BuildConstants, &sections.StatementSourceMap})
        list->Freeze();
}

std::string GetDialogFilePath(const std::string& name) { return Startup().SupportFolder + name + ".dfm"; }
