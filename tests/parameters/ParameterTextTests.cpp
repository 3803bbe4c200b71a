// Texts both ways for each kind of parameter: what the host and the GUI show, and what typed text sets.
#include <gtest/gtest.h>

#include "parameters/ExoAudioParameter.h"
#include "parameters/OnOffParameter.h"
#include "parameters/PercentParameter.h"
#include "parameters/StringListParameter.h"

using morvish::ExoAudioParameter;

namespace
{
// Eight names for a range that runs to 24: choice n, counted from one, sits at normalised n / 24,
// so "TarvoX" is 8 / 24 and the values above it have no name.
const juce::StringArray typeNames{ "Clean", "Tube", "Tube 2", "Hard", "Soft", "Sinner", "Sinner2", "TarvoX" };

std::unique_ptr<ExoAudioParameter> makeType()
{
    // After the id and name come default, start, end, interval and skew, all in real units:
    // default 1, range 0 to 24 in whole steps, no skew.
    return std::make_unique<morvish::StringListParameter> ("type", "Type", 1.0f, 0.0f, 24.0f, 1.0f, 1.0f, typeNames);
}

std::unique_ptr<ExoAudioParameter> makeAmount()
{
    // The range is 0 to 1 with no interval, so the real value equals the normalised one and the
    // percent sign is a matter of text alone.
    return std::make_unique<morvish::PercentParameter> ("drive", "Amount", 0.0f, 0.0f, 1.0f, 0.0f, 1.0f);
}

std::unique_ptr<ExoAudioParameter> makeBypass()
{
    return std::make_unique<morvish::OnOffParameter> ("bypass", "Bypass", 0.0f, 0.0f, 1.0f, 0.0f, 1.0f);
}

struct TextCase
{
    // Host-side value from 0 to 1, not the real one; a few cases go outside that range on purpose.
    float normalised;
    const char* text;
};

/** The host asks for the text of any value, whatever the current one; the current value shows the same. */
void expectTexts (ExoAudioParameter& p, std::initializer_list<TextCase> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << p.getName (0) << " at " << c.normalised);
        // Parks the current value somewhere else first, so a getText that read the current value
        // instead of its argument would fail. The case 0.5 needs another parking place, hence
        // 0.25.
        p.setValue (c.normalised == 0.5f ? 0.25f : 0.5f);
        EXPECT_EQ (p.getText (c.normalised, 100), c.text);
        p.setValue (c.normalised);
        EXPECT_EQ (p.getCurrentValueAsText(), c.text);
    }
}

struct ParseCase
{
    const char* text;
    float expected;
};

void expectParsed (const ExoAudioParameter& p, std::initializer_list<ParseCase> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << p.getName (0) << " \"" << c.text << "\"");
        // Expected values are normalised, whatever unit the text was typed in.
        EXPECT_NEAR (p.getValueForText (c.text), c.expected, 1.0e-6f);
    }
}
}   // namespace

TEST (ParameterText, PercentShowsTheNormalisedValueWithOneDecimal)
{
    auto amount = makeAmount();
    // The last two cases pin the rounding: 0.0004 is 0.04 percent and shows as 0.0, while 0.9996
    // is 99.96 percent and rounds up to 100.0.
    expectTexts (*amount, { { 0.0f, "0.0%" },
                            { 0.25f, "25.0%" },
                            { 0.5f, "50.0%" },
                            { 1.0f, "100.0%" },
                            { 0.123f, "12.3%" },
                            { 0.0004f, "0.0%" },
                            { 0.9996f, "100.0%" } });
}

TEST (ParameterText, OnOffIsOnForEveryValueButZero)
{
    auto bypass = makeBypass();
    // There is no threshold at one half: 1.0e-7 and even -0.5 count as on, because only zero means
    // off.
    expectTexts (*bypass, { { 0.0f, "Off" }, { 1.0f, "On" }, { 0.3f, "On" }, { 1.0e-7f, "On" }, { -0.5f, "On" } });

    bypass->setValue (0.0f);
    EXPECT_EQ (bypass->getText (1.0f, 100), "On");
}

TEST (ParameterText, StringListIsOneBasedWithEmptyTextOutsideTheChoices)
{
    auto type = makeType();
    // The value times 24 gives the ranged number, and one less gives the index, rounded to the
    // nearest. So 1.6 becomes index 0.6, rounds to 1 and shows "Tube"; 0.4 becomes -0.6, rounds to
    // -1 and shows nothing.
    expectTexts (*type, {
                            { 0.0f, "" },   // ranged 0
                            { 1.0f / 24, "Clean" },
                            { 2.0f / 24, "Tube" },
                            { 3.0f / 24, "Tube 2" },
                            { 4.0f / 24, "Hard" },
                            { 5.0f / 24, "Soft" },
                            { 6.0f / 24, "Sinner" },
                            { 7.0f / 24, "Sinner2" },
                            { 8.0f / 24, "TarvoX" },
                            { 9.0f / 24, "" },
                            { 1.0f, "" },
                            { 1.5f / 24, "Clean" },   // 0.5 rounds to the even index 0
                            { 0.1875f, "Soft" },      // ranged 4.5: index 3.5 rounds up, not down
                            { 1.6f / 24, "Tube" },
                            { 0.4f / 24, "" },
                        });
}

