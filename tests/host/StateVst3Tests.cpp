/*
 * Checks the built VST3 plug-in's state through JUCE's host, from the layout of its bytes to its
 * behaviour on damaged input, and compares long blocks with sliced ones. A host save is an XML
 * document whose component part is base-64 text; decoded, it holds a wrapper header, a bank header
 * and the bank's chunk, which begins with the processor's blob. HostSave unpacks these layers, and
 * componentWithChunk and hostStateWithComponent build them up again around altered bytes. Values
 * set on a parameter need a processed block before a save, which processOneBlock provides.
 */
#include "state/ExoAudioProcessor.h"
#include "state/HostileMarkup.h"
#include "support/HostedPlugin.h"
#include "support/SignalChecks.h"
#include "support/StateBlob.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
using tarvo::test::HostedPlugin;
using tarvo::test::PluginFormatKind;

// Runs one silent block between a prepare and a release. VST3 hands parameter changes to the
// component with a process call, so tests that set values call this before they save or load a
// state.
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
    // A document without the element gives an empty string, which does not decode as base-64.
    auto* child = hostXml.getChildByName ("IComponent");
    return child != nullptr ? child->getAllSubText() : juce::String();
}

using tarvo::test::bigEndianAt;
// The host's state is JUCE's "VST3PluginState" document holding each part's state in base 64.
constexpr auto vstwHeaderSize = tarvo::test::vst3WrapperHeaderSize;
// In the component state the wrapper's header comes first, then the bank's header, then the chunk.
constexpr auto bankHeaderSize = tarvo::test::vst2BankHeaderSize;

/** What a host saves of an instance: JUCE's document, and the component state decoded from it. */
struct HostSave
{
    explicit HostSave (juce::AudioPluginInstance& instance) : state (tarvo::test::stateOf (instance))
    {
        xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        // Decoding is tried only when the document was parsed. Tests assert on xml and on this
        // flag before they use component, which holds nothing useful otherwise.
        componentDecoded = xml != nullptr && component.fromBase64Encoding (componentText (*xml));
    }

    juce::MemoryBlock state;
    std::unique_ptr<juce::XmlElement> xml;
    juce::MemoryBlock component;
    bool componentDecoded = false;
};

/** The component state with the bank's chunk replaced by blob. */
juce::MemoryBlock componentWithChunk (const juce::MemoryBlock& component, const juce::MemoryBlock& blob)
{
    // Copies both headers as they are, so component must be at least that long. Whatever followed
    // the old blob in the chunk is dropped.
    juce::MemoryBlock chunk (component.getData(), vstwHeaderSize + bankHeaderSize);
    chunk.append (blob.getData(), blob.getSize());
    // The count is stored big-endian: a blob of 300 bytes gives 00 00 01 2C. It has to match the
    // new blob, since it tells the reader where the chunk ends; the bank's size at offset 4 is
    // left as saved.
    const auto chunkSize = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) blob.getSize());
    chunk.copyFrom (&chunkSize, vstwHeaderSize + 156, 4);
    return chunk;
}

/** The host's state with its component part replaced by these bytes, as a damaged project holds it. */
juce::MemoryBlock hostStateWithComponent (juce::XmlElement hostXml, const juce::MemoryBlock& component)
{
    // hostXml is a copy, so the caller's document stays intact for the next load. The element must
    // exist, as it does once HostSave has decoded the component. Other parts of the document are
    // kept as saved.
    auto* child = hostXml.getChildByName ("IComponent");
    child->deleteAllChildElements();
    child->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (hostXml, state);
    return state;
}

bool valuesInRange (juce::AudioPluginInstance& instance)
{
    // The negated test also catches NaN, for which both comparisons are false.
    for (auto* parameter : instance.getParameters())
        if (! (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f))
            return false;
    return true;
}
}   // namespace

