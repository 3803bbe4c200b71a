/*
 * Rebuilds a set of float arrays from one child element and writes it back, with the member count
 * in size and each list under its member's name.
 */
#include "state/FloatArrayGroup.h"

#include "state/StateText.h"

namespace morvish
{
FloatArrayGroup::FloatArrayGroup (const juce::String& groupName, int memberLength)
    : name (groupName), length (memberLength)
{
}

FloatArrayGroup::~FloatArrayGroup()
{
    for (auto* member : members)
        member->removeListener (this);
}

juce::XmlElement* FloatArrayGroup::createXml() const
{
    auto* xml = new juce::XmlElement (name);
    xml->setAttribute ("size", members.size());

    for (auto* member : members)
        xml->setAttribute (member->name, member->getAsString());

    return xml;
}

void FloatArrayGroup::loadFrom (const juce::XmlElement& root)
{
    auto* xml = findChildIgnoringCase (root, name);
    if (xml == nullptr || xml->getTagName() != name)
        return;

    // Deletes the old members, so pointers to them held elsewhere end here.
    members.clear();

    auto n = readIntAttribute (*xml, "size", 0);
    if (n < 1)
        return;

    // A size of 1000 in an element with 3 attributes is cut to 259.
    n = juce::jmin (n, xml->getNumAttributes() + maxMembersWithoutValues);

    for (int i = 0; i < n; ++i)
    {
        auto* member = members.add (new FloatArrayParameter (name + juce::String (i), length, true));
        member->setFromString (xml->getStringAttribute (member->name));
        // Added after the values are set, so the restore does not call the group back.
        member->addListener (this);
    }
}

}   // namespace morvish
