// What a VST3 host sees of the built bundle: the class factory, the parameter list as the wrapper exports
// it, texts both ways, bus layouts and the VST2-compatible state chunk.
#include <gtest/gtest.h>

#include "support/BusLayoutCases.h"
#include "support/HostedPlugin.h"
#include "support/StateBlob.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <cstring>

using tarvo::test::bigEndianAt;
using tarvo::test::fourCharacters;
using tarvo::test::HostedPlugin;
using tarvo::test::littleEndianAt;
using tarvo::test::PluginFormatKind;

namespace
{
// The strings are copies, so an entry stays valid after readFactory has released the factory and
// closed the module.
struct ClassEntry
{
    std::string category, name, vendor, version, subCategories;
    // The class id's raw 16 bytes. They carry no terminator, so the length comes from the range
    // they are copied from.
    std::string cid;
    int cardinality = 0;
    unsigned int flags = 0;
};

struct FactoryInfo
{
    std::string vendor, url, email;
    int flags = 0;
    std::vector<ClassEntry> classes;
};

// Searches all levels below Contents and returns the first match; with no match the result is an
// empty File.
juce::File findModuleBinary (const juce::File& bundle)
{
    for (const auto& file : bundle.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so"))
        return file;

    return {};
}

// Reads the factory the way a host's scanner does: ModuleEntry, GetPluginFactory, IPluginFactory2.
bool readFactory (const juce::File& bundle, FactoryInfo& info, juce::String& error)
{
    const auto binary = findModuleBinary (bundle);
    // Local on purpose: its destructor closes the module on each return path, so the interfaces
    // must be released and their strings copied before this function ends.
    juce::DynamicLibrary library;
    if (! library.open (binary.getFullPathName()))
    {
        error = "cannot open " + binary.getFullPathName();
        return false;
    }

    using EntryFunction = bool (*) (void*);
    using ExitFunction = bool (*)();
    using FactoryFunction = Steinberg::IPluginFactory* (*) ();
    // All three functions are looked up before one is called, so a module that could not be left
    // again is not entered either.
    auto entry = reinterpret_cast<EntryFunction> (library.getFunction ("ModuleEntry"));
    auto exit = reinterpret_cast<ExitFunction> (library.getFunction ("ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFunction> (library.getFunction ("GetPluginFactory"));
    if (entry == nullptr || exit == nullptr || getFactory == nullptr)
    {
        error = "the module lacks ModuleEntry, ModuleExit or GetPluginFactory";
        return false;
    }

    // On Linux ModuleEntry takes the handle of the shared library, and it has to succeed before
    // the factory is requested. If it fails, ModuleExit is not called.
    if (! entry (library.getNativeHandle()))
    {
        error = "ModuleEntry failed";
        return false;
    }

    // Stays false until the class list has been read. From here on a failure only sets the error
    // and falls through, so that ModuleExit still follows the successful ModuleEntry.
    bool ok = false;
    if (auto* factory = getFactory())
    {
        Steinberg::PFactoryInfo factoryInfo{};
        factory->getFactoryInfo (&factoryInfo);
        info.vendor = factoryInfo.vendor;
        info.url = factoryInfo.url;
        info.email = factoryInfo.email;
        info.flags = factoryInfo.flags;

        Steinberg::IPluginFactory2* factory2 = nullptr;
        // A successful queryInterface adds a reference of its own. That is why factory2 and
        // factory are each released once.
        if (factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)) ==
                Steinberg::kResultOk &&
            factory2 != nullptr)
        {
            for (Steinberg::int32 i = 0; i < factory2->countClasses(); ++i)
            {
                Steinberg::PClassInfo2 c{};
                // A class that gives no information is left out without an error, so the caller
                // notices it only by the number of classes.
                if (factory2->getClassInfo2 (i, &c) != Steinberg::kResultOk)
                    continue;

                // The text fields are read up to their terminator, but cid is a plain 16-byte
                // array and is copied by range. A zero byte inside it would be kept too.
                info.classes.push_back ({ c.category, c.name, c.vendor, c.version, c.subCategories,
                                          std::string (c.cid, c.cid + sizeof (c.cid)), c.cardinality, c.classFlags });
            }

            factory2->release();
            ok = true;
        }
        else
        {
            error = "the factory is not an IPluginFactory2";
        }

        factory->release();
    }
    else
    {
        error = "GetPluginFactory returned null";
    }

    // Comes after both releases, because no object of the module may be used once ModuleExit has
    // run.
    exit();
    return ok;
}

// Gives each test an instance of its own, so values set by one test do not reach the next. A skip
// or a failed assertion in SetUp keeps the test body from running, so the bodies use plugin
// without a null check.
class HostLoadVst3 : public testing::Test
{
protected:
    void SetUp() override
    {
        if (HostedPlugin::getBundle (PluginFormatKind::vst3) == juce::File())
            GTEST_SKIP() << "the plug-in is not part of this build";

        plugin = std::make_unique<HostedPlugin> (PluginFormatKind::vst3);
        ASSERT_TRUE (plugin->isLoaded()) << plugin->getError();
    }

    // The index is not checked, so it must lie within the list: 0 is Amount, 1 is Bypass, 2 is
    // Type and 3 is the wrapper's own bypass.
    juce::AudioProcessorParameter& parameter (int index) const { return *(*plugin)->getParameters()[index]; }

    /** The component state that the host stores with its project, as the plug-in wrote it. */
    juce::MemoryBlock getComponentState() const
    {
        return tarvo::test::componentStateIn (tarvo::test::stateOf (plugin->get()));
    }

    std::unique_ptr<HostedPlugin> plugin;
};
}   // namespace

TEST_F (HostLoadVst3, FactoryRegistersTheProcessorAndTheControllerUnderTheIdentity)
{
    FactoryInfo factory;
    juce::String error;
    ASSERT_TRUE (readFactory (HostedPlugin::getBundle (PluginFormatKind::vst3), factory, error)) << error;

    EXPECT_EQ (factory.vendor, "Morvish Audio");
    EXPECT_FALSE (factory.url.empty());
    EXPECT_EQ (factory.email, "");
    EXPECT_EQ (factory.flags, Steinberg::PFactoryInfo::kUnicode);

    // VST2-compatible class ids: "VST" (component) or "VSE" (controller), the plug-in code, then the
    // first nine characters of the name in lower case.
    struct Expected
    {
        const char* category;
        const char* cid;
    };
    // Each id fills exactly 16 bytes: 3 for the prefix, 4 for "TarX" and 9 for "morvish t", whose
    // space counts. The order matters as well, since the loop compares by position: the component
    // first, then the controller.
    const Expected expected[] = { { "Audio Module Class", "VSTTarXmorvish t" },
                                  { "Component Controller Class", "VSETarXmorvish t" } };

    // Has to stop the test on a mismatch, because the loop below indexes both entries.
    ASSERT_EQ (factory.classes.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (expected[i].category);
        const auto& c = factory.classes[i];
        EXPECT_EQ (c.category, expected[i].category);
        EXPECT_EQ (c.cid, std::string (expected[i].cid, 16));
        EXPECT_EQ (c.name, "Morvish Tarvo X");
        EXPECT_EQ (c.vendor, "Morvish Audio");
        EXPECT_EQ (c.version, TARVO_VERSION);   // the project's version (CMakeLists.txt)
        EXPECT_EQ (c.subCategories, "Fx|Distortion");
        EXPECT_EQ (c.flags, 0u);
        EXPECT_EQ (c.cardinality, Steinberg::PClassInfo::kManyInstances);
    }
}

TEST_F (HostLoadVst3, ExportsOurParametersByIndexThenTheWrappersBypass)
{
    const auto& parameters = (*plugin)->getParameters();
    // Stops the test unless there are four parameters, as the fixed indices below rely on it.
    ASSERT_EQ (parameters.size(), 4);

    const char* names[] = { "Amount", "Bypass", "Type", "Host Bypass" };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (parameters[i]->getName (128), names[i]);
        // The VST3 parameter id is the index: what saved projects and migrated VST2 automation rely on.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        // The parameter id is available only through the hosted type, so the cast has to succeed
        // before it is read.
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), juce::String (i));
    }

    // Ours are continuous and automatable, with JUCE's default step count, the switch and the list included.
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_FALSE (parameters[i]->isDiscrete());
        EXPECT_FALSE (parameters[i]->isBoolean());
        EXPECT_TRUE (parameters[i]->isAutomatable());
        EXPECT_EQ (parameters[i]->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
        EXPECT_EQ (parameters[i]->getLabel(), "");
    }

    // The processor hands no bypass parameter over, so the wrapper adds its own after ours.
    EXPECT_EQ ((*plugin)->getBypassParameter(), parameters[3]);
    EXPECT_EQ (parameters[3]->getValue(), 0.0f);
}

