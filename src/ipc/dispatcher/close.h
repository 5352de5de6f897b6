// What a close request does to the process: the held keys are let go, privacy mode is lifted
// when this is the server side, and the main process hands over to a new instance of the
// application before it ends. Nothing of the process runs after it.
#pragma once

#include <boost/asio/awaitable.hpp>

namespace libtessavar::ipc {

// Never returns: the process ends with status 255, after the held keys are released and, on
// the server side ("--server"), privacy mode is switched off. The main process first removes its
// main channel's socket, waits 1.5 s, asks for a new instance of the application bundle (once per
// process, however many closes come), waits 0.3 s and asks the GUI to quit; other connections are
// served during both waits.
boost::asio::awaitable<void> close_process();

// The steps of every close before the process may end: its log line, the release of held
// keys and, on the server side, privacy mode off for connection 0. Apart from close_process
// so tests can see them with the process still alive.
void begin_close();

// Removes the socket of the user's main channel through a handle on its folder, so a link
// planted in the folder's path never makes it remove something elsewhere. Failures are
// ignored: the process is about to end either way.
void remove_main_channel_socket();

}  // namespace libtessavar::ipc
