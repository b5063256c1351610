#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <fstream>

namespace quindra::testing {

// Caps the process's address space at what it maps now plus `headroom`
// bytes, so that any larger allocation fails at once. For a child process
// only (a death test): the cap cannot be lifted again.
inline bool CapAddressSpace(std::size_t headroom) {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    if (!(statm >> pages))
        return false;
    const auto limit =
        static_cast<rlim_t>(pages * static_cast<std::size_t>(getpagesize()) + headroom);
    const rlimit cap{limit, limit};
    return setrlimit(RLIMIT_AS, &cap) == 0;
}

}  // namespace quindra::testing