TEST (StateVst3Host, SavedChunkCarriesTheBankHeaderAndRestoresIntoAFreshInstance)
{
    HostedPlugin source (PluginFormatKind::vst3);
    ASSERT_TRUE (source.isLoaded()) << source.getError();

    auto params = source->getParameters();
    ASSERT_GE (params.size(), 3);
    params[0]->setValueNotifyingHost (0.625f);
    params[1]->setValueNotifyingHost (1.0f);
    params[2]->setValueNotifyingHost (5.0f / 24.0f);
    processOneBlock (source.get());

    const HostSave saved (source.get());
    ASSERT_NE (saved.xml, nullptr);
    ASSERT_TRUE (saved.componentDecoded);
    const auto& component = saved.component;
    // Nine bytes is the frame of an empty blob: four of magic, four of length and a closing null.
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
    // The bank's size leaves out its first eight bytes, which are the magic and the size field
    // itself.
    EXPECT_EQ (bigEndianAt (component, bank + 4), bankHeaderSize - 8 + chunkSize);
    const std::string privateMagic ("JUCEPrivateData");
    EXPECT_EQ (std::string (static_cast<const char*> (component.getData()) + component.getSize() - privateMagic.size(),
                            privateMagic.size()),
               privateMagic);

    const auto* blob = static_cast<const char*> (component.getData()) + bank + bankHeaderSize;
    EXPECT_EQ (std::string (blob, 4), "VC2!");
    // The length after the magic counts the text alone, so a text of 100 characters makes a blob
    // of 109 bytes. The private data behind it keeps the blob shorter than the chunk.
    const auto blobSize = (size_t) juce::ByteOrder::littleEndianInt (blob + 4) + 9;
    ASSERT_LT (blobSize, chunkSize);
    EXPECT_EQ (blob[blobSize - 1], 0);

    auto document = morvish::ExoAudioProcessor::parseStateBlob (blob, (int) blobSize);
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->hasTagName ("PluginState"));
    EXPECT_EQ (document->getStringAttribute ("drive"), "0.625");
    EXPECT_EQ (document->getStringAttribute ("bypass"), "1.0");
    EXPECT_NE (document->getChildByName ("SeqPreset"), nullptr);

    HostedPlugin target (PluginFormatKind::vst3);
    ASSERT_TRUE (target.isLoaded()) << target.getError();
    target->setStateInformation (saved.state.getData(), (int) saved.state.getSize());
    auto restored = target->getParameters();
    EXPECT_FLOAT_EQ (restored[0]->getValue(), 0.625f);
    EXPECT_FLOAT_EQ (restored[1]->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (restored[2]->getValue(), 5.0f / 24.0f);

    // Saving the restored instance and comparing the base-64 text compares every byte of the
    // component state, private data included.
    juce::MemoryBlock again;
    target->getStateInformation (again);
    auto againXml = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
    ASSERT_NE (againXml, nullptr);
    EXPECT_EQ (componentText (*againXml), componentText (*saved.xml));
}

TEST (StateVst3Host, DamagedChunksLeaveTheInstanceWorking)
{
    HostedPlugin instance (PluginFormatKind::vst3);
    ASSERT_TRUE (instance.isLoaded()) << instance.getError();
    auto params = instance->getParameters();
    params[0]->setValueNotifyingHost (0.5f);
    processOneBlock (instance.get());

    const HostSave saved (instance.get());
    ASSERT_NE (saved.xml, nullptr);
    ASSERT_TRUE (saved.componentDecoded);
    const auto& component = saved.component;

    // The plug-in's own blob replaced by XML nested deep enough to exhaust the stack of JUCE's recursive
    // parser, then the whole chunk cut in half.
    const auto deep = juce::String::repeatedString ("<a>", 200000);
    // The headers and the count are valid here, so the deep nesting gets as far as the plug-in's
    // own blob handling.
    const auto hostile = componentWithChunk (component, tarvo::test::blobOf (deep));

    for (const auto& chunk : { hostile, juce::MemoryBlock (component.getData(), component.getSize() / 2) })
    {
        const auto damaged = hostStateWithComponent (*saved.xml, chunk);
        instance->setStateInformation (damaged.getData(), (int) damaged.getSize());
        processOneBlock (instance.get());
        // Neither state may be taken over, so the 0.5 set at the start has to survive both loads
        // and the blocks after them.
        EXPECT_FLOAT_EQ (instance->getParameters()[0]->getValue(), 0.5f);
    }
}

