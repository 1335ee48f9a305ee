// The callers of the wrapper library's exports: load the library written into the support folder, look up
// the export, call it, copy a text out of its buffer and its reason for a failure, unload it again.
#include "services/iis_forms.h"

#include "ahadmin_wrapper.h"
#include "base/system_message.h"
#include "base/win_handles.h"

#include <windows.h>

#include <string>
#include <vector>

namespace iis7 {

namespace {

// Appends the code to the system's message, so code 5 ends in "(0x00000005)". A code without a
// message reads "error 0x00000005". The number takes ten characters and a zero, which fits the
// sixteen bytes.
std::string SystemText(DWORD code) {
    const std::string text = SystemMessageText(code);
    char number[16];
    wsprintfA(number, "0x%08lX", static_cast<unsigned long>(code));
    return text.empty() ? std::string("error ") + number : text + " (" + number + ")";
}

// Why an export answered failure, from the last-error value it left.
std::string FailureText(const char* exportName, DWORD code) {
    // The wrapper's own codes are asked first; a null answer means the code is not one of them,
    // and the system message is used together with the export's name.
    if (const char* own = ahadmin::ErrorText(code)) return own;
    return std::string(exportName) + " failed: " + SystemText(code);
}

// What one export call answered: success, and otherwise the last-error value it left, read at once.
struct Outcome {
    bool done = false;
    DWORD error = 0;
    bool Set(bool answer) {
        // The export has already run when Set is entered, because its result is the argument. The
        // last-error value must be read before any other call here: a later API call, even one
        // made while a buffer is freed, may overwrite it.
        error = GetLastError();
        done = answer;
        return done;
    }
};

// One load of the library around one call.
template <class Function, class Fallback, class Call>
auto CallExport(const char* name, Fallback failureValue, Call call) -> IisAnswer<Fallback> {
    // The answer starts out with the failure value, so the two early returns below need to fill in
    // just the reason.
    IisAnswer<Fallback> answer{failureValue, {}};
    const std::string& path = IisAdmin().IisWrapperPath;
    // The library object lives until this function returns, so the function pointer and the call
    // below stay within its lifetime.
    script::LoadedLibrary library(path.c_str());
    if (!library.get()) {
        answer.failure = "Cannot load \"" + path + "\": " + SystemText(GetLastError());
        return answer;
    }
    const auto function = script::LookUpFunction<Function>(library.get(), name);
    if (!function) {
        answer.failure = std::string("The IIS library has no ") + name;
        return answer;
    }
    // Clears what loading and lookup may have left behind. An export that fails without setting a
    // code is then reported with 0 instead of an unrelated older error.
    SetLastError(ERROR_SUCCESS);
    Outcome outcome;
    // The callable must pass the export's result through outcome.Set. If it did not, done would
    // stay false and the call would count as failed.
    answer.value = call(function, outcome);
    if (!outcome.done) {
        answer.failure = FailureText(name, outcome.error);
        // Drops whatever the callable returned after a failure, such as a partly filled buffer, so
        // callers see the agreed failure value.
        answer.value = failureValue;
    }
    return answer;
}

// Copies up to the first zero, not the whole buffer, so the buffer must contain one. The callers
// fill it with zeros beforehand, which makes an untouched buffer an empty text.
std::string BufferText(const std::vector<char>& buffer) { return std::string(buffer.data()); }

} // namespace

IisAnswer<int> WrapCreateIISSite(const IisSiteSettings& s) {
    return CallExport<ahadmin::CreateIISSiteFn>("CreateIISSite", 0, [&](auto function, Outcome& outcome) {
        // The c_str pointers are borrowed from s, which outlives the call because CallExport runs
        // the lambda before it returns. The arguments are matched by position, so their order must
        // follow CreateIISSiteFn.
        outcome.Set(function(s.description.c_str(), s.siteNumber.c_str(), s.ipAddress.c_str(), s.hostHeader.c_str(),
                        s.port.c_str(), s.sslPort.c_str(), s.connectionTimeout, s.allowKeepAlive, s.enableLogging,
                        s.enableAsp, s.enableExe, s.unlimited, s.reserved, s.maxConnections, s.serverSize) != 0);
        return outcome.done ? 1 : 0;
    });
}

IisAnswer<std::string> WrapGetIISSiteList() {
    return CallExport<ahadmin::GetIISSiteListFn>("GetIISSiteList", std::string(), [](auto function, Outcome& outcome) {
        std::vector<char> buffer(ahadmin::kTextBufferSize, '\0');
        // The size handed over is that of the vector just made; both come from kTextBufferSize and
        // must stay equal, or the export could write past the end.
        outcome.Set(function(buffer.data(), ahadmin::kTextBufferSize) != 0);
        return BufferText(buffer);
    });
}

IisAnswer<std::string> WrapGetIISProperty(int site, const std::string& path, const std::string& name) {
    // A failed read yields kIisPropertyError, while a property that was read and is empty yields
    // an empty text.
    return CallExport<ahadmin::GetIISPropertyFn>(
        "GetIISProperty", std::string(kIisPropertyError), [&](auto function, Outcome& outcome) {
            std::vector<char> buffer(ahadmin::kTextBufferSize, '\0');
            outcome.Set(function(site, path.c_str(), name.c_str(), buffer.data(), ahadmin::kTextBufferSize) != 0);
            return BufferText(buffer);
        });
}

IisAnswer<int> WrapSetIISProperty(int site, const std::string& path, const std::string& name,
                                  const std::string& value) {
    return CallExport<ahadmin::SetIISPropertyFn>("SetIISProperty", 0, [&](auto function, Outcome& outcome) {
        outcome.Set(function(site, path.c_str(), name.c_str(), value.c_str()) != 0);
        return outcome.done ? 1 : 0;
    });
}

IisAnswer<int> WrapCreateIISSiteFolder(const IisFolderSettings& s) {
    return CallExport<ahadmin::CreateIISSiteFolderFn>("CreateIISSiteFolder", 0, [&](auto function, Outcome& outcome) {
        // Nineteen arguments go over by position; a new field needs the same place here and in
        // CreateIISSiteFolderFn.
        outcome.Set(function(s.path.c_str(), s.site, s.physicalPath.c_str(), s.accessSource, s.accessRead, s.accessWrite,
                        s.dirBrowsing, s.logVisits, s.indexContent, s.appMode, s.scriptLevel, s.enableDefaultDoc,
                        s.defaultDocs.c_str(), s.docFooter.c_str(), s.authAnonymous, s.authNtlm, s.authBasic,
                        s.mimeMap.c_str(), s.appPool.c_str()) != 0);
        return outcome.done ? 1 : 0;
    });
}

IisAnswer<int> WrapDeleteIISSiteFolder(int site, const std::string& path) {
    return CallExport<ahadmin::DeleteIISSiteFolderFn>("DeleteIISSiteFolder", 0, [&](auto function, Outcome& outcome) {
        outcome.Set(function(site, path.c_str()) != 0);
        return outcome.done ? 1 : 0;
    });
}

IisAnswer<int> WrapGetIISSiteState(int site) {
    return CallExport<ahadmin::GetIISSiteStateFn>("GetIISSiteState", -1, [&](auto function, Outcome& outcome) {
        // The export writes the state through the pointer, and its return value tells just success
        // or failure. -1 is also the fallback, so a failed query gives -1 whatever was written.
        int state = -1;
        outcome.Set(function(site, &state) != 0);
        return state;
    });
}

IisAnswer<int> WrapControlIISSite(int site, int action) {
    return CallExport<ahadmin::ControlIISSiteFn>("ControlIISSite", 0, [&](auto function, Outcome& outcome) {
        outcome.Set(function(site, action) != 0);
        return outcome.done ? 1 : 0;
    });
}

IisAnswer<int> WrapDeleteIISSite(int site) {
    return CallExport<ahadmin::DeleteIISSiteFn>("DeleteIISSite", 0, [&](auto function, Outcome& outcome) {
        outcome.Set(function(site) != 0);
        return outcome.done ? 1 : 0;
    });
}

IisAnswer<int> WrapGetIISSiteIndex(const std::string& description) {
    return CallExport<ahadmin::GetIISSiteIndexFn>("GetIISSiteIndex", 0, [&](auto function, Outcome& outcome) {
        // A failed lookup gives 0, whatever the export stored in index; the failure text tells
        // why.
        int index = 0;
        outcome.Set(function(description.c_str(), &index) != 0);
        return index;
    });
}

IisAnswer<std::string> WrapGetIISAnonUser() {
    return CallExport<ahadmin::GetIISAnonUserFn>("GetIISAnonUser", std::string(), [](auto function, Outcome& outcome) {
        std::vector<char> buffer(ahadmin::kTextBufferSize, '\0');
        outcome.Set(function(buffer.data(), ahadmin::kTextBufferSize) != 0);
        return BufferText(buffer);
    });
}

IisAnswer<int> WrapGetIISUniqueAccountID() {
    return CallExport<ahadmin::GetIISUniqueAccountIDFn>("GetIISUniqueAccountID", -1, [](auto function, Outcome& outcome) {
        // Starts at the same -1 that CallExport returns on failure, so an unwritten number cannot
        // pass for an account number.
        int number = -1;
        outcome.Set(function(&number) != 0);
        return number;
    });
}

} // namespace iis7
