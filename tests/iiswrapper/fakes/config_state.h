// The configuration a fake administration server keeps between runs: sections (by path and name), each a
// tree of elements with text properties, named child elements and collection entries. Saved as a small
// text file so that the test and the server (in the engine's process) read the same state.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fakeiis {

struct Node {
    std::string name;
    std::vector<std::pair<std::string, std::string>> properties;  // in the order they were first set
    std::vector<std::shared_ptr<Node>> children;                  // named child elements
    std::vector<std::shared_ptr<Node>> entries;                   // collection entries

    // Property value, "" when not set.
    std::string Get(const std::string& key) const;
    void Set(const std::string& key, const std::string& value);
    // Child element of that name, made when missing.
    std::shared_ptr<Node> Child(const std::string& childName);
    // The entry whose property key has value (letter case ignored), or null.
    std::shared_ptr<Node> Entry(const std::string& key, const std::string& value) const;
};

struct ConfigState {
    // Key: path + "|" + section name.
    std::map<std::string, std::shared_ptr<Node>> sections;

    std::shared_ptr<Node> Section(const std::string& path, const std::string& name);
    // The sites section's site element of that name, or null.
    std::shared_ptr<Node> Site(const std::string& name) const;

    std::string Save() const;
    static ConfigState Load(const std::string& text);
};

bool ReadTextFile(const std::string& path, std::string& text);
bool WriteTextFile(const std::string& path, const std::string& text);

} // namespace fakeiis