TEST_F (HostLoadVst3, ShowsTheTextsOfDefaultsAndOfHostValues)
{
    EXPECT_EQ (parameter (0).getCurrentValueAsText(), "0.0%");
    EXPECT_EQ (parameter (1).getCurrentValueAsText(), "Off");
    EXPECT_EQ (parameter (2).getCurrentValueAsText(), "Clean");

    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    // Type n is the value n / 24. Only 1 to 8 have a name, so 0, 9 / 24 and 1.0 (which is 24 / 24)
    // give an empty text. Bypass at 0.3 already reads "On", which shows that the switch does not
    // change over at one half.
    const Case cases[] = {
        { 0, 0.25f, "25.0%" },      { 0, 1.0f, "100.0%" },
        { 0, 0.0f, "0.0%" },        { 0, 0.123f, "12.3%" },
        { 1, 1.0f, "On" },          { 1, 0.3f, "On" },
        { 1, 0.0f, "Off" },         { 2, 1.0f / 24, "Clean" },
        { 2, 2.0f / 24, "Tube" },   { 2, 3.0f / 24, "Tube 2" },
        { 2, 4.0f / 24, "Hard" },   { 2, 5.0f / 24, "Soft" },
        { 2, 6.0f / 24, "Sinner" }, { 2, 7.0f / 24, "Sinner2" },
        { 2, 8.0f / 24, "TarvoX" }, { 2, 0.0f, "" },
        { 2, 9.0f / 24, "" },       { 2, 1.0f, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + " at " + juce::String (c.value));
        // Goes through the current value, unlike the next test, which asks for the text of a value
        // without setting it.
        parameter (c.index).setValue (c.value);
        EXPECT_EQ (parameter (c.index).getCurrentValueAsText(), c.text);
    }
}