// Every single-bit flip and every truncation of a saved component state, and random damage, loaded the way a
// host opens a project; each load is followed by one short block that must be finite.
TEST (StateVst3Host, EveryDamageOfTheComponentStateLoadsOrIsIgnoredWithoutHarm)
{
    HostedPlugin source (PluginFormatKind::vst3);
    ASSERT_TRUE (source.isLoaded()) << source.getError();
    auto params = source->getParameters();
    params[0]->setValueNotifyingHost (0.375f);
    params[2]->setValueNotifyingHost (6.0f / 24.0f);
    processOneBlock (source.get());
    const HostSave saved (source.get());
    ASSERT_NE (saved.xml, nullptr);
    ASSERT_TRUE (saved.componentDecoded);
    const auto& component = saved.component;

    HostedPlugin target (PluginFormatKind::vst3);
    ASSERT_TRUE (target.isLoaded()) << target.getError();
    constexpr int blockSize = 16;
    target->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // The fixed seed makes a failure repeatable. The same generator supplies the noise in
    // loadAndPlay and the damage of the random rounds, so adding or removing a load changes the
    // damage that follows.
    juce::Random random (3);
    const auto loadAndPlay = [&] (const juce::MemoryBlock& damaged)
    {
        // The damaged bytes are encoded afresh, so the base-64 and the XML around them are well
        // formed and the damage lies only in the decoded component.
        const auto state = hostStateWithComponent (*saved.xml, damaged);
        target->setStateInformation (state.getData(), (int) state.getSize());
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
        target->processBlock (buffer, midi);
        EXPECT_EQ (tarvo::test::countBadSamples (buffer), 0);
        EXPECT_TRUE (valuesInRange (target.get()));
        // Lets the ASSERT_TRUE around each call stop at the first failing load and report which
        // bit, size or round it was.
        return ! ::testing::Test::HasFailure();
    };

    for (size_t bit = 0; bit < component.getSize() * 8; ++bit)
    {
        auto flipped = component;
        // Bit 13, for example, is byte 1 with the mask 1 << 5.
        flipped[bit / 8] = (char) (flipped[bit / 8] ^ (1 << (bit % 8)));
        ASSERT_TRUE (loadAndPlay (flipped)) << "bit " << bit;
    }
    // Sizes run from the empty block to one byte short of the whole.
    for (size_t size = 0; size < component.getSize(); ++size)
        ASSERT_TRUE (loadAndPlay (juce::MemoryBlock (component.getData(), size))) << size << " bytes";
    for (int round = 0; round < 500; ++round)
    {
        auto damaged = component;
        // Writes 2 to 17 random bytes at random places; two may land on the same place, and a byte
        // may get the value it had.
        for (int i = 2 + random.nextInt (16); --i >= 0;)
            damaged[(size_t) random.nextInt ((int) damaged.getSize())] = (char) random.nextInt (256);
        ASSERT_TRUE (loadAndPlay (damaged)) << "round " << round;
    }

    // The intact state still restores bit for bit.
    target->setStateInformation (saved.state.getData(), (int) saved.state.getSize());
    juce::MemoryBlock again;
    target->getStateInformation (again);
    const auto againXml = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
    ASSERT_NE (againXml, nullptr);
    EXPECT_EQ (componentText (*againXml), componentText (*saved.xml));
    target->releaseResources();
}

