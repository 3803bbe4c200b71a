#include "host/JackTestServer.h"

namespace tarvo::test
{
JackTestServer::JackTestServer (const juce::File& folder) : jackd (folder)
{
    // A client that joins is the proof that the server accepts clients; failed attempts return at once.
    if (jackd.isStarted())
        jackd.getProcess().waitFor (
            [this]
            {
                client = std::make_unique<JackToneClient> (jackd.getName());
                if (! client->isOpen())
                    client = nullptr;
                return client != nullptr;
            },
            std::chrono::seconds (120));
}

// The client leaves before the server ends.
JackTestServer::~JackTestServer() { client = nullptr; }
}   // namespace tarvo::test
