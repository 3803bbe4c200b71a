/*
 * Saves and reloads the state of the built LV2 plug-in through a host and checks what intact,
 * damaged and hostile states do to an instance. The host's state is text in which one quoted
 * base-64 property holds the processor's own blob. Tests that load a state take a real save, swap
 * that property for text of their own and hand the result to an instance. The outcome is read by
 * saving again and parsing the blob in that save, so the checks see what the processor holds
 * rather than what was sent.
 */
#include "PluginProcessor.h"
#include "state/HostileMarkup.h"
#include "support/HostedPlugin.h"
#include "support/SignalChecks.h"
#include "support/StateBlob.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace
{
using tarvo::test::HostedPlugin;
using tarvo::test::PluginFormatKind;

// The LV2 wrapper stores the plug-in's blob as one string property of the saved state, in JUCE's base-64
// text form ("<byte count>.<characters>").
struct TextSpan
{
    // A start of npos means that nothing was found; callers test it before they use the length.
    size_t start = std::string::npos, length = 0;
};

/** Where the first quoted "<digits>.<base-64 characters>" of the text lies, inside its quotes. */
TextSpan findBlobProperty (const std::string& text)
{
    // The dot is itself a character of JUCE's base-64 alphabet, so it can occur again after the
    // one that ends the byte count.
    const auto isBase64 = [] (char c) { return std::isalnum ((unsigned char) c) != 0 || c == '.' || c == '+'; };
    // Every quote is tried as an opening one, closing quotes included. A wrong guess costs
    // nothing, because the digits, the dot and the final quote must all follow it.
    for (auto quote = text.find ('"'); quote != std::string::npos; quote = text.find ('"', quote + 1))
    {
        auto i = quote + 1;
        while (i < text.size() && std::isdigit ((unsigned char) text[i]) != 0)
            ++i;
        // At least one digit has to come before the dot, which passes over ordinary quoted
        // strings.
        if (i == quote + 1 || i >= text.size() || text[i] != '.')
            continue;
        while (i < text.size() && isBase64 (text[i]))
            ++i;
        // The span leaves both quotes out: for "7.abcdefg" with its opening quote at index 10,
        // start is 11 and length is 9.
        if (i < text.size() && text[i] == '"')
            return { quote + 1, i - quote - 1 };
    }
    return {};
}

/** The saved state with its blob property's text replaced. */
std::string withBlobProperty (std::string saved, const std::string& blobText)
{
    // Text without such a property comes back unchanged.
    const auto span = findBlobProperty (saved);
    if (span.start != std::string::npos)
        saved.replace (span.start, span.length, blobText);
    return saved;
}

juce::String stateText (juce::AudioPluginInstance& instance) { return tarvo::test::stateOf (instance).toString(); }

/** A saved state holding this blob instead, as a project saved with other values holds it. */
std::string withBlob (const std::string& saved, const juce::MemoryBlock& blob)
{
    return withBlobProperty (saved, blob.toBase64Encoding().toStdString());
}

// Reads the processor's document back out of a saved state. The result is null when the property
// is missing, its base-64 does not decode, or the bytes lack the blob's frame, so tests assert on
// it before reading attributes.
std::unique_ptr<juce::XmlElement> documentIn (const juce::String& turtle)
{
    const auto text = turtle.toStdString();
    const auto span = findBlobProperty (text);
    if (span.start == std::string::npos)
        return {};

    juce::MemoryBlock blob;
    if (! blob.fromBase64Encoding (juce::String (text.substr (span.start, span.length))))
        return {};

    if (! tarvo::test::isFramedBlob (blob.getData(), blob.getSize()))
        return {};

    return morvish::ExoAudioProcessor::parseStateBlob (blob.getData(), (int) blob.getSize());
}
}   // namespace