// JUCE's host hands the plug-in whatever block the caller gives it: a block longer than prepared comes out
// as the same block processed in slices of the prepared size.
TEST (StateVst3Host, BlocksLongerThanPreparedSoundAsIfSliced)
{
    HostedPlugin whole (PluginFormatKind::vst3);
    HostedPlugin sliced (PluginFormatKind::vst3);
    ASSERT_TRUE (whole.isLoaded()) << whole.getError();
    ASSERT_TRUE (sliced.isLoaded()) << sliced.getError();
    constexpr int prepared = 32, length = 1000;
    // Both instances need the same value and the same prepared size, or their outputs could not be
    // compared sample for sample.
    for (auto* instance : { &whole.get(), &sliced.get() })
    {
        instance->getParameters()[0]->setValueNotifyingHost (0.8f);
        instance->prepareToPlay (48000.0, prepared);
    }

    juce::AudioBuffer<float> a (2, length), b (2, length);
    tarvo::test::StreamingSignal (48000.0, 0.7f).fill (a);
    // The copy is taken before processing, because processBlock overwrites its input.
    b.makeCopyOf (a);
    juce::MidiBuffer midi;
    whole->processBlock (a, midi);
    for (int offset = 0; offset < length; offset += prepared)
    {
        // The view refers to b's own samples, so each slice is processed in place and b ends up
        // holding the whole output. With 1000 samples there are 31 slices of 32 and a last one of
        // 8.
        juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, offset, juce::jmin (prepared, length - offset));
        sliced->processBlock (view, midi);
    }
    EXPECT_EQ (tarvo::test::countBadSamples (a), 0);
    // The outputs must be identical, without any tolerance.
    EXPECT_EQ (tarvo::test::maxDifference (a, b, length), 0.0f);
    // Two silent outputs would also be equal, so this makes sure that there was sound to compare.
    EXPECT_GT (a.getMagnitude (0, length), 0.01f);
}

TEST (StateVst3Host, HostileMarkupInTheBlobLoadsOrIsRefusedWithoutHanging)
{
    namespace hostile = tarvo::test::hostile;
    HostedPlugin instance (PluginFormatKind::vst3);
    ASSERT_TRUE (instance.isLoaded()) << instance.getError();
    auto* drive = instance->getParameters()[0];

    const HostSave saved (instance.get());
    ASSERT_NE (saved.xml, nullptr);
    ASSERT_TRUE (saved.componentDecoded);
    const auto& component = saved.component;
    // componentWithChunk copies both headers out of this block, so it must be longer than they
    // are.
    ASSERT_GT (component.getSize(), vstwHeaderSize + bankHeaderSize);

    for (const auto& construct : hostile::constructs())
    {
        for (int position = 0; position < hostile::numPositions; ++position)
        {
            const auto where = std::string (construct.name) + " " + hostile::positionName (position);
            SCOPED_TRACE (where);
            // Puts the drive back to 0.25 before every case and delivers it with a block. Without
            // this, the 0.5 of an earlier loaded document would hide a refusal.
            drive->setValueNotifyingHost (0.25f);
            processOneBlock (instance.get());

            // The bank's chunk replaced by the blob of the document.
            const auto blob =
                tarvo::test::blobOf (hostile::document ("PluginState", "drive=\"0.5\"", construct, position));
            const auto state = hostStateWithComponent (*saved.xml, componentWithChunk (component, blob));
            {
                // The watchdog covers the load and the block after it, and its scope ends before
                // the check.
                tarvo::test::Watchdog watchdog ("VST3 setStateInformation, " + where);
                instance->setStateInformation (state.getData(), (int) state.getSize());
                processOneBlock (instance.get());
            }
            // The construct states for each position whether the document should load (0.5) or be
            // refused (0.25 stays).
            EXPECT_FLOAT_EQ (drive->getValue(), construct.loads[(size_t) position] ? 0.5f : 0.25f);
        }
    }
}
