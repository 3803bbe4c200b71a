#include "KernelPath.h"

#include <cstdlib>
#include <cstring>

namespace
{
bool detectAvx2() noexcept
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // This may run before libgcc's own constructor has filled in the processor model.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

bool baselineRequested() noexcept
{
    const auto* value = std::getenv ("TARVO_KERNELS");
    return value != nullptr && std::strcmp (value, "baseline") == 0;
}

const bool avx2 = detectAvx2();
const bool avx2Chosen = avx2 && ! baselineRequested();
}   // namespace

bool KernelPath::avx2Available() noexcept { return avx2; }

bool KernelPath::avx2ByDefault() noexcept { return avx2Chosen; }