TEST (StateLv2Host, SavedStateRestoresIntoAFreshInstance)
{
    HostedPlugin source (PluginFormatKind::lv2);
    ASSERT_TRUE (source.isLoaded()) << source.getError();
    ASSERT_EQ (source.getNumTypesFound(), 1);

    const auto saved = stateText (source.get());
    auto fresh = documentIn (saved);
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->getStringAttribute ("drive"), "0.0");
    // This is 1/24 as the nearest float, written out with a double's digits.
    EXPECT_EQ (fresh->getStringAttribute ("type"), "0.0416666679084301");

    // A project saved with other values: the same state with the blob of a changed processor.
    DistortionAudioProcessor edited;
    // 0.375 has an exact binary form, so its saved text can be compared literally below. 7/24 has
    // none, which is why "type" is parsed back to a float for its comparison.
    edited.state.getParameter ("drive")->setValue (0.375f);
    edited.state.getParameter ("bypass")->setValue (1.0f);
    edited.state.getParameter ("type")->setValue (7.0f / 24.0f);
    edited.state.presetName = "Project";
    juce::MemoryBlock blob;
    edited.getStateInformation (blob);
    const auto project = withBlob (saved.toStdString(), blob);

    HostedPlugin target (PluginFormatKind::lv2);
    ASSERT_TRUE (target.isLoaded()) << target.getError();
    target->setStateInformation (project.data(), (int) project.size());

    auto restored = documentIn (stateText (target.get()));
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getStringAttribute ("preset"), "Project");
    EXPECT_EQ (restored->getStringAttribute ("drive"), "0.375");
    EXPECT_EQ (restored->getStringAttribute ("bypass"), "1.0");
    EXPECT_EQ (restored->getStringAttribute ("type").getFloatValue(), 7.0f / 24.0f);
}

// The LV2 wrapper sizes the decoded state by the count in front of its base-64 text: a negative count threw
// through the host's call, a huge one allocated that much. Damaged text of every kind, restored through
// lilv: each load is followed by one short block that must be finite.
TEST (StateLv2Host, DamagedStateTextLoadsOrIsIgnoredWithoutHarm)
{
    HostedPlugin source (PluginFormatKind::lv2);
    ASSERT_TRUE (source.isLoaded()) << source.getError();
    ASSERT_EQ (source.getNumTypesFound(), 1);
    const auto saved = stateText (source.get()).toStdString();

    DistortionAudioProcessor edited;
    edited.state.getParameter ("drive")->setValue (0.625f);
    edited.state.getParameter ("type")->setValue (3.0f / 24.0f);
    juce::MemoryBlock blob;
    edited.getStateInformation (blob);
    const auto text = blob.toBase64Encoding().toStdString();
    // The first dot is the one that ends the count; later ones belong to the data.
    const auto dot = text.find ('.');
    ASSERT_NE (dot, std::string::npos);

    HostedPlugin target (PluginFormatKind::lv2);
    ASSERT_TRUE (target.isLoaded()) << target.getError();
    constexpr int blockSize = 16;
    // The target is prepared once and stays so, which means that each load reaches an instance in
    // the middle of playing.
    target->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    tarvo::test::StreamingSignal signal (48000.0);
    const auto loadAndPlay = [&] (const std::string& blobText)
    {
        // Each load starts from the intact save, so damage to the text does not add up, while the
        // target carries its state from one load to the next.
        const auto project = withBlobProperty (saved, blobText);
        target->setStateInformation (project.data(), (int) project.size());
        signal.fill (buffer, blockSize);
        target->processBlock (buffer, midi);
        EXPECT_EQ (tarvo::test::countBadSamples (buffer), 0);
        // Written as two comparisons that must hold, so a NaN fails as well.
        for (auto* parameter : target->getParameters())
            EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f);
        // The EXPECT checks do not leave the lambda. Returning the failure state lets the
        // ASSERT_TRUE around each call stop the test at the first bad load and name it.
        return ! ::testing::Test::HasFailure();
    };

    const auto characters = text.substr (dot + 1);
    // The counts cover both ends of a signed 32-bit integer, the largest unsigned one, one that
    // needs more than 32 bits, none at all, and a small one behind zeros. The characters' own
    // number is also wrong as a count, since each of them carries only six bits of a byte.
    for (const auto& count :
         std::vector<std::string>{ "-5", "-1", "-2147483648", "4294967295", "99999999999999", "2147483647",
                                   "2000000000", std::to_string (characters.size()), "", "00000000000000000007" })
        ASSERT_TRUE (loadAndPlay (count + "." + characters)) << count;
    // No dot, a dot alone, a count of zero without data, and a count without its dot.
    for (const auto& other :
         { std::string ("noDotAtAll"), std::string ("."), std::string ("0."), text.substr (0, dot) })
        ASSERT_TRUE (loadAndPlay (other)) << other;

    // Every character of the text replaced by another base-64 character, and every cut.
    static constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    for (size_t i = dot + 1; i < text.size(); ++i)
    {
        auto damaged = text;
        const auto* at = std::strchr (alphabet, damaged[i]);
        // Takes the next character of the alphabet, so 'Z' becomes 'a'. After '+' comes the
        // array's terminating null, so '+' becomes 'A'. Length and count of the text stay as they
        // were.
        damaged[i] = at != nullptr && at[1] != 0 ? at[1] : 'A';
        ASSERT_TRUE (loadAndPlay (damaged)) << "character " << i;
    }
    // Cuts fall at 0, 3, 6 and so on; the shortest ones end before or inside the count.
    for (size_t size = 0; size < text.size(); size += 3)
        ASSERT_TRUE (loadAndPlay (text.substr (0, size))) << size << " characters";

    // And the intact text still restores the edited values.
    ASSERT_TRUE (loadAndPlay (text));
    auto restored = documentIn (stateText (target.get()));
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getStringAttribute ("drive"), "0.625");
    target->releaseResources();
}

