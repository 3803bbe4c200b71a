#pragma once

#include "state/FloatArrayParameter.h"

namespace morvish
{
/** A set of float arrays of one length, named name0, name1, ...; one element of the state document.
    The group listens to each member it creates. */
class FloatArrayGroup : public FloatArrayParameter::Listener
{
public:
    FloatArrayGroup (const juce::String& groupName, int memberLength);
    ~FloatArrayGroup() override;

    /** A new element tagged with name; the caller owns it. */
    juce::XmlElement* createXml() const;
    void loadFrom (const juce::XmlElement& root);

    void floatArrayChanged (FloatArrayParameter*) override {}

    juce::String name;
    int length = 0;
    juce::OwnedArray<FloatArrayParameter> members;

    /** Members whose attribute a document lacks are still created, up to this many beyond those it carries:
        the count comes from the document and each member costs length floats. */
    static constexpr int maxMembersWithoutValues = 256;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatArrayGroup)
};

}   // namespace morvish
