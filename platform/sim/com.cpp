// Simulated COM: per-thread initialisation and in-process classes that stand for server DLLs.
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/sim/machine.h"

namespace tg::sim {
namespace {
constexpr long kOk = 0;
constexpr long kFalse = 1;
constexpr long kOutOfMemory = static_cast<long>(0x8007000EL);
constexpr long kNotInitialized = static_cast<long>(0x800401F0L);
constexpr long kClassNotRegistered = static_cast<long>(0x80040154L);

std::mutex lock;
std::map<std::string, ClassFactory> classes;
thread_local bool initialized = false;
}  // namespace

std::string guidText(const Guid& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  g.data1, g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                  g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

void resetCom() {
    std::lock_guard<std::mutex> g(lock);
    classes.clear();
    initialized = false;
}

void registerClass(const Guid& clsid, ClassFactory factory) {
    std::lock_guard<std::mutex> g(lock);
    classes[guidText(clsid)] = std::move(factory);
}

bool comInitializedOnThisThread() { return initialized; }

}  // namespace tg::sim

namespace tg::os {

long coInitialize() {
    if (sim::takeFault(sim::Call::CoInitialize)) return sim::kOutOfMemory;
    const bool was = sim::initialized;
    sim::initialized = true;
    return was ? sim::kFalse : sim::kOk;
}

long coCreateInstance(const Guid& clsid, const Guid& iid, void** object) {
    *object = nullptr;
    if (sim::takeFault(sim::Call::CoCreateInstance)) return sim::kOutOfMemory;
    if (!sim::initialized) return sim::kNotInitialized;
    std::string server;
    if (!sim::readValue(RegRoot::ClassesRoot, "CLSID\\" + sim::guidText(clsid) + "\\InprocServer32",
                        "", &server))
        return sim::kClassNotRegistered;
    sim::ClassFactory factory;
    {
        std::lock_guard<std::mutex> g(sim::lock);
        auto it = sim::classes.find(sim::guidText(clsid));
        if (it == sim::classes.end()) return sim::kClassNotRegistered;
        factory = it->second;
    }
    return factory(iid, object);
}

}  // namespace tg::os
