/*
 * Loads the plug-in's UI through the plain LV2 UI interface and plays the host for it.
 * Construction finds the UI's descriptor in the binary, then instantiates it with the features it
 * is offered; if a step fails, error says why and isOpen() stays false. From then on idle() drives
 * the UI, and its calls back to the host arrive in static functions that add to portEvents, which
 * takePortEvents() empties.
 */
#include "realtime/Lv2UiHost.h"

#include <dlfcn.h>

#include <limits>
#include <utility>

namespace tarvo::test
{
namespace
{
/** The local path of a file: URI node, as lilv gives binaries and bundles. */
juce::String localPath (const LilvNode* uri)
{
    // lilv allocates the path, so it is freed here once the string holds a copy. A URI that cannot
    // be parsed gives an empty path.
    char* path = lilv_file_uri_parse (lilv_node_as_uri (uri), nullptr);
    const juce::String result (juce::CharPointer_UTF8 (path != nullptr ? path : ""));
    lilv_free (path);
    return result;
}
}   // namespace

Lv2UiHost::Lv2UiHost (Lv2World& world, const LilvPlugin* plugin, Lv2Instance& instance, unsigned long parentWindow)
{
    if (load (plugin))
        instantiate (world, plugin, instance, parentWindow);
}

Lv2UiHost::~Lv2UiHost()
{
    // Cleanup must come before dlclose, because the descriptor and the code it calls live in the
    // library.
    if (handle != nullptr)
        descriptor->cleanup (handle);
    if (library != nullptr)
        dlclose (library);
}

bool Lv2UiHost::load (const LilvPlugin* plugin)
{
    auto* uis = lilv_plugin_get_uis (plugin);
    const LilvUI* ui = nullptr;
    // The macro is a loop whose body is the whole if statement: the first UI is kept and later
    // ones are passed over.
    LILV_FOREACH (uis, i, uis)
    if (ui == nullptr)
        ui = lilv_uis_get (uis, i);
    if (ui == nullptr)
    {
        lilv_uis_free (uis);
        error = "the bundle describes no UI";
        return false;
    }

    // The texts are copied before the collection is freed, as the UI and its nodes belong to it.
    const auto uiUri = juce::String (lilv_node_as_uri (lilv_ui_get_uri (ui)));
    const auto binary = localPath (lilv_ui_get_binary_uri (ui));
    bundlePath = localPath (lilv_ui_get_bundle_uri (ui));
    lilv_uis_free (uis);

    // The plug-in's own binary, already loaded by lilv: the UI reaches the instance inside it.
    library = dlopen (binary.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    using DescriptorFunction = const LV2UI_Descriptor* (*) (uint32_t);
    auto getDescriptor =
        library != nullptr ? reinterpret_cast<DescriptorFunction> (dlsym (library, "lv2ui_descriptor")) : nullptr;
    // Asks for index 0, 1, 2 and so on until a URI matches or a null marks the end. Without the
    // function the loop does not start, and the error below is set.
    for (uint32_t index = 0; getDescriptor != nullptr && descriptor == nullptr; ++index)
    {
        const auto* candidate = getDescriptor (index);
        if (candidate == nullptr)
            break;
        if (uiUri == candidate->URI)
            descriptor = candidate;
    }

    if (descriptor == nullptr)
        error = "no lv2ui_descriptor for " + uiUri + " in " + binary;
    return descriptor != nullptr;
}

void Lv2UiHost::instantiate (Lv2World& world, const LilvPlugin* plugin, Lv2Instance& instance,
                             unsigned long parentWindow)
{
    // The features are members, not locals, so they and touchData still exist when the UI uses
    // them after instantiate returns. The list ends with a null pointer, which is how the UI finds
    // its end.
    mapFeature = { LV2_URID__map, world.getMap() };
    // The window id itself travels in the pointer; it is not an address to read from.
    parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (parentWindow) };
    instanceFeature = { "http://lv2plug.in/ns/ext/instance-access", instance.getHandle() };
    idleFeature = { LV2_UI__idleInterface, nullptr };
    touchFeature = { LV2_UI__touch, &touchData };
    features = { &mapFeature, &parentFeature, &instanceFeature, &idleFeature, &touchFeature, nullptr };

    const auto* pluginUri = lilv_node_as_uri (lilv_plugin_get_uri (plugin));
    // Passing this as the controller is what lets the static write function find its host again.
    handle =
        descriptor->instantiate (descriptor, pluginUri, bundlePath.toRawUTF8(), write, this, &widget, features.data());
    if (handle == nullptr)
    {
        error = "the UI's instantiate failed";
        return;
    }

    // extension_data is optional. Without an idle interface the handle remains set, so the
    // destructor still cleans it up, though isOpen() is false.
    if (descriptor->extension_data != nullptr)
        idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    if (idleInterface == nullptr)
        error = "the UI has no idle interface";
}

void Lv2UiHost::write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* data)
{
    // Protocol 0 is a float for a control port; anything else is recorded as NaN, which equals no value.
    auto& host = *static_cast<Lv2UiHost*> (controller);
    // The size is checked before the data is read as a float.
    const auto value = protocol == 0 && size == sizeof (float) ? *static_cast<const float*> (data)
                                                               : std::numeric_limits<float>::quiet_NaN();
    host.portEvents.push_back ({ PortEvent::Kind::write, port, value });
}

void Lv2UiHost::touch (LV2UI_Feature_Handle handle, uint32_t port, bool grabbed)
{
    auto& host = *static_cast<Lv2UiHost*> (handle);
    // A touch carries no value, so 0 fills the field.
    host.portEvents.push_back ({ grabbed ? PortEvent::Kind::grab : PortEvent::Kind::release, port, 0.0f });
}

// Hands over the list and leaves an empty one, so each event is returned once.
std::vector<Lv2UiHost::PortEvent> Lv2UiHost::takePortEvents() { return std::exchange (portEvents, {}); }

void Lv2UiHost::idle()
{
    if (isOpen())
        idleInterface->idle (handle);
}

}   // namespace tarvo::test
