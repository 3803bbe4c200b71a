#pragma once

namespace tarvo::test
{
/** Told right before and right after a host helper calls the plug-in's own process (VST3) or run (LV2)
    function, on the calling thread: what a test measures in between is the plug-in's alone. */
class ProcessCallObserver
{
public:
    virtual ~ProcessCallObserver() = default;
    virtual void enteringProcessCall() = 0;
    virtual void leftProcessCall() = 0;
};

}   // namespace tarvo::test
