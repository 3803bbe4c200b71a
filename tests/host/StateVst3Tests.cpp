#include "host/SignalChecks.h"
#include "state/ExoAudioProcessor.h"
#include "state/HostileMarkup.h"
#include "state/StateTestSupport.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, TARVO_VST3_BUNDLE);
    if (types.isEmpty())
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

void processOneBlock (juce::AudioPluginInstance& instance)
{
    instance.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
    instance.releaseResources();
}

juce::String componentText (const juce::XmlElement& hostXml)
{
    auto* child = hostXml.getChildByName ("IComponent");
    return child != nullptr ? child->getAllSubText() : juce::String();
}

juce::uint32 bigEndianAt (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::bigEndianInt (static_cast<const char*> (block.getData()) + offset);
}

// The host's state is JUCE's "VST3PluginState" document holding each part's state in base 64; the VST3
// wrapper's component state is a "VstW" header (16 bytes), then a VST2 "CcnK"/"FBCh" bank of 160
// header bytes whose chunk is the plug-in's own state blob, then JUCE's private data.
constexpr size_t vstwHeaderSize = 16;
constexpr size_t bankHeaderSize = 160;
}   // namespace

TEST (StateVst3Host, SavedChunkCarriesTheBankHeaderAndRestoresIntoAFreshInstance)
{
    auto source = loadVst3();
    ASSERT_NE (source, nullptr);

    auto params = source->getParameters();
    ASSERT_GE (params.size(), 3);
    params[0]->setValueNotifyingHost (0.625f);
    params[1]->setValueNotifyingHost (1.0f);
    params[2]->setValueNotifyingHost (5.0f / 24.0f);
    processOneBlock (*source);

    juce::MemoryBlock hostState;
    source->getStateInformation (hostState);

    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (hostXml, nullptr);
    juce::MemoryBlock component;
    ASSERT_TRUE (component.fromBase64Encoding (componentText (*hostXml)));
    ASSERT_GT (component.getSize(), vstwHeaderSize + bankHeaderSize + 9);

    const auto bank = vstwHeaderSize;
    EXPECT_EQ (bigEndianAt (component, 0), juce::ByteOrder::bigEndianInt ("VstW"));
    EXPECT_EQ (bigEndianAt (component, bank + 0), juce::ByteOrder::bigEndianInt ("CcnK"));
    EXPECT_EQ (bigEndianAt (component, bank + 8), juce::ByteOrder::bigEndianInt ("FBCh"));
    EXPECT_EQ (bigEndianAt (component, bank + 16), juce::ByteOrder::bigEndianInt ("TarX"));
    EXPECT_EQ (bigEndianAt (component, bank + 20), 0x00010300u);

    // The bank's chunk is the wrapper's state: our blob, then JUCE's private data.
    const auto chunkSize = (size_t) bigEndianAt (component, bank + 156);
    ASSERT_EQ (bank + bankHeaderSize + chunkSize, component.getSize());
    EXPECT_EQ (bigEndianAt (component, bank + 4), bankHeaderSize - 8 + chunkSize);
    const std::string privateMagic ("JUCEPrivateData");
    EXPECT_EQ (std::string (static_cast<const char*> (component.getData()) + component.getSize() - privateMagic.size(),
                            privateMagic.size()),
               privateMagic);

    const auto* blob = static_cast<const char*> (component.getData()) + bank + bankHeaderSize;
    EXPECT_EQ (std::string (blob, 4), "VC2!");
    const auto blobSize = (size_t) juce::ByteOrder::littleEndianInt (blob + 4) + 9;
    ASSERT_LT (blobSize, chunkSize);
    EXPECT_EQ (blob[blobSize - 1], 0);

    auto document = morvish::ExoAudioProcessor::parseStateBlob (blob, (int) blobSize);
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->hasTagName ("PluginState"));
    EXPECT_EQ (document->getStringAttribute ("drive"), "0.625");
    EXPECT_EQ (document->getStringAttribute ("bypass"), "1.0");
    EXPECT_NE (document->getChildByName ("SeqPreset"), nullptr);

    auto target = loadVst3();
    ASSERT_NE (target, nullptr);
    target->setStateInformation (hostState.getData(), (int) hostState.getSize());
    auto restored = target->getParameters();
    EXPECT_FLOAT_EQ (restored[0]->getValue(), 0.625f);
    EXPECT_FLOAT_EQ (restored[1]->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (restored[2]->getValue(), 5.0f / 24.0f);

    juce::MemoryBlock again;
    target->getStateInformation (again);
    auto againXml = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
    ASSERT_NE (againXml, nullptr);
    EXPECT_EQ (componentText (*againXml), componentText (*hostXml));
}

