// Reading a machine file: device interfaces, hubs, ports, devices (inline or from a device
// file) and faults, with hex byte strings such as "12 01 00 02".
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/sim/usb_machine.h"

namespace tg::sim {
namespace {

using nlohmann::json;

struct FileError {
    std::string what;
};

std::vector<uint8_t> hexBytes(const json& text) {
    std::vector<uint8_t> bytes;
    std::istringstream in(text.get<std::string>());
    std::string byte;
    while (in >> byte) {
        if (byte.size() != 2 || byte.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            throw FileError{"not a two-digit hex byte: \"" + byte + "\""};
        bytes.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    }
    return bytes;
}

json readJsonFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw FileError{"cannot open " + path};
    return json::parse(in);
}

std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

ConfigFault configFault(const std::string& how) {
    if (how == "refuse") return ConfigFault::Refuse;
    if (how == "short") return ConfigFault::Short;
    if (how == "totalLengthChanges") return ConfigFault::TotalLengthChanges;
    throw FileError{"unknown config fault \"" + how + "\""};
}

StringFault stringFault(const std::string& how) {
    if (how == "refuse") return StringFault::Refuse;
    if (how == "oddLength") return StringFault::OddLength;
    if (how == "wrongType") return StringFault::WrongType;
    if (how == "lengthMismatch") return StringFault::LengthMismatch;
    throw FileError{"unknown string fault \"" + how + "\""};
}

// The device fields of a port or of a device file.
void readDevice(const json& j, UsbPort* port) {
    if (j.contains("device")) port->device = hexBytes(j["device"]);
    if (j.contains("config")) port->config = hexBytes(j["config"]);
    for (const auto& s : j.value("strings", json::array())) {
        UsbString string;
        string.index = s.at("index").get<uint8_t>();
        string.lang = s.at("lang").get<uint16_t>();
        string.descriptor = hexBytes(s.at("descriptor"));
        port->strings.push_back(std::move(string));
    }
}

UsbPort readPort(const json& j, const std::string& baseDir) {
    UsbPort port;
    port.port = j.at("port").get<uint32_t>();
    port.status = j.value("status", 1u);
    port.speed = j.value("speed", static_cast<uint8_t>(2));
    port.isHub = j.value("isHub", false);
    port.address = j.value("address", static_cast<uint16_t>(port.port));
    if (j.contains("deviceFile"))
        readDevice(readJsonFile(baseDir + "/" + j["deviceFile"].get<std::string>()), &port);
    readDevice(j, &port);
    const json faults = j.value("faults", json::object());
    port.failConnectionEx = faults.value("connectionEx", false);
    port.failConnection = faults.value("connection", false);
    if (faults.contains("config")) port.configFault = configFault(faults["config"]);
    for (const auto& f : faults.value("strings", json::array()))
        port.stringFaults.push_back(UsbStringFault{f.at("index").get<uint8_t>(),
                                                   f.at("lang").get<uint16_t>(),
                                                   stringFault(f.at("how"))});
    return port;
}

}  // namespace

bool parseUsbMachine(const std::string& text, const std::string& baseDir, UsbMachine* machine,
                     std::string* error) {
    try {
        const json j = json::parse(text);
        UsbMachine m;
        for (const auto& path : j.value("deviceInterfaces", json::array()))
            m.deviceInterfaces.push_back(path.get<std::string>());
        m.detailFaultAt = j.value("deviceInterfaceFaults", json::object()).value("detailAt", -1);
        for (const auto& h : j.value("hubs", json::array())) {
            UsbHub hub;
            hub.path = h.at("path").get<std::string>();
            hub.openError = h.value("openError", 0u);
            hub.nodeInfoError = h.value("nodeInfoError", 0u);
            hub.portCount = h.value("portCount", static_cast<uint8_t>(0));
            for (const auto& p : h.value("ports", json::array()))
                hub.ports.push_back(readPort(p, baseDir));
            m.hubs.push_back(std::move(hub));
        }
        *machine = std::move(m);
        return true;
    } catch (const FileError& e) {
        if (error) *error = e.what;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    }
    return false;
}

bool loadUsbMachine(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return loadUsbMachineText(text.str(), directoryOf(path), error);
}

}  // namespace tg::sim
