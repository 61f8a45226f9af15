// Whether this test program, and so the program and plug-ins of its build, runs under
// AddressSanitizer, which ends a process at memory faults the plain build lets pass.
#pragma once

namespace nivalo::testing_support {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizerBuild = true;
#elif defined(__has_feature)
inline constexpr bool kAddressSanitizerBuild = __has_feature(address_sanitizer);
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif

}  // namespace nivalo::testing_support
