#include "simdevice/native_class.h"

#include <atomic>
#include <strings.h>

#include "platform/sim/machine.h"

namespace tg::simdevice {
namespace {

constexpr long kFail = static_cast<long>(0x80004005L);
constexpr long kClassNotAvailable = static_cast<long>(0x80040111L);

const std::string kAsioKey = "SOFTWARE\\ASIO\\";

Guid freshClsid() {
    static std::atomic<uint32_t> next{0};
    return Guid{
        0x51D0E000u + next++, 0x7A11, 0x4E5D, {0x9C, 0x0D, 0x51, 0x4D, 0xDE, 0x71, 0xC3, 0x01}};
}

long create(const Guid& clsid, const std::string& name, const Guid& iid, void** object) {
    const std::string key = kAsioKey + name;
    std::string registered;
    if (!sim::readValue(os::RegRoot::LocalMachine, key, "CLSID", &registered) ||
        strcasecmp(registered.c_str(), sim::guidText(clsid).c_str()) != 0)
        return kClassNotAvailable;
    const Config config = parseConfig([&](const char* value, std::string* text) {
        return sim::readValue(os::RegRoot::LocalMachine, key, value, text);
    });
    if (config.failCreate) return kFail;
    SimDevice* device = new SimDevice(clsid, name, config);
    const long result = device->QueryInterface(iid, object);
    device->Release();
    return result;
}

}  // namespace

Guid registerNative(const std::string& name, const Values& values) {
    const Guid clsid = freshClsid();
    const std::string key = kAsioKey + name;
    const std::string text = sim::guidText(clsid);
    sim::setValue(os::RegRoot::LocalMachine, key, "CLSID", text);
    sim::setValue(os::RegRoot::LocalMachine, key, "Description", name);
    for (const auto& [value, data] : values)
        sim::setValue(os::RegRoot::LocalMachine, key, value, data);
    const std::string server = "CLSID\\" + text + "\\InprocServer32";
    sim::setValue(os::RegRoot::ClassesRoot, server, "", "simdevice.dll");
    sim::setValue(os::RegRoot::ClassesRoot, server, "ThreadingModel", "Apartment");
    sim::registerClass(clsid, [clsid, name](const Guid& iid, void** object) {
        return create(clsid, name, iid, object);
    });
    return clsid;
}

}  // namespace tg::simdevice