TEST (StateVst3Host, DamagedChunksLeaveTheInstanceWorking)
{
    auto instance = loadVst3();
    ASSERT_NE (instance, nullptr);
    auto params = instance->getParameters();
    params[0]->setValueNotifyingHost (0.5f);
    processOneBlock (*instance);

    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);
    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (hostXml, nullptr);
    juce::MemoryBlock component;
    ASSERT_TRUE (component.fromBase64Encoding (componentText (*hostXml)));

    // The plug-in's own blob replaced by XML nested deep enough to exhaust the stack of JUCE's recursive
    // parser, then the whole chunk cut in half.
    const auto deep = juce::String::repeatedString ("<a>", 200000);
    juce::MemoryBlock hostile (component.getData(), vstwHeaderSize + bankHeaderSize);
    {
        juce::MemoryOutputStream out (hostile, true);
        out.writeInt ((int) morvish::ExoAudioProcessor::blobMagic);
        out.writeInt ((int) deep.getNumBytesAsUTF8());
        out << deep;
        out.writeByte (0);
    }
    const auto chunkSize =
        juce::ByteOrder::swapIfLittleEndian ((juce::uint32) (hostile.getSize() - vstwHeaderSize - bankHeaderSize));
    hostile.copyFrom (&chunkSize, vstwHeaderSize + 156, 4);

    for (const auto& chunk : { hostile, juce::MemoryBlock (component.getData(), component.getSize() / 2) })
    {
        auto* child = hostXml->getChildByName ("IComponent");
        child->deleteAllChildElements();
        child->addTextElement (chunk.toBase64Encoding());
        juce::MemoryBlock damaged;
        juce::AudioProcessor::copyXmlToBinary (*hostXml, damaged);
        instance->setStateInformation (damaged.getData(), (int) damaged.getSize());
        processOneBlock (*instance);
        EXPECT_FLOAT_EQ (instance->getParameters()[0]->getValue(), 0.5f);
    }
}

namespace
{
/** The host's state with its component part replaced by these bytes, as a damaged project holds it. */
juce::MemoryBlock hostStateWithComponent (juce::XmlElement hostXml, const juce::MemoryBlock& component)
{
    auto* child = hostXml.getChildByName ("IComponent");
    child->deleteAllChildElements();
    child->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (hostXml, state);
    return state;
}

bool valuesInRange (juce::AudioPluginInstance& instance)
{
    for (auto* parameter : instance.getParameters())
        if (! (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f))
            return false;
    return true;
}
}   // namespace

