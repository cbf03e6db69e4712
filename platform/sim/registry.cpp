// The simulated registry: a tree of keys with text values, names compared without case,
// subkeys enumerated in the order they were created.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/sim/machine.h"

namespace tg::sim {
namespace {

constexpr long kErrorFileNotFound = 2;
constexpr long kErrorAccessDenied = 5;
constexpr long kErrorMoreData = 234;
constexpr long kErrorNoMoreItems = 259;

std::string folded(const std::string& s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

struct Key {
    std::string name;
    bool denied = false;
    std::vector<std::unique_ptr<Key>> children;
    std::map<std::string, std::string> values;  // folded name -> text

    Key* child(const std::string& n) {
        for (auto& c : children)
            if (folded(c->name) == folded(n)) return c.get();
        return nullptr;
    }
};

std::recursive_mutex lock;
Key roots[2];
int openHandles = 0;

Key& root(os::RegRoot r) { return roots[r == os::RegRoot::LocalMachine ? 0 : 1]; }

std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

Key* find(Key* from, const std::string& path) {
    for (const auto& part : split(path)) {
        from = from->child(part);
        if (!from) return nullptr;
    }
    return from;
}

Key* make(os::RegRoot r, const std::string& path) {
    Key* k = &root(r);
    for (const auto& part : split(path)) {
        Key* next = k->child(part);
        if (!next) {
            k->children.push_back(std::make_unique<Key>());
            next = k->children.back().get();
            next->name = part;
        }
        k = next;
    }
    return k;
}

long open(Key* parent, const char* subKey, os::RegKey* out) {
    if (takeFault(Call::RegOpenKey)) return kErrorAccessDenied;
    if (!parent || !subKey || !out) return kErrorFileNotFound;
    Key* k = find(parent, subKey);
    if (!k) return kErrorFileNotFound;
    if (k->denied) return kErrorAccessDenied;
    *out = k;
    ++openHandles;
    return 0;
}

}  // namespace

void resetRegistry() {
    std::lock_guard<std::recursive_mutex> g(lock);
    for (Key& r : roots) r = Key{};
    openHandles = 0;
}

void setValue(os::RegRoot r, const std::string& keyPath, const std::string& name,
              const std::string& text) {
    std::lock_guard<std::recursive_mutex> g(lock);
    make(r, keyPath)->values[folded(name)] = text;
}

void denyOpen(os::RegRoot r, const std::string& keyPath) {
    std::lock_guard<std::recursive_mutex> g(lock);
    make(r, keyPath)->denied = true;
}

bool readValue(os::RegRoot r, const std::string& keyPath, const std::string& name,
               std::string* text) {
    std::lock_guard<std::recursive_mutex> g(lock);
    Key* k = find(&root(r), keyPath);
    if (!k) return false;
    auto it = k->values.find(folded(name));
    if (it == k->values.end()) return false;
    *text = it->second;
    return true;
}

int openKeyHandles() {
    std::lock_guard<std::recursive_mutex> g(lock);
    return openHandles;
}

}  // namespace tg::sim

namespace tg::os {
using sim::Key;

long regOpenKey(RegRoot r, const char* subKey, RegKey* key) {
    std::lock_guard<std::recursive_mutex> g(sim::lock);
    return sim::open(&sim::root(r), subKey, key);
}

long regOpenSubKey(RegKey parent, const char* subKey, RegKey* key) {
    std::lock_guard<std::recursive_mutex> g(sim::lock);
    return sim::open(static_cast<Key*>(parent), subKey, key);
}

long regEnumKey(RegKey key, uint32_t index, char* name, uint32_t nameSize) {
    std::lock_guard<std::recursive_mutex> g(sim::lock);
    if (sim::takeFault(sim::Call::RegEnumKey)) return sim::kErrorAccessDenied;
    Key* k = static_cast<Key*>(key);
    if (index >= k->children.size()) return sim::kErrorNoMoreItems;
    const std::string& n = k->children[index]->name;
    if (n.size() + 1 > nameSize) return sim::kErrorMoreData;
    std::memcpy(name, n.c_str(), n.size() + 1);
    return 0;
}

long regQueryValue(RegKey key, const char* valueName, char* data, uint32_t* size) {
    std::lock_guard<std::recursive_mutex> g(sim::lock);
    if (sim::takeFault(sim::Call::RegQueryValue)) return sim::kErrorAccessDenied;
    Key* k = static_cast<Key*>(key);
    auto it = k->values.find(sim::folded(valueName ? valueName : ""));
    if (it == k->values.end()) return sim::kErrorFileNotFound;
    const uint32_t needed = static_cast<uint32_t>(it->second.size() + 1);
    if (!data) {
        *size = needed;
        return 0;
    }
    if (*size < needed) {
        *size = needed;
        return sim::kErrorMoreData;
    }
    std::memcpy(data, it->second.c_str(), needed);
    *size = needed;
    return 0;
}

void regCloseKey(RegKey) {
    std::lock_guard<std::recursive_mutex> g(sim::lock);
    --sim::openHandles;
}

}  // namespace tg::os
