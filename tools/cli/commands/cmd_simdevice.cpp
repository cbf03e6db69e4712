// simdevice register NAME [Setting=Value...] / simdevice unregister NAME: installs the simulated
// ASIO device (simdevice.dll) as a driver, as a driver's installer does, in the registry view of
// this program's bitness: HKLM\SOFTWARE\ASIO\NAME (CLSID, Description, the settings) and the
// class HKLM\SOFTWARE\Classes\CLSID\{...} whose InprocServer32 is the DLL. The CLSID follows
// from the bitness and the name exactly as scripts/register-device.sh derives it, so either way
// of registering a name replaces the other's. Only simulated devices are replaced or removed:
// a name that belongs to another driver is left alone.
#include <windows.h>

#include <wincrypt.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/commands.h"

namespace cli {
namespace {

const char kAsioKey[] = "SOFTWARE\\ASIO\\";
const char kClassesKey[] = "SOFTWARE\\Classes\\CLSID\\";
// This text is also the mark by which findRegistration recognises a simulated device. Changing it
// would make devices registered earlier count as other drivers, which are neither replaced nor
// removed.
const char kClassDescription[] = "Tonegate simulated ASIO device";
// Pointer size in bits: 8 bytes give 64, 4 give 32. It is part of the text that deviceClsid
// hashes, so one name has a different CLSID in each bitness.
const int kBits = sizeof(void*) * 8;

// ---- The settings the device reads (docs/simulated-device.md), checked as it parses them.

std::vector<std::string> listItems(const std::string& text) {
    // Splits at commas and trims blanks and tabs. Empty items are kept, so "18,,16" gives three
    // items and "" gives one empty item, which the item checks then refuse.
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
        const size_t first = item.find_first_not_of(" \t"), last = item.find_last_not_of(" \t");
        items.push_back(first == std::string::npos ? "" : item.substr(first, last - first + 1));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

// The whole text must read as a decimal integer from min to INT32_MAX. strtoll stops at the first
// character it cannot use, so "12x" leaves *end at 'x' and fails; a number too large for long long
// is clamped and still falls outside the range.
bool isInt(const std::string& text, long long min = INT32_MIN) {
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && v >= min && v <= INT32_MAX;
}

// Accepts whatever strtod reads to the end, so "inf" and "nan" pass too; finite, level and
// positive narrow this further.
bool isNumber(const std::string& text) {
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0';
}

bool isOneOf(const std::string& item, const std::vector<std::string>& words) {
    for (const auto& w : words)
        if (item == w) return true;
    return false;
}

// The operations that Faults can make fail: the IASIO methods that check it, the class
// factory ("create"), one getChannelInfo call ("channelInfo:N").
const std::vector<std::string> kFaults = {
    "create", "init", "start", "stop", "getChannels", "getLatencies", "getBufferSize",
    "canSampleRate", "getSampleRate", "setSampleRate", "getClockSources", "setClockSource",
    "getSamplePosition", "samplePosition", "getChannelInfo", "createBuffers", "disposeBuffers",
    "controlPanel", "outputReady"};
const std::vector<std::string> kEarlySwitch = {"createBuffers", "createBuffersFilled", "start",
                                               "afterFailedCreate"};
const std::vector<std::string> kMisbehave = {"reenter", "twoThreads", "blockUntilStop", "stuck",
                                             "ignoreStop"};
// The asioMessage selectors by name, as Messages writes them.
const std::vector<std::string> kSelectors = {
    "selectorSupported", "engineVersion", "resetRequest", "bufferSizeChange", "resyncRequest",
    "latenciesChanged", "supportsTimeInfo", "supportsTimeCode", "mmcCommand",
    "supportsInputMonitor", "supportsInputGain", "supportsInputMeter", "supportsOutputGain",
    "supportsOutputMeter", "overload"};

// "channelInfo:2" passes because an integer from 0 up follows the 12-character prefix;
// "channelInfo:" alone leaves an empty text and fails. Other items have to be in kFaults.
bool validFault(const std::string& item) {
    const std::string channelInfo = "channelInfo:";
    if (item.compare(0, channelInfo.size(), channelInfo) == 0)
        return isInt(item.substr(channelInfo.size()), 0);
    return isOneOf(item, kFaults);
}

// One row of kSettings. valid is a plain function pointer, so a check can be a named function, a
// template instance or a lambda that captures nothing.
struct Setting {
    const char* name;
    const char* form;  // what the value must look like, for the message
    bool (*valid)(const std::string& value);
};

// Turns an item check into a check of a comma-separated list. Item is a template argument so that
// each instance fits Setting::valid, which has no room for extra parameters. With Count 4,
// "64,1024,256,64" passes and "64,1024,256" fails on the number of items.
template <bool (*Item)(const std::string&), size_t Count>
bool listOf(const std::string& value) {  // Count 0: one or more items
    const auto items = listItems(value);
    if (Count != 0 && items.size() != Count) return false;
    for (const auto& item : items)
        if (!Item(item)) return false;
    return true;
}
// isInt has a second parameter, so its address does not fit listOf, pair or Setting::valid; this
// wrapper and count give it the one-argument form.
bool anyInt(const std::string& v) { return isInt(v); }
bool count(const std::string& v) { return isInt(v, 0); }
bool earlySwitchItem(const std::string& v) { return isOneOf(v, kEarlySwitch); }
bool positive(const std::string& v) { return isNumber(v) && std::strtod(v.c_str(), nullptr) > 0; }

// "head<mark>tail" split at the last mark, each part checked; false without the mark.
template <char Mark, bool (*Head)(const std::string&), bool (*Tail)(const std::string&)>
bool pair(const std::string& v) {
    const size_t at = v.rfind(Mark);
    return at != std::string::npos && Head(v.substr(0, at)) && Tail(v.substr(at + 1));
}
bool selector(const std::string& v) { return isOneOf(v, kSelectors) || isInt(v); }
bool misbehaviour(const std::string& v) { return isOneOf(v, kMisbehave); }
// Messages items: selector@N or selector:value@N.
bool message(const std::string& v) {
    // "resetRequest@10" passes the first form. In "selectorSupported:resetRequest@10" the head is
    // not a selector, so the second form splits it again at the colon and checks both halves.
    return pair<'@', selector, count>(v) || pair<'@', pair<':', selector, selector>, count>(v);
}
// Misbehave items: name or name@N.
bool misbehaveItem(const std::string& v) {
    return misbehaviour(v) || pair<'@', misbehaviour, count>(v);
}
// The analog model's items, one per channel pair: a finite number; a level in dB (-inf or none:
// no such imperfection); a filter corner Hz or Hz:order (order 1 or 2), 0 or none.
double number(const std::string& v) { return std::strtod(v.c_str(), nullptr); }
bool finite(const std::string& v) { return isNumber(v) && std::isfinite(number(v)); }
// strtod reads "-inf" as -HUGE_VAL, the one infinity allowed here; "inf" and "nan" match none of
// the three cases.
bool level(const std::string& v) {
    return v == "none" || finite(v) || (isNumber(v) && number(v) == -HUGE_VAL);
}
bool hertz(const std::string& v) { return finite(v) && number(v) >= 0; }
bool order(const std::string& v) { return v == "1" || v == "2"; }
// "20:2" fails hertz, since strtod stops at the colon, and is then split into 20 and order 2;
// "20:3" fails on the order.
bool corner(const std::string& v) { return v == "none" || hertz(v) || pair<':', hertz, order>(v); }

// Drives parseSettings: name is matched and stored, form goes into the refusal message, valid
// judges the text after '='. With the nested check of LatenciesAfter, "100:256,512" is split into
// the count 100 and a list that needs exactly two integers. A row added here is accepted and
// written to the registry with no other change.
const std::vector<Setting> kSettings = {
    {"Description", "any text", [](const std::string&) { return true; }},
    {"Outputs", "a channel count", count},
    {"Inputs", "a channel count", count},
    {"OutputTypes", "ASIO sample types, e.g. 18,18,16", listOf<anyInt, 0>},
    {"InputTypes", "ASIO sample types, e.g. 18,18,16", listOf<anyInt, 0>},
    {"BufferSizes", "min,max,preferred,granularity", listOf<anyInt, 4>},
    {"SampleRate", "a rate in Hz", isNumber},
    {"SupportedRates", "rates in Hz, e.g. 44100,48000", listOf<isNumber, 0>},
    {"RateReadBack", "a number of Hz", isNumber},
    {"Latencies", "input,output in frames", listOf<anyInt, 2>},
    {"LatenciesUntilStart", "input,output in frames", listOf<anyInt, 2>},
    {"OutputReady", "0 or 1", anyInt},
    {"TimeInfo", "0 or 1", anyInt},
    {"Clock", "timer or manual",
     [](const std::string& v) { return v == "timer" || v == "manual"; }},
    {"Loopback", "frames of delay (0: test pattern)", count},
    {"Timing", "0 or 1", anyInt},
    {"Faults", "operations, e.g. init,start,channelInfo:2", listOf<validFault, 0>},
    {"EarlySwitch", "createBuffers, createBuffersFilled, start or afterFailedCreate items",
     listOf<earlySwitchItem, 0>},
    {"OutputTypesAfter", "N:types, e.g. 1:16,16", pair<':', count, listOf<anyInt, 0>>},
    {"InputTypesAfter", "N:types, e.g. 1:16,16", pair<':', count, listOf<anyInt, 0>>},
    {"Misbehave", "reenter, twoThreads, blockUntilStop, stuck or ignoreStop, each maybe @N",
     listOf<misbehaveItem, 0>},
    {"Messages", "selector@N or selector:value@N items, e.g. resetRequest@10",
     listOf<message, 0>},
    {"LatenciesAfter", "N:input,output", pair<':', count, listOf<anyInt, 2>>},
    {"RateAfter", "N:rate, e.g. 100:44100", pair<':', count, positive>},
    {"Gain", "dB per channel pair, e.g. -0.5,0", listOf<finite, 0>},
    {"HighPass", "Hz or Hz:order per pair, e.g. 20:2,none", listOf<corner, 0>},
    {"LowPass", "Hz or Hz:order per pair, e.g. 20000:2", listOf<corner, 0>},
    {"Noise", "dBFS per pair, or none", listOf<level, 0>},
    {"Harmonic2", "dB per pair, or none", listOf<level, 0>},
    {"Harmonic3", "dB per pair, or none", listOf<level, 0>},
    {"Crosstalk", "dB per pair, or none", listOf<level, 0>},
    {"DcOffset", "fractions of full scale per pair, e.g. 0.001", listOf<finite, 0>},
    {"ExtraDelay", "frames per pair", listOf<count, 0>},
    {"NoiseSeed", "a number, 0 or more", count},
};

struct Value {
    std::string name, data;
};

// "Setting=Value" words into registry values; a message (and false) for the first bad one.
bool parseSettings(const std::vector<std::string>& words, std::vector<Value>* values,
                   std::string* error) {
    for (const auto& word : words) {
        // Only the first '=' separates, so a value such as a Description may contain more of them.
        const size_t eq = word.find('=');
        const Setting* setting = nullptr;
        for (const auto& s : kSettings)
            if (eq != std::string::npos && lstrcmpiA(word.substr(0, eq).c_str(), s.name) == 0)
                setting = &s;
        if (!setting) {
            *error = eq == std::string::npos ? "\"" + word + "\" is not Setting=Value"
                                             : "unknown setting \"" + word.substr(0, eq) + "\"";
            *error += "; settings:";
            for (const auto& s : kSettings) *error += std::string(" ") + s.name;
            return false;
        }
        const std::string data = word.substr(eq + 1);
        if (!setting->valid(data)) {
            *error = std::string(setting->name) + " expects " + setting->form + ", not \"" +
                     data + "\"";
            return false;
        }
        // A repeated setting replaces the earlier one, so "Inputs=2 inputs=4" leaves a single
        // Inputs with 4: the name kept is the table's, not the one typed.
        for (auto it = values->begin(); it != values->end(); ++it)
            if (it->name == setting->name) {
                values->erase(it);
                break;
            }
        values->push_back({setting->name, data});
    }
    return true;
}

// ---- The registry.

std::string windowsError(LONG code) {
    return "Windows error " + std::to_string(code) +
           (code == ERROR_ACCESS_DENIED ? ": run it as administrator" : "");
}

// A null value name reads the key's default value. On failure text keeps what it held; a value
// that is not a REG_SZ, or does not fit the 1024-byte buffer, counts as a failure.
bool readText(HKEY root, const std::string& path, const char* value, std::string* text) {
    char data[1024];
    DWORD size = sizeof data;
    if (RegGetValueA(root, path.c_str(), value, RRF_RT_REG_SZ, nullptr, data, &size) !=
        ERROR_SUCCESS)
        return false;
    *text = data;
    return true;
}

// Creates the key, or opens it when it exists, and stops at the first value that fails. Values
// already written stay, which is why registerDevice deletes both keys after an error.
LONG writeKey(const std::string& path, const std::vector<Value>& values) {
    HKEY key;
    LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) return result;
    for (const auto& v : values) {
        // An empty name sets the key's default value. The size of a REG_SZ counts the terminating
        // null, hence the + 1.
        result = RegSetValueExA(key, v.name.empty() ? nullptr : v.name.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(v.data.c_str()),
                                static_cast<DWORD>(v.data.size() + 1));
        if (result != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    return result;
}

// Deletes the key with its values and subkeys; a key that is not there is no error.
LONG deleteKey(const std::string& path) {
    const LONG result = RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
    return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

// OtherDriver stops both subcommands. None lets registerDevice go ahead but is an error for
// unregisterDevice.
enum class Registration { None, SimulatedDevice, OtherDriver };

// What NAME is registered as in this view; the CLSID and DLL of the registration.
Registration findRegistration(const std::string& name, std::string* clsid, std::string* dll) {
    // When the CLSID cannot be read, the key itself decides: if it opens, something else owns the
    // name and clsid and dll are left as passed in; if not, the name counts as free.
    if (!readText(HKEY_LOCAL_MACHINE, kAsioKey + name, "CLSID", clsid)) {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kAsioKey + name).c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return Registration::None;
        RegCloseKey(key);
        return Registration::OtherDriver;  // a key without a CLSID is no device of ours
    }
    std::string description;
    readText(HKEY_CLASSES_ROOT, "CLSID\\" + *clsid + "\\InprocServer32", nullptr, dll);
    return readText(HKEY_CLASSES_ROOT, "CLSID\\" + *clsid, nullptr, &description) &&
                   description == kClassDescription
               ? Registration::SimulatedDevice
               : Registration::OtherDriver;
}

// ---- Names and paths.

// The CLSID of NAME in this view: the MD5 of "tonegate-simdevice/BITS/NAME" as hex digits in
// the 8-4-4-4-12 pattern.
bool deviceClsid(const std::string& name, std::string* clsid) {
    // For the name Sim in a 64-bit build the hashed text is "tonegate-simdevice/64/Sim". Changing
    // this text would give existing names new CLSIDs, different from those the script derives.
    const std::string text = "tonegate-simdevice/" + std::to_string(kBits) + "/" + name;
    HCRYPTPROV provider;
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return false;
    HCRYPTHASH hash;
    BYTE digest[16];
    DWORD size = sizeof digest;
    bool ok = CryptCreateHash(provider, CALG_MD5, 0, 0, &hash);
    if (ok) {
        ok = CryptHashData(hash, reinterpret_cast<const BYTE*>(text.data()),
                           static_cast<DWORD>(text.size()), 0) &&
             CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
    if (!ok) return false;
    // Room for 32 digits and a null. Each snprintf writes two digits and a null that the next one
    // overwrites; the last starts at offset 30 and fills the buffer exactly.
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02X", digest[i]);
    const std::string h(hex);
    *clsid = "{" + h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" +
             h.substr(16, 4) + "-" + h.substr(20) + "}";
    return true;
}

// Keeps the program's own path up to its last slash and adds the file name, so the current
// directory plays no part in finding the default DLL.
std::string besideProgram(const char* file) {
    char buffer[MAX_PATH];
    const std::string exe(buffer, GetModuleFileNameA(nullptr, buffer, MAX_PATH));
    const size_t slash = exe.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + file;
}

// The path goes into the registry for other processes to use later, so a relative one is made
// absolute here.
std::string fullPath(const std::string& path) {
    char buffer[MAX_PATH];
    const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, buffer, nullptr);
    // n is the length without the null on success, the size needed when the buffer is too small,
    // and 0 on failure. In the last two cases the path is returned as given.
    return n > 0 && n < MAX_PATH ? std::string(buffer, n) : path;
}

// The 32-byte form in which tonegate.dll lists a driver of this description (the name that
// loadAsioDriver takes), or "" when it does not list it.
std::string listedName(const TonegateApi& api, const std::string& description) {
    // Up to 31 characters fit with their null; a longer description, say of 40, is cut to 28 and
    // "...", which makes 31 again.
    const std::string form =
        description.size() < 32 ? description : description.substr(0, 28) + "...";
    const int32_t count = api.getAsioDriverCount();
    for (int32_t i = 0; i < count; ++i) {
        char listed[33] = {};
        if (api.getAsioDriverName(i, listed) == 0 && lstrcmpiA(listed, form.c_str()) == 0)
            return listed;
    }
    return "";
}

std::string view() {
    return std::to_string(kBits) + "-bit";
}

// ---- The two subcommands.

int registerDevice(Context& ctx, const std::string& name, const std::vector<std::string>& words,
                   const ParsedArgs& args) {
    std::vector<Value> settings;
    std::string error;
    if (!parseSettings(words, &settings, &error)) return usageError(ctx, error);
    const std::string dll = fullPath(args.has("dll") ? args.options.at("dll")
                                                     : besideProgram("simdevice.dll"));
    // Settings and DLL are checked before the registry is touched, so a mistake in either leaves
    // an existing registration as it was.
    if (GetFileAttributesA(dll.c_str()) == INVALID_FILE_ATTRIBUTES) {
        ctx.err << "error: no simulated device DLL at " << dll << "\n";
        return 1;
    }
    std::string clsid, oldClsid, oldDll;
    switch (findRegistration(name, &oldClsid, &oldDll)) {
        case Registration::OtherDriver:
            ctx.err << "error: \"" << name << "\" is registered to another ASIO driver ("
                    << (oldDll.empty() ? oldClsid : oldDll) << "); left as it is\n";
            return 1;
        case Registration::SimulatedDevice:  // replaced whole: none of its old settings stay
            if (LONG r = deleteKey(kAsioKey + name)) {
                ctx.err << "error: cannot replace \"" << name << "\": " << windowsError(r) << "\n";
                return 1;
            }
            // Uses the CLSID found in the registry, not a derived one: registry key names ignore
            // case but the hash does not, so "sim" can replace "Sim" although their CLSIDs differ.
            deleteKey(kClassesKey + oldClsid);
            break;
        case Registration::None:
            break;
    }
    if (!deviceClsid(name, &clsid)) {
        ctx.err << "error: cannot derive the CLSID (no MD5 from the Windows crypto API)\n";
        return 1;
    }
    // The order matters: values[1] is the Description, which a Description setting overwrites
    // below and listedName reads after the write.
    std::vector<Value> values{{"CLSID", clsid}, {"Description", name}};
    for (const auto& v : settings) {
        if (v.name == "Description") values[1].data = v.data;
        else values.push_back(v);
    }
    // The class is written before the driver entry, so once the name appears under the ASIO key
    // its CLSID already leads to a DLL. COM takes the DLL path from the default value of
    // InprocServer32.
    LONG result = writeKey(kClassesKey + clsid, {{"", kClassDescription}});
    if (result == ERROR_SUCCESS)
        result = writeKey(kClassesKey + clsid + "\\InprocServer32",
                          {{"", dll}, {"ThreadingModel", "Apartment"}});
    if (result == ERROR_SUCCESS) result = writeKey(kAsioKey + name, values);
    if (result != ERROR_SUCCESS) {
        // Either key may be absent or half written here. deleteKey counts an absent one as
        // success, so both are deleted whichever step failed.
        deleteKey(kAsioKey + name);
        deleteKey(kClassesKey + clsid);
        ctx.err << "error: cannot register \"" << name << "\": " << windowsError(result) << "\n";
        return 1;
    }
    ctx.out << "registered simulated device \"" << name << "\" (" << view() << ", CLSID " << clsid
            << ")\n  served by " << dll << "\n";
    for (const auto& v : settings) ctx.out << "  " << v.name << "=" << v.data << "\n";
    // The lookup goes by the final Description, not by the key name. A driver that is not listed
    // only causes a warning: the registration stands and the status is 0.
    const std::string listed = listedName(ctx.api, values[1].data);
    if (listed.empty())
        ctx.err << "warning: tonegate.dll does not list \"" << name << "\"\n";
    else
        ctx.out << "tonegate.dll lists it as \"" << listed << "\"\n";
    return 0;
}

int unregisterDevice(Context& ctx, const std::string& name) {
    std::string clsid, dll;
    switch (findRegistration(name, &clsid, &dll)) {
        case Registration::None:
            ctx.err << "error: no ASIO driver named \"" << name << "\" is registered (" << view()
                    << ")\n";
            return 1;
        case Registration::OtherDriver:
            ctx.err << "error: \"" << name
                    << "\" is not a simulated device but another ASIO driver ("
                    << (dll.empty() ? clsid : dll) << "); left as it is\n";
            return 1;
        case Registration::SimulatedDevice:
            break;
    }
    // The driver entry goes first: if that fails, the command returns before the class key is
    // touched.
    if (LONG r = deleteKey(kAsioKey + name)) {
        ctx.err << "error: cannot unregister \"" << name << "\": " << windowsError(r) << "\n";
        return 1;
    }
    deleteKey(kClassesKey + clsid);
    ctx.out << "unregistered simulated device \"" << name << "\" (" << view() << ")\n";
    return 0;
}

}  // namespace

int runSimdevice(Context& ctx, const ParsedArgs& args) {
    const auto& words = args.positional;
    const std::string action = words.empty() ? "" : words[0];
    if (action != "register" && action != "unregister")
        return usageError(ctx, "simdevice takes register or unregister, not \"" + action + "\"");
    // The name is appended to kAsioKey: a backslash would make it a path to a nested key, and an
    // empty name would address the ASIO key that holds the drivers.
    if (words.size() < 2 || words[1].empty() || words[1].find('\\') != std::string::npos)
        return usageError(ctx, "simdevice " + action + " needs a driver NAME (without \\)");
    if (action == "unregister") {
        if (words.size() > 2) return usageError(ctx, "simdevice unregister takes only NAME");
        return unregisterDevice(ctx, words[1]);
    }
    return registerDevice(ctx, words[1], {words.begin() + 2, words.end()}, args);
}

}  // namespace cli