TEST_F (HostLoadVst3, ShowsTheTextOfTheValueTheHostAsksAbout)
{
    // getParamStringByValue: automation lanes and tooltips ask about values other than the current one.
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { 0, 0.25f, "25.0%" },
        { 0, 0.5f, "50.0%" },
        { 0, 1.0f, "100.0%" },
        { 0, 0.0f, "0.0%" },
        { 1, 1.0f, "On" },
        { 1, 0.0f, "Off" },
        { 2, 1.0f / 24, "Clean" },
        { 2, 4.0f / 24, "Hard" },
        { 2, 7.0f / 24, "Sinner2" },
        { 2, 8.0f / 24, "TarvoX" },
        { 2, 0.0f, "" },
        { 2, 9.0f / 24, "" },
        { 2, 1.0f, "" },
    };

    // 0.75 occurs nowhere in the table, so an answer made from the current value would be noticed:
    // Amount would read "75.0%" in each of its cases.
    for (int index = 0; index < 3; ++index)
        parameter (index).setValue (0.75f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + " at " + juce::String (c.value));
        EXPECT_EQ (parameter (c.index).getText (c.value, 128), c.text);
    }
}

TEST_F (HostLoadVst3, TurnsTypedTextIntoNormalisedValues)
{
    struct Case
    {
        int index;
        const char* text;
        float expected;
    };
    // The percent sign is optional, and Amount is limited to its range: "150" gives 1.0 and "-3"
    // gives 0.0. Text that is no number gives 0.0. Type takes a name in either case ("tarvox" is 8
    // / 24) or its number ("3" is 3 / 24), and an unknown name gives 0.0, the value that has no
    // name.
    const Case cases[] = {
        { 0, "50", 0.5f },           { 0, "50%", 0.5f },         { 0, "25.0%", 0.25f },
        { 0, "150", 1.0f },          { 0, "-3", 0.0f },          { 0, "loud", 0.0f },
        { 1, "On", 1.0f },           { 1, "Off", 0.0f },         { 1, "1", 1.0f },
        { 2, "Tube", 2.0f / 24 },    { 2, "tarvox", 8.0f / 24 }, { 2, "3", 3.0f / 24 },
        { 2, "Sinner2", 7.0f / 24 }, { 2, "Fuzz", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + " \"" + c.text + "\"");
        EXPECT_NEAR (parameter (c.index).getValueForText (c.text), c.expected, 1.0e-6f);
    }
}

TEST_F (HostLoadVst3, AcceptsOnlyMatchingMonoAndStereoLayouts)
{
    // JUCE's VST3 host deactivates a bus that is asked to be disabled and offers the plug-in that bus's last
    // enabled layout instead, stereo on a fresh instance: the answer is the one for the layout offered.
    const auto cases = tarvo::test::makeBusLayoutCases();
    // Replaces a disabled set by stereo and leaves others as they are. A case with a disabled
    // input and a stereo output is therefore looked up as stereo in, stereo out.
    const auto offered = [] (const juce::AudioChannelSet& set)
    { return set.isDisabled() ? juce::AudioChannelSet::stereo() : set; };
    // Finds the expected answer in the row for the layout actually offered, not in the case's own
    // row. The table must hold that row; if it does not, the test fails with a message instead of
    // comparing against a guess.
    const auto acceptedThroughTheHost = [&] (const tarvo::test::BusLayoutCase& c)
    {
        for (const auto& other : cases)
            if (other.input == offered (c.input) && other.output == offered (c.output))
                return other.accepted;

        ADD_FAILURE() << "the table lacks " << c.describe() << " with its disabled buses made stereo";
        return false;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.describe());
        // Fetched anew for each case, so that nothing of the previous case remains. Only the first
        // bus in each direction is replaced.
        auto layout = (*plugin)->getBusesLayout();
        layout.getChannelSet (true, 0) = c.input;
        layout.getChannelSet (false, 0) = c.output;
        EXPECT_EQ ((*plugin)->checkBusesLayoutSupported (layout), acceptedThroughTheHost (c));
    }
}

