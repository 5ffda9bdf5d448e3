#pragma once

#include <string>

namespace demo {

// The demo update is signed with a demo key kept in the demo content; it is public and
// good for nothing but the demo.

// Base64 of the demo key's 32-byte public half: what the demo run sets as the program's
// update key (VELKORIN_UPDATE_KEY).
std::string demoUpdatePublicKey();
// The raw 64-byte Ed25519 signature of data under the demo key.
std::string signWithDemoKey(const std::string &data);

} // namespace demo
