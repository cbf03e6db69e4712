#include "asio_errors.h"

namespace cli {

std::string asioErrorName(int32_t code) {
    const char* name = nullptr;
    switch (code) {
        case 0: name = "ASE_OK"; break;
        case 0x3f4847a0: name = "ASE_SUCCESS"; break;
        case -1000: name = "ASE_NotPresent"; break;
        case -999: name = "ASE_HWMalfunction"; break;
        case -998: name = "ASE_InvalidParameter"; break;
        case -997: name = "ASE_InvalidMode"; break;
        case -996: name = "ASE_SPNotAdvancing"; break;
        case -995: name = "ASE_NoClock"; break;
        case -994: name = "ASE_NoMemory"; break;
        case -5001: name = "DRVERR_invalid_param"; break;
        case -5003: name = "DRVERR_device_not_found"; break;
        default: return "error " + std::to_string(code);
    }
    return std::string(name) + " (" + std::to_string(code) + ")";
}

}  // namespace cli
