#pragma once

/** Which build of the DSP kernels a new instance runs: the AVX2 one where the processor and the system
    support AVX2, else the baseline SSE2 one. Decided once, when the library loads, so that nothing on the
    audio thread asks the processor or the environment. TARVO_KERNELS=baseline in the environment forces
    the baseline build (for comparisons and for testing it on AVX2 machines). */
class KernelPath
{
public:
    /** The processor and the operating system support AVX2 (and its register state). */
    static bool avx2Available() noexcept;
    /** avx2Available(), unless the environment asks for the baseline build. */
    static bool avx2ByDefault() noexcept;
};
