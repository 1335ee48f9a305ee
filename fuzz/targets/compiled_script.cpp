// The script appended behind the engine: the twenty sections read into fresh lists, then looked up as the
// executor and the script engine do.
#include "base/engine_error.h"
#include "script/compiled_script.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    TCompiledScript script;
    ScriptSections sections;
    try {
        ReadSetupScript(content, script, sections);
    } catch (const EngineError&) {
        return 0;
    }
    // Every statement line has its key looked up among the fields, as the executor does.
    for (int i = 0; i < script.Keys.Count(); ++i) (void)script.Parameters.back().IndexOf(script.Keys[i]);
    (void)sections.CommandHeaders.IndexOf(sections.ProductCode);
    (void)sections.BuildConstants.IndexOf(sections.DefaultLanguage);
    return 0;
}
