// The driver list: built once from the registrations under HKLM\software\asio, then kept for
// the life of the process. Its memory comes from the process heap through the OS seam.
#include "host/driver_list.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/asio_host.h"
#include "host/clsid.h"
#include "platform/os.h"
#include "stream/copy_reclaimer.h"
#include "stream/play_copy.h"

namespace tg {

constexpr int32_t kNameForm = 32;  // bytes of a shown name, NUL included

struct DriverEntry {
    char name[kNameForm];  // the name form
    Guid clsid;
};

struct AsioDrivers {
    int32_t count;
    int32_t capacity;
    DriverEntry* entries;
    int32_t loaded;  // index of the loaded entry, or -1
    IASIO* object;   // its COM object
};

namespace {

constexpr int32_t kDriverListNullBuffer = -5001;
constexpr int32_t kDriverListNoEntry = -5003;
constexpr size_t kRegistryName = 256;

std::atomic<AsioDrivers*> theList{nullptr};
std::mutex creation;

// The 32-byte form: whole below 32 bytes, else the first 28 bytes and "...".
void nameForm(const char* name, char* form) {
    const size_t length = std::strlen(name);
    if (length < kNameForm) {
        std::memcpy(form, name, length + 1);
    } else {
        std::memcpy(form, name, 28);
        std::memcpy(form + 28, "...", 4);
    }
}

// A stored text need not end with a NUL: the one after it is ours.
bool readText(os::RegKey key, const char* valueName, char* text, uint32_t room) {
    uint32_t size = room - 1;
    if (os::regQueryValue(key, valueName, text, &size) != 0) return false;
    text[size < room ? size : room - 1] = 0;
    return true;
}

// The entry's name form: its description, however long, or the key's own name when the
// description cannot be read. False only for lack of memory.
bool entryName(os::RegKey key, const char* subKey, char* form) {
    uint32_t size = 0;
    if (os::regQueryValue(key, "description", nullptr, &size) != 0) {
        nameForm(subKey, form);
        return true;
    }
    auto* text = static_cast<char*>(os::heapAlloc(size + 1u));
    if (!text) return false;
    if (readText(key, "description", text, size + 1u))
        nameForm(text, form);
    else
        nameForm(subKey, form);
    os::heapFree(text);
    return true;
}

bool classRegistered(const char* clsidText) {
    char path[kRegistryName + 8];
    std::snprintf(path, sizeof path, "clsid\\%s", clsidText);
    os::RegKey classKey;
    if (os::regOpenKey(os::RegRoot::ClassesRoot, path, &classKey) != 0) return false;
    os::RegKey server;
    bool ok = false;
    if (os::regOpenSubKey(classKey, "InprocServer32", &server) == 0) {
        char dll[kRegistryName];
        ok = readText(server, nullptr, dll, sizeof dll);
        os::regCloseKey(server);
    }
    os::regCloseKey(classKey);
    return ok;
}

enum class Entry { Usable, Skipped, NoMemory };

// Reads one subkey of software\asio.
Entry readEntry(os::RegKey asio, const char* subKey, DriverEntry* entry) {
    os::RegKey key;
    if (os::regOpenSubKey(asio, subKey, &key) != 0) return Entry::Skipped;
    char text[kRegistryName];
    Entry result = Entry::Skipped;
    if (readText(key, "clsid", text, sizeof text) && parseClsid(text, &entry->clsid) &&
        classRegistered(text))
        result = entryName(key, subKey, entry->name) ? Entry::Usable : Entry::NoMemory;
    os::regCloseKey(key);
    return result;
}

void freeList(AsioDrivers* list) {
    if (!list) return;
    os::heapFree(list->entries);
    os::heapFree(list);
}

bool append(AsioDrivers* list, const DriverEntry& entry) {
    if (list->count == list->capacity) {
        const int32_t capacity = list->capacity ? 2 * list->capacity : 8;
        auto* grown = static_cast<DriverEntry*>(os::heapAlloc(sizeof(DriverEntry) * capacity));
        if (!grown) return false;
        if (list->count) std::memcpy(grown, list->entries, sizeof(DriverEntry) * list->count);
        os::heapFree(list->entries);
        list->entries = grown;
        list->capacity = capacity;
    }
    list->entries[list->count++] = entry;
    return true;
}

AsioDrivers* createList() {
    auto* list = static_cast<AsioDrivers*>(os::heapAlloc(sizeof(AsioDrivers)));
    if (!list) return nullptr;
    *list = AsioDrivers{0, 0, nullptr, -1, nullptr};
    os::RegKey asio;
    if (os::regOpenKey(os::RegRoot::LocalMachine, "software\\asio", &asio) == 0) {
        char subKey[kRegistryName];
        bool ok = true;
        for (uint32_t i = 0; ok && os::regEnumKey(asio, i, subKey, sizeof subKey) == 0; ++i) {
            DriverEntry entry;
            switch (readEntry(asio, subKey, &entry)) {
                case Entry::Usable:
                    ok = append(list, entry);
                    break;
                case Entry::NoMemory:
                    ok = false;
                    break;
                case Entry::Skipped:
                    break;
            }
        }
        os::regCloseKey(asio);
        if (!ok) {
            freeList(list);
            return nullptr;
        }
    }
    if (list->count > 0) os::coInitialize();  // its result does not matter
    return list;
}

int32_t findByName(const AsioDrivers* list, const char* name) {
    for (int32_t i = 0; i < list->count; ++i)
        if (std::strcmp(list->entries[i].name, name) == 0) return i;
    return -1;
}

void releaseLoaded(AsioDrivers* list) {
    if (list->loaded < 0) return;
    setCurrentDriver(nullptr);
    list->object->Release();
    list->object = nullptr;
    list->loaded = -1;
}

bool loadByName(AsioDrivers* list, const char* name) {
    const int32_t match = findByName(list, name);
    if (match < 0) return false;
    char previous[kNameForm] = "";
    const bool hadDriver = list->loaded >= 0;
    if (hadDriver) std::memcpy(previous, list->entries[list->loaded].name, kNameForm);
    releaseLoaded(list);

    const Guid& clsid = list->entries[match].clsid;
    void* object = nullptr;
    if (os::coCreateInstance(clsid, clsid, &object) == 0 && object) {
        list->loaded = match;
        list->object = static_cast<IASIO*>(object);
        setCurrentDriver(list->object);
        return true;
    }
    if (hadDriver && std::strcmp(previous, list->entries[match].name) != 0)
        loadByName(list, previous);  // fall back to the previous driver, uninitialised
    return false;
}

}  // namespace

AsioDrivers* getDriverList() {
    if (AsioDrivers* list = theList.load(std::memory_order_acquire)) return list;
    std::lock_guard<std::mutex> lock(creation);
    AsioDrivers* list = theList.load(std::memory_order_acquire);
    if (!list) {
        list = createList();
        theList.store(list, std::memory_order_release);
    }
    return list;
}

int32_t driverCount() {
    const AsioDrivers* list = getDriverList();
    return list ? list->count : 0;
}

int32_t driverName(int32_t index, char* name) {
    const AsioDrivers* list = getDriverList();
    if (!list) return ASE_NoMemory;
    if (!name) return kDriverListNullBuffer;
    if (index < 0 || index >= list->count) return kDriverListNoEntry;
    std::memcpy(name, list->entries[index].name, std::strlen(list->entries[index].name) + 1);
    return 0;
}

bool loadDriver(const char* name) {
    AsioDrivers* list = getDriverList();
    if (!list || !name) return false;
    return loadByName(list, name);
}

void releaseDriver() {
    stopReclaimer();
    freeRetiredCopies();
    if (AsioDrivers* list = theList.load(std::memory_order_acquire)) releaseLoaded(list);
}

}  // namespace tg
