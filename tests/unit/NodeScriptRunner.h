// Runs a script text the client builds in Node.js, against stand-ins of the page functions that
// record their calls. Used to prove what a script really does when a page runs it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "uJSON.h"

namespace nuvik::test {

inline const char* const kNodeProgram = NUVIK_NODE_PROGRAM;

// The stand-in page: WS_ functions (and alert, so an injected call would show) record their calls
// as [name, arguments...]; functions named in "missing" are not defined, those in "throwing"
// throw. The script runs as a page host runs it: evaluated in the global scope.
inline constexpr const char* kStubPage = R"js('use strict';
const fs = require('fs');
const [scriptFile, caseFile] = process.argv.slice(2);
const test = JSON.parse(fs.readFileSync(caseFile, 'utf8'));
const calls = [];
const names = ['WS_ShowLoginLayout', 'WS_ShowListLayout', 'WS_AddMessage', 'WS_ClearMessage',
               'WS_ShowLoginMessage', 'alert'];
for (const name of names) {
  if (test.missing.includes(name)) continue;
  globalThis[name] = function (...args) {
    calls.push([name, ...args]);
    if (test.throwing.includes(name)) throw new Error(name + ' failed');
  };
}
const before = new Set(Object.getOwnPropertyNames(globalThis));
const out = { match: null, value: null, error: null, newGlobals: [], calls };
try {
  const value = (0, eval)(fs.readFileSync(scriptFile, 'utf8'));
  out.value = value === undefined ? null : value;
} catch (e) {
  out.error = String(e && e.message);
}
out.newGlobals = Object.getOwnPropertyNames(globalThis).filter((n) => !before.has(n));
if (test.expected !== null) {
  out.match = JSON.stringify(calls) === JSON.stringify(test.expected);
}
process.stdout.write(JSON.stringify(out));
)js";

struct NodeRun {
    bool Ran = false;        // node started and answered
    std::string Output;      // what the stand-in page printed
    bool Match = false;      // the calls were exactly the expected ones
    std::string Value;       // the script's value as text ("null" for none)
    std::string Error;       // the script's failure, empty when it ran to its end
    std::string NewGlobals;  // JSON array of globals the script created
};

class NodeScriptRunner {
public:
    NodeScriptRunner() {
        std::ofstream(m_folder.Path() / "page.js", std::ios::binary) << kStubPage;
    }

    static bool Available() { return std::string(kNodeProgram).size() > 0; }

    // expectedCalls: JSON array of [name, arguments...], or "null" to compare nothing.
    NodeRun Run(const std::string& script, const std::string& expectedCalls = "null",
                const std::string& missing = "[]", const std::string& throwing = "[]") {
        const auto scriptFile = m_folder.Path() / "script.js";
        const auto caseFile = m_folder.Path() / "case.json";
        std::ofstream(scriptFile, std::ios::binary) << script;
        std::ofstream(caseFile, std::ios::binary)
            << "{\"missing\":" << missing << ",\"throwing\":" << throwing
            << ",\"expected\":" << expectedCalls << "}";
        const std::string command = std::string("'") + kNodeProgram + "' '" +
                                    (m_folder.Path() / "page.js").string() + "' '" +
                                    scriptFile.string() + "' '" + caseFile.string() + "'";
        NodeRun run;
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        if (!pipe) {
            return run;
        }
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
            run.Output.append(buffer, n);
        }
        try {
            const auto out = TJSONObject::parseText(run.Output);
            run.Ran = true;
            run.Match = out->getText("match") == "true";
            run.Value = TJSONObject::valueText(out->findValue("value"));
            const TZAbstractObject* error = out->findValue("error");
            run.Error = error == nullptr || error->toText() == "null" ? "" : error->toText();
            run.NewGlobals = TJSONObject::valueText(out->findValue("newGlobals"));
        } catch (const std::exception&) {
            run.Ran = false;
        }
        return run;
    }

private:
    TempFolder m_folder;
};

}  // namespace nuvik::test
