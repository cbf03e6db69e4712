// usbsim-run MACHINE.json [--profile 64|32]: loads a simulated USB machine, runs the card
// exports of the profile on it and prints what they answered as one JSON object.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "card/hub_walk.h"
#include "card/tracked_alloc.h"
#include "platform/sim/machine.h"
#include "platform/sim/usb_machine.h"
#include "tonegate.h"

namespace {

using Json = nlohmann::ordered_json;

// Standard output of the library, caught in a temporary file while it runs.
class StdoutCapture {
    FILE* file_ = std::tmpfile();
    int saved_ = -1;

public:
    StdoutCapture() {
        std::fflush(stdout);
        saved_ = dup(1);
        dup2(fileno(file_), 1);
    }
    ~StdoutCapture() { std::fclose(file_); }
    std::vector<std::string> stop() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        std::vector<std::string> lines;
        std::rewind(file_);
        std::string line;
        for (int c; (c = std::fgetc(file_)) != EOF;) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line.push_back(static_cast<char>(c));
            }
        }
        if (!line.empty()) lines.push_back(line);
        return lines;
    }
};

// The bytes as JSON text: 0x80-0xFF stand for the code points U+0080-U+00FF.
std::string latin1(const char* bytes) {
    std::string out;
    for (const char* p = bytes; *p; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back(static_cast<char>(0xC0 | b >> 6));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

std::string hex16(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", v);
    return text;
}

Json textResult(unsigned char (*text)(char*, int32_t)) {
    char buffer[256] = {};
    const int result = text(buffer, sizeof buffer);
    return Json{{"result", result}, {"text", latin1(buffer)}};
}

Json walk() {
    tg::CardRecord records[8];
    tg::clearCardSlots(records, 8);
    uint32_t count = 0;
    tg::WalkUsbHubs(records, 8, &count);
    Json written = Json::array();
    for (uint32_t slot = 0; slot < count && slot < 8; ++slot) {
        const tg::CardRecord& r = records[slot];
        if (!tg::slotWritten(r)) continue;
        written.push_back({{"slot", slot},
                           {"vendor", hex16(r.vendorId)},
                           {"product", hex16(r.productId)},
                           {"nameIndex", r.nameIndex},
                           {"release", hex16(r.releaseNumber)},
                           {"productText", latin1(r.productText)},
                           {"serialText", latin1(r.serialText)},
                           {"manufacturerText", latin1(r.manufacturerText)}});
    }
    return Json{{"count", count}, {"records", written}};
}

Json run64() {
    Json out;
    out["profile"] = 64;
    StdoutCapture capture;
    out["IsKvcardInsert"] = IsKvcardInsert();
    out["GetProductNum"] = GetProductNum();
    out["GetManufacturerName"] = textResult(GetManufacturerName);
    out["GetProductName"] = textResult(GetProductName);
    out["GetProductSerial"] = textResult(GetProductSerial);
    char version[256] = {};
    const int versionResult = GetProductVersion(version);
    out["GetProductVersion"] = Json{{"result", versionResult}, {"text", latin1(version)}};
    tg::sim::clearHubRequests();
    out["walk"] = walk();
    Json strings = Json::array();
    for (const auto& [index, lang] : tg::sim::stringRequests()) strings.push_back({index, lang});
    out["requests"] = Json{{"config", tg::sim::configReads()}, {"strings", strings}};
    out["liveTrackedBlocks"] = tg::liveTrackedBlocks();
    out["stdout"] = capture.stop();
    return out;
}

// The 32-bit profile is a separate build of the library: its native copy is loaded.
bool run32(Json* out) {
    void* library = dlopen(TG_NATIVE_LIBRARY32, RTLD_NOW | RTLD_LOCAL);
    auto isKvcardInsert =
        library ? reinterpret_cast<unsigned char (*)()>(dlsym(library, "IsKvcardInsert")) : nullptr;
    if (!isKvcardInsert) {
        std::cerr << "usbsim-run: cannot load " << TG_NATIVE_LIBRARY32 << "\n";
        return false;
    }
    (*out)["profile"] = 32;
    (*out)["IsKvcardInsert"] = isKvcardInsert();
    return true;
}

int usage() {
    std::cerr << "usage: usbsim-run MACHINE.json [--profile 64|32]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string machine;
    int profile = 64;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--profile" && i + 1 < argc) {
            const std::string value = argv[++i];
            if (value != "64" && value != "32") return usage();
            profile = std::stoi(value);
        } else if (machine.empty() && arg.rfind("--", 0) != 0) {
            machine = arg;
        } else {
            return usage();
        }
    }
    if (machine.empty()) return usage();

    tg::sim::reset();
    std::string error;
    if (!tg::sim::loadUsbMachine(machine, &error)) {
        std::cerr << "usbsim-run: " << machine << ": " << error << "\n";
        return 2;
    }
    Json out;
    if (profile == 64) {
        out = run64();
    } else if (!run32(&out)) {
        return 2;
    }
    std::cout << out.dump(2, ' ', true) << "\n";
    return 0;
}
