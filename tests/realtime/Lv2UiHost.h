#pragma once

#include "host/Lv2LilvHost.h"

#include <lv2/ui/ui.h>

#include <vector>

namespace tarvo::test
{
/** The plug-in's X11 UI from its bundle, instantiated as Ardour and jalv do it: embedded in a window of the
    host's (ui:parent), with direct access to the running instance (instance-access), and driven by the
    host's calls to its idle interface. The thread that creates it and calls idle() is the plug-in's
    message thread meanwhile. */
class Lv2UiHost
{
public:
    Lv2UiHost (Lv2World& world, const LilvPlugin* plugin, Lv2Instance& instance, unsigned long parentWindow);
    ~Lv2UiHost();

    bool isOpen() const noexcept { return handle != nullptr && idleInterface != nullptr; }
    const juce::String& getError() const noexcept { return error; }

    /** One turn of the host's UI loop. */
    void idle();

    /** A value the UI wrote to a control port (float protocol), or a ui:touch grab or release of one. */
    struct PortEvent
    {
        enum class Kind
        {
            write,
            grab,
            release
        };
        Kind kind;
        uint32_t port;
        float value;

        bool operator== (const PortEvent& other) const
        {
            return kind == other.kind && port == other.port && value == other.value;
        }
    };
    /** What the UI told the host since the last call. */
    std::vector<PortEvent> takePortEvents();

private:
    bool load (const LilvPlugin* plugin);
    void instantiate (Lv2World& world, const LilvPlugin* plugin, Lv2Instance& instance, unsigned long parentWindow);
    static void write (LV2UI_Controller, uint32_t port, uint32_t size, uint32_t protocol, const void* data);
    static void touch (LV2UI_Feature_Handle, uint32_t port, bool grabbed);

    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    juce::String bundlePath;

    LV2UI_Touch touchData{ this, touch };
    LV2_Feature mapFeature{}, parentFeature{}, instanceFeature{}, idleFeature{}, touchFeature{};
    std::vector<const LV2_Feature*> features;
    juce::String error;
    std::vector<PortEvent> portEvents;

    JUCE_DECLARE_NON_COPYABLE (Lv2UiHost)
};

}   // namespace tarvo::test
