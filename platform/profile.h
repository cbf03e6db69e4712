// The build profile: every difference between the 64-bit and the 32-bit build derives from
// TONEGATE_PROFILE (64 or 32), set by the build.
#pragma once

#ifndef TONEGATE_PROFILE
#error "TONEGATE_PROFILE must be 64 or 32"
#endif

namespace tg {
constexpr int kProfile = TONEGATE_PROFILE;
static_assert(kProfile == 64 || kProfile == 32);
constexpr int kPortsPerDirection = kProfile;  // 64 or 32 ports per direction
}  // namespace tg