// Values outside 0..1 from the host reach the processor limited to 0..1 (and are saved so); a value that is
// not a number is ignored.
TEST (StateLv2Host, ValuesOutsideZeroToOneAreLimited)
{
    HostedPlugin instance (PluginFormatKind::lv2);
    ASSERT_TRUE (instance.isLoaded()) << instance.getError();
    ASSERT_EQ (instance.getNumTypesFound(), 1);
    instance->prepareToPlay (48000.0, 16);
    auto* amount = instance.findParameter ("Amount");
    ASSERT_NE (amount, nullptr);

    juce::AudioBuffer<float> buffer (2, 16);
    juce::MidiBuffer midi;
    // The order of the rows matters: the NaN row expects the 0.0 that the row before it left
    // behind.
    for (auto [value, wanted] : { std::pair{ 1.7f, "1.0" },
                                  { 0.25f, "0.25" },
                                  { -3.0f, "0.0" },
                                  { std::numeric_limits<float>::quiet_NaN(), "0.0" } })
    {
        amount->setValue (value);
        buffer.clear();
        // An LV2 plug-in reads its control ports while it runs a block, so the state is saved only
        // after one.
        instance->processBlock (buffer, midi);
        EXPECT_EQ (tarvo::test::countBadSamples (buffer), 0);
        auto saved = documentIn (stateText (instance.get()));
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getStringAttribute ("drive"), wanted) << value;
    }
    instance->releaseResources();
}

TEST (StateLv2Host, HostileMarkupInTheBlobLoadsOrIsRefusedWithoutHanging)
{
    namespace hostile = tarvo::test::hostile;
    HostedPlugin instance (PluginFormatKind::lv2);
    ASSERT_TRUE (instance.isLoaded()) << instance.getError();
    ASSERT_EQ (instance.getNumTypesFound(), 1);
    const auto saved = stateText (instance.get()).toStdString();

    auto projectWith = [&saved] (const juce::String& document)
    { return withBlob (saved, tarvo::test::blobOf (document)); };
    // Loaded ahead of every case, so a refused document shows as 0.25 and a loaded one as 0.5,
    // whatever the case before it did.
    const auto before = projectWith ("<PluginState drive=\"0.25\"/>");

    for (const auto& construct : hostile::constructs())
    {
        for (int position = 0; position < hostile::numPositions; ++position)
        {
            const auto where = std::string (construct.name) + " " + hostile::positionName (position);
            SCOPED_TRACE (where);
            instance->setStateInformation (before.data(), (int) before.size());

            const auto project = projectWith (hostile::document ("PluginState", "drive=\"0.5\"", construct, position));
            {
                // The inner scope limits the watchdog to the load itself.
                tarvo::test::Watchdog watchdog ("LV2 setStateInformation, " + where);
                instance->setStateInformation (project.data(), (int) project.size());
            }

            auto restored = documentIn (stateText (instance.get()));
            ASSERT_NE (restored, nullptr);
            EXPECT_EQ (restored->getStringAttribute ("drive"), construct.loads[(size_t) position] ? "0.5" : "0.25");
        }
    }
}