TEST (ParameterText, TypedPercentIsReadInPercent)
{
    auto amount = makeAmount();
    // The leading number counts, is divided by 100 and is held within 0 to 1: "12abc" gives 0.12,
    // and "1e9" is read with its exponent and ends at 1. Text that does not start with a number
    // gives 0, as "%50" does, and so do "nan" and "inf".
    expectParsed (*amount, { { "50", 0.5f },
                             { "50%", 0.5f },
                             { "50.0%", 0.5f },
                             { "  25.0 %", 0.25f },
                             { "0", 0.0f },
                             { "100", 1.0f },
                             { "12abc", 0.12f },
                             { ".5", 0.005f },
                             { "150", 1.0f },
                             { "-10", 0.0f },
                             { "1e9", 1.0f },
                             { "abc", 0.0f },
                             { "", 0.0f },
                             { "%50", 0.0f },
                             { "nan", 0.0f },
                             { "inf", 0.0f } });
}

TEST (ParameterText, TypedSwitchTakesOnOffOrANumber)
{
    auto bypass = makeBypass();
    // Words match in either case and with spaces around them. A number is clamped but not snapped,
    // so "0.3" stays 0.3 although it would show as "On"; an unknown word gives 0.
    expectParsed (*bypass, { { "On", 1.0f },
                             { "off", 0.0f },
                             { " ON ", 1.0f },
                             { "1", 1.0f },
                             { "0", 0.0f },
                             { "0.3", 0.3f },
                             { "2", 1.0f },
                             { "-1", 0.0f },
                             { "yes", 0.0f },
                             { "", 0.0f } });
}

TEST (ParameterText, TypedChoiceTakesANameOrItsNumber)
{
    auto type = makeType();
    // A typed number is the one-based choice, so "3" and "tube 2" both give 3 / 24. Numbers past
    // the names are still accepted up to 24, and "99" is clamped there. An unknown name gives 0,
    // the value whose text is empty.
    expectParsed (*type, { { "Clean", 1.0f / 24 },
                           { "TarvoX", 8.0f / 24 },
                           { "tube 2", 3.0f / 24 },
                           { " Soft ", 5.0f / 24 },
                           { "3", 3.0f / 24 },
                           { "24", 1.0f },
                           { "99", 1.0f },
                           { "0", 0.0f },
                           { "-1", 0.0f },
                           { "Fuzz", 0.0f },
                           { "", 0.0f } });
}

TEST (ParameterText, TypedNumberForTheBaseIsInRealUnits)
{
    // On a range of 0 to 24, "12abc" is 12 / 24 = 0.5 and "48" is clamped to 1.
    ExoAudioParameter p ("p", "P", 0.0f, 0.0f, 24.0f, 1.0f, 1.0f);
    expectParsed (p, { { "12abc", 0.5f },
                       { "  6", 0.25f },
                       { "+6", 0.25f },
                       { "-6", 0.0f },
                       { "48", 1.0f },
                       { "abc", 0.0f },
                       { "", 0.0f } });

    // With a skew of 0.5 the proportion is raised to that power: 25 of 100 is 0.25, whose square
    // root is 0.5. A linear reading would give 0.25.
    ExoAudioParameter skewed ("s", "S", 0.0f, 0.0f, 100.0f, 0.0f, 0.5f);
    expectParsed (skewed, { { "25", 0.5f } });
}

TEST (ParameterText, EveryShownTextReadsBackToItsValue)
{
    auto amount = makeAmount();
    for (const auto v : { 0.0f, 0.125f, 0.25f, 0.5f, 0.999f, 1.0f })
    {
        amount->setValue (v);
        // One decimal of a percent is a step of 0.001 in the normalised value, so rounding the
        // text can lose at most half of that.
        EXPECT_NEAR (amount->getValueForText (amount->getCurrentValueAsText()), v, 0.0005f) << v;
    }

    auto type = makeType();
    // Starts at 1 and ends at the last name, because the values outside show an empty text, which
    // reads back as 0.
    for (int n = 1; n <= typeNames.size(); ++n)
    {
        const auto v = (float) n / 24.0f;
        type->setValue (v);
        EXPECT_FLOAT_EQ (type->getValueForText (type->getCurrentValueAsText()), v) << n;
    }

    auto bypass = makeBypass();
    // Only the two ends survive the round trip: 0.3 shows as "On", which reads back as 1.
    for (const auto v : { 0.0f, 1.0f })
    {
        bypass->setValue (v);
        EXPECT_FLOAT_EQ (bypass->getValueForText (bypass->getCurrentValueAsText()), v) << v;
    }
}