// Every single-bit flip and every truncation of a saved component state, and random damage, loaded the way a
// host opens a project; each load is followed by one short block that must be finite.
TEST (StateVst3Host, EveryDamageOfTheComponentStateLoadsOrIsIgnoredWithoutHarm)
{
    auto source = loadVst3();
    ASSERT_NE (source, nullptr);
    auto params = source->getParameters();
    params[0]->setValueNotifyingHost (0.375f);
    params[2]->setValueNotifyingHost (6.0f / 24.0f);
    processOneBlock (*source);
    juce::MemoryBlock hostState;
    source->getStateInformation (hostState);
    const auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (hostXml, nullptr);
    juce::MemoryBlock component;
    ASSERT_TRUE (component.fromBase64Encoding (componentText (*hostXml)));

    auto target = loadVst3();
    ASSERT_NE (target, nullptr);
    constexpr int blockSize = 16;
    target->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (3);
    const auto loadAndPlay = [&] (const juce::MemoryBlock& damaged)
    {
        const auto state = hostStateWithComponent (*hostXml, damaged);
        target->setStateInformation (state.getData(), (int) state.getSize());
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
        target->processBlock (buffer, midi);
        EXPECT_EQ (tarvo::test::countBadSamples (buffer), 0);
        EXPECT_TRUE (valuesInRange (*target));
        return ! ::testing::Test::HasFailure();
    };

    for (size_t bit = 0; bit < component.getSize() * 8; ++bit)
    {
        auto flipped = component;
        flipped[bit / 8] = (char) (flipped[bit / 8] ^ (1 << (bit % 8)));
        ASSERT_TRUE (loadAndPlay (flipped)) << "bit " << bit;
    }
    for (size_t size = 0; size < component.getSize(); ++size)
        ASSERT_TRUE (loadAndPlay (juce::MemoryBlock (component.getData(), size))) << size << " bytes";
    for (int round = 0; round < 500; ++round)
    {
        auto damaged = component;
        for (int i = 2 + random.nextInt (16); --i >= 0;)
            damaged[(size_t) random.nextInt ((int) damaged.getSize())] = (char) random.nextInt (256);
        ASSERT_TRUE (loadAndPlay (damaged)) << "round " << round;
    }

    // The intact state still restores bit for bit.
    target->setStateInformation (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock again;
    target->getStateInformation (again);
    const auto againXml = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
    ASSERT_NE (againXml, nullptr);
    EXPECT_EQ (componentText (*againXml), componentText (*hostXml));
    target->releaseResources();
}

// JUCE's host hands the plug-in whatever block the caller gives it: a block longer than prepared comes out
// as the same block processed in slices of the prepared size.
TEST (StateVst3Host, BlocksLongerThanPreparedSoundAsIfSliced)
{
    auto whole = loadVst3();
    auto sliced = loadVst3();
    ASSERT_NE (whole, nullptr);
    ASSERT_NE (sliced, nullptr);
    constexpr int prepared = 32, length = 1000;
    for (auto* instance : { whole.get(), sliced.get() })
    {
        instance->getParameters()[0]->setValueNotifyingHost (0.8f);
        instance->prepareToPlay (48000.0, prepared);
    }

    juce::AudioBuffer<float> a (2, length), b (2, length);
    tarvo::test::TestSignal (48000.0, 0.7f).fill (a);
    b.makeCopyOf (a);
    juce::MidiBuffer midi;
    whole->processBlock (a, midi);
    for (int offset = 0; offset < length; offset += prepared)
    {
        juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, offset, juce::jmin (prepared, length - offset));
        sliced->processBlock (view, midi);
    }
    EXPECT_EQ (tarvo::test::countBadSamples (a), 0);
    EXPECT_EQ (tarvo::test::maxDifference (a, b, length), 0.0f);
    EXPECT_GT (a.getMagnitude (0, length), 0.01f);
}

TEST (StateVst3Host, HostileMarkupInTheBlobLoadsOrIsRefusedWithoutHanging)
{
    namespace hostile = tarvo::test::hostile;
    auto instance = loadVst3();
    ASSERT_NE (instance, nullptr);
    auto* drive = instance->getParameters()[0];

    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);
    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (hostXml, nullptr);
    juce::MemoryBlock component;
    ASSERT_TRUE (component.fromBase64Encoding (componentText (*hostXml)));
    ASSERT_GT (component.getSize(), vstwHeaderSize + bankHeaderSize);

    for (const auto& construct : hostile::constructs())
    {
        for (int position = 0; position < hostile::numPositions; ++position)
        {
            const auto where = std::string (construct.name) + " " + hostile::positionName (position);
            SCOPED_TRACE (where);
            drive->setValueNotifyingHost (0.25f);
            processOneBlock (*instance);

            // The bank's chunk replaced by the blob of the document.
            const auto blob = tarvo::test::StateTestProcessor::blobOf (
                hostile::document ("PluginState", "drive=\"0.5\"", construct, position));
            juce::MemoryBlock chunk (component.getData(), vstwHeaderSize + bankHeaderSize);
            chunk.append (blob.getData(), blob.getSize());
            const auto chunkSize = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) blob.getSize());
            chunk.copyFrom (&chunkSize, vstwHeaderSize + 156, 4);

            auto* child = hostXml->getChildByName ("IComponent");
            child->deleteAllChildElements();
            child->addTextElement (chunk.toBase64Encoding());
            juce::MemoryBlock state;
            juce::AudioProcessor::copyXmlToBinary (*hostXml, state);
            {
                tarvo::test::Watchdog watchdog ("VST3 setStateInformation, " + where);
                instance->setStateInformation (state.getData(), (int) state.getSize());
                processOneBlock (*instance);
            }
            EXPECT_FLOAT_EQ (drive->getValue(), construct.loads[(size_t) position] ? 0.5f : 0.25f);
        }
    }
}
