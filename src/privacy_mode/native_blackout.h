// The native privacy-mode module: blacks out every online display through its gamma tables,
// blocks local input with an event tap, and keeps displays black across reconfigurations.
// The macOS privacy-mode back end is its only caller. Diagnostics go to the system log only.
// Its tap, monitor and deferred shutdown run on the main queue and run loop, so they need a
// process whose main thread services them.
#pragma once

// Turns privacy mode on or off; true on success. Turning on while on, or off while off, does
// nothing and succeeds. May be called from any thread: off the main thread the whole call is
// handed to the main queue, and the caller waits without holding the module's lock.
extern "C" bool MacSetPrivacyMode(bool on);
