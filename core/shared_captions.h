// The captions and messages that several windows and the calculation share.
#pragma once

namespace core {

// Adds the shared captions to the caption dictionary; may run again.
void RegisterSharedCaptions();

}  // namespace core