TEST_F (HostLoadVst3, PassesMonoAudioBitForBitWhenBypassIsOn)
{
    ASSERT_TRUE (plugin->prepare (juce::AudioChannelSet::mono()));
    // Full Amount and a curve other than the default, so that processing which leaks past Bypass
    // changes the samples.
    parameter (0).setValue (1.0f);
    parameter (2).setValue (6.0f / 24);
    parameter (1).setValue (1.0f);

    // A silent block first, so the three parameter changes have a block to take effect in before
    // the compared audio starts.
    juce::AudioBuffer<float> warmUp (1, 64);
    warmUp.clear();
    plugin->process (warmUp);

    // Two full blocks and 5 samples more, so a short last block is covered too. The fixed seed
    // makes each run use the same noise.
    juce::AudioBuffer<float> input (1, 2 * HostedPlugin::defaultBlockSize + 5);
    juce::Random random (7);
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);

    auto output = input;
    plugin->process (output);
    // Compares bytes, not numbers: 0.0 and -0.0 are equal as floats but would differ here.
    EXPECT_EQ (std::memcmp (input.getReadPointer (0), output.getReadPointer (0),
                            sizeof (float) * (size_t) input.getNumSamples()),
               0);
}

TEST_F (HostLoadVst3, StoresItsStateBehindAVst2BankHeader)
{
    parameter (0).setValue (0.25f);
    const auto chunk = getComponentState();
    // The smallest possible chunk: 16 bytes of wrapper header, 160 of bank header, and 9 for the
    // blob's magic, length and zero byte. It keeps the fixed offsets read below inside the chunk.
    ASSERT_GE (chunk.getSize(), 16u + 160u + 9u);

    // The wrapper's own header comes first: "VstW", its size, version 1, the bypass flag.
    size_t bank = 0;
    // The wrapper's header is optional here: without it the bank starts at byte 0, and the later
    // offsets all count from there.
    if (bigEndianAt (chunk, 0) == fourCharacters ("VstW"))
    {
        EXPECT_EQ (bigEndianAt (chunk, 4), 8u);
        EXPECT_EQ (bigEndianAt (chunk, 8), 1u);
        EXPECT_EQ (bigEndianAt (chunk, 12), 0u);
        // The size field does not count the tag and itself, 8 bytes together. With the size 8
        // expected above, the bank starts at byte 16.
        bank = 8 + bigEndianAt (chunk, 4);
    }

    // All that follows the 160-byte bank header, so both our blob and the wrapper's private data.
    const auto payload = chunk.getSize() - bank - 160;
    EXPECT_EQ (bigEndianAt (chunk, bank + 0), fourCharacters ("CcnK"));
    // The bank's size field leaves out its own first 8 bytes. A payload of 1000 bytes would give
    // 160 - 8 + 1000 = 1152 here and 1000 in the field at offset 156.
    EXPECT_EQ (bigEndianAt (chunk, bank + 4), 160 - 8 + payload);
    EXPECT_EQ (bigEndianAt (chunk, bank + 8), fourCharacters ("FBCh"));
    EXPECT_EQ (bigEndianAt (chunk, bank + 12), 2u);   // bank version: carries the current program
    EXPECT_EQ (bigEndianAt (chunk, bank + 16), fourCharacters ("TarX"));
    EXPECT_EQ (bigEndianAt (chunk, bank + 20), 0x00010300u);
    EXPECT_EQ (bigEndianAt (chunk, bank + 156), payload);

    // Our blob starts at byte 160 of the bank (magic, length, document, zero byte); the wrapper's private
    // data follows it.
    const auto* bytes = static_cast<const char*> (chunk.getData());
    EXPECT_EQ (bigEndianAt (chunk, bank + 160), fourCharacters ("VC2!"));
    // Little-endian, unlike the fields of the bank header. It counts the document without its zero
    // byte.
    const auto length = littleEndianAt (chunk, bank + 164);
    // Must hold before the next line, which uses the length as an offset into the chunk. The 9
    // bytes are the magic, the length field and the zero byte.
    ASSERT_LE (length + 9, payload);
    EXPECT_EQ (bytes[bank + 168 + length], 0);
    // The marker is 15 characters long and ends the whole chunk.
    EXPECT_TRUE (juce::String (bytes + chunk.getSize() - 15, 15) == "JUCEPrivateData");
    const juce::String document (bytes + bank + 168, length);
    EXPECT_TRUE (document.startsWith ("<?xml")) << document;
}
