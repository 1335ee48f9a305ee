/*
 * Keeps a configuration as trees of shared nodes and turns it into indented text and back. Section
 * and Child create what is missing, while Entry and Site only search. Save writes one line per
 * property, child or entry, two spaces deeper for each level, and Load rebuilds the nesting from
 * that indentation with a stack of open nodes. Nodes are handed out as shared pointers, so a
 * change made through one shows in the next Save.
 */
#include "config_state.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace fakeiis {

namespace {

// Folds case byte by byte, so it is meant for ASCII text.
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A tab ends the key and a line break ends the value, so a key must hold neither and a value no
// line break, or Load would split them elsewhere.
void SaveNode(const Node& node, int depth, std::ostringstream& out) {
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    for (const auto& [key, value] : node.properties) out << indent << "prop " << key << '\t' << value << '\n';
    for (const auto& child : node.children) {
        out << indent << "child " << child->name << '\n';
        SaveNode(*child, depth + 1, out);
    }
    for (const auto& entry : node.entries) {
        out << indent << "entry " << entry->name << '\n';
        SaveNode(*entry, depth + 1, out);
    }
}

} // namespace

std::string Node::Get(const std::string& key) const {
    for (const auto& [name, value] : properties)
        if (name == key) return value;
    return "";
}

// Replaces a value in place, so a property keeps its position in the saved text.
void Node::Set(const std::string& key, const std::string& value) {
    for (auto& [name, old] : properties)
        if (name == key) {
            old = value;
            return;
        }
    properties.emplace_back(key, value);
}

std::shared_ptr<Node> Node::Child(const std::string& childName) {
    for (const auto& child : children)
        if (child->name == childName) return child;
    auto child = std::make_shared<Node>();
    child->name = childName;
    children.push_back(child);
    return child;
}

std::shared_ptr<Node> Node::Entry(const std::string& key, const std::string& value) const {
    for (const auto& entry : entries)
        if (SameText(entry->Get(key), value)) return entry;
    return nullptr;
}

// The map's operator[] adds an empty slot for a new key, which is filled at once. Later calls with
// the same path and name return the same node.
std::shared_ptr<Node> ConfigState::Section(const std::string& path, const std::string& name) {
    auto& section = sections[path + "|" + name];
    if (!section) {
        section = std::make_shared<Node>();
        section->name = name;
    }
    return section;
}

std::shared_ptr<Node> ConfigState::Site(const std::string& name) const {
    auto found = sections.find("MACHINE/WEBROOT/APPHOST|system.applicationHost/sites");
    return found == sections.end() ? nullptr : found->second->Entry("name", name);
}

std::string ConfigState::Save() const {
    std::ostringstream out;
    for (const auto& [key, node] : sections) {
        out << "section " << key << '\n';
        SaveNode(*node, 1, out);
    }
    return out.str();
}

// After "section p|s" the stack is [s]. "  child x" has depth 1, hangs x under s and makes it [s,
// x]. "    prop k<tab>v" has depth 2 and sets k on x. A following "  entry y" has depth 1, so x is
// dropped and y goes under s.
ConfigState ConfigState::Load(const std::string& text) {
    ConfigState state;
    std::vector<std::shared_ptr<Node>> stack;  // stack[d] is the node whose lines are indented 2*(d+1)
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Files are read in binary mode, so a carriage return before the line break would
        // otherwise end up in the value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        size_t spaces = 0;
        while (spaces < line.size() && line[spaces] == ' ') ++spaces;
        const size_t depth = spaces / 2;
        const std::string body = line.substr(spaces);
        const size_t blank = body.find(' ');
        const std::string word = body.substr(0, blank);
        const std::string rest = blank == std::string::npos ? "" : body.substr(blank + 1);
        if (word == "section") {
            const size_t bar = rest.find('|');
            stack.assign(1, state.Section(rest.substr(0, bar), rest.substr(bar + 1)));
            continue;
        }
        // Skips lines that have no open parent: those before any section or indented too deeply.
        if (depth == 0 || depth > stack.size()) continue;
        stack.resize(depth);
        const std::shared_ptr<Node> parent = stack.back();
        if (word == "prop") {
            const size_t tab = rest.find('\t');
            parent->Set(rest.substr(0, tab), tab == std::string::npos ? "" : rest.substr(tab + 1));
        } else if (word == "child" || word == "entry") {
            auto node = std::make_shared<Node>();
            node->name = rest;
            (word == "child" ? parent->children : parent->entries).push_back(node);
            stack.push_back(node);
        }
    }
    return state;
}

// Appends to text without clearing it. Returns false, with text unchanged, when the file cannot be
// opened.
bool ReadTextFile(const std::string& path, std::string& text) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) text.append(chunk, got);
    std::fclose(file);
    return true;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first so that it runs even after a short write. It also flushes, so its result
    // can reveal a write error that fwrite did not.
    return std::fclose(file) == 0 && ok;
}

} // namespace fakeiis
