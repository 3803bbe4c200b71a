#pragma once

#include "host/JackToneClient.h"
#include "host/JackdProcess.h"

#include <memory>
#include <string>

namespace tarvo::test
{
/** A JACK server of the test's own (JackdProcess) and the test's own client on it. */
class JackTestServer
{
public:
    /** Starts the server (JackdProcess) and waits for the test's client to join it: then isRunning(). */
    explicit JackTestServer (const juce::File& folder);
    ~JackTestServer();

    JackTestServer (const JackTestServer&) = delete;
    JackTestServer& operator= (const JackTestServer&) = delete;

    bool isRunning() const { return client != nullptr && client->isOpen(); }
    JackToneClient& getClient() const { return *client; }
    juce::String getLog() const { return jackd.getLog(); }
    std::string defaultServerVariable() const { return jackd.defaultServerVariable(); }

private:
    JackdProcess jackd;
    std::unique_ptr<JackToneClient> client;
};
}   // namespace tarvo::test
