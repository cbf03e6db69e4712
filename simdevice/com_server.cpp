// The device as an in-process COM server: the class factory for every CLSID registered to this
// DLL. A CLSID belongs to a device when a subkey of HKLM\SOFTWARE\ASIO names it in its CLSID
// value; each creation reads its configuration from that subkey.
#include <windows.h>

#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "simdevice/device_tracker.h"
#include "simdevice/sim_device.h"

namespace tg::simdevice {
namespace {

std::atomic<long> serverLocks{0};  // live factories and LockServer(TRUE) calls

const char kAsioKey[] = "SOFTWARE\\ASIO";

std::string guidText(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

bool readText(HKEY key, const char* name, std::string* text) {
    char data[1024];
    DWORD type = 0, size = sizeof data - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    data[size] = '\0';
    *text = data;
    return true;
}

// The name of the ASIO subkey whose CLSID value names `clsid`.
bool findRegistration(const GUID& clsid, std::string* name) {
    HKEY asio;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAsioKey, 0, KEY_READ, &asio) != ERROR_SUCCESS)
        return false;
    const std::string wanted = guidText(clsid);
    bool found = false;
    char subKey[256];
    for (DWORD i = 0; !found && RegEnumKeyA(asio, i, subKey, sizeof subKey) == ERROR_SUCCESS; ++i) {
        HKEY driver;
        if (RegOpenKeyExA(asio, subKey, 0, KEY_READ, &driver) != ERROR_SUCCESS) continue;
        std::string text;
        if (readText(driver, "CLSID", &text) && lstrcmpiA(text.c_str(), wanted.c_str()) == 0) {
            *name = subKey;
            found = true;
        }
        RegCloseKey(driver);
    }
    RegCloseKey(asio);
    return found;
}

bool readConfig(const std::string& name, Config* config) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kAsioKey) + "\\" + name).c_str(), 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    *config = parseConfig(
        [key](const char* value, std::string* text) { return readText(key, value, text); });
    RegCloseKey(key);
    return true;
}

class ClassFactory final : public IClassFactory {
public:
    ClassFactory(const GUID& clsid, std::string name) : clsid_(clsid), name_(std::move(name)) {
        ++serverLocks;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            AddRef();
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        Config config;
        if (!readConfig(name_, &config)) return CLASS_E_CLASSNOTAVAILABLE;
        if (config.failCreate) return E_FAIL;
        Guid clsid;
        static_assert(sizeof clsid == sizeof clsid_);
        std::memcpy(&clsid, &clsid_, sizeof clsid);
        SimDevice* device = new SimDevice(clsid, name_, config);
        Guid wanted;
        std::memcpy(&wanted, &iid, sizeof wanted);
        const HRESULT result = device->QueryInterface(wanted, object);
        device->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        serverLocks += lock ? 1 : -1;
        return S_OK;
    }

private:
    ~ClassFactory() { --serverLocks; }

    std::atomic<ULONG> refs_{1};
    const GUID clsid_;
    const std::string name_;
};

}  // namespace
}  // namespace tg::simdevice

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    using namespace tg::simdevice;
    *object = nullptr;
    std::string name;
    if (!findRegistration(clsid, &name)) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new ClassFactory(clsid, name);
    const HRESULT result = factory->QueryInterface(iid, object);
    factory->Release();
    return result;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    using namespace tg::simdevice;
    return serverLocks == 0 && liveDevices() == 0 ? S_OK : S_FALSE;
}
