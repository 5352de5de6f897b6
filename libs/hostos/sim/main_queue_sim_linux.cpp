// Which thread is the main one, for the simulated main queue: the kernel's thread id, which
// only Linux gives this way.
#include <sys/syscall.h>
#include <unistd.h>

#include "libs/hostos/sim/main_queue_sim.h"

namespace hostos::sim {

// The kernel gives the process's first thread the process id as its thread id.
bool SimMainQueue::is_main_thread() { return ::syscall(SYS_gettid) == ::getpid(); }

}  // namespace hostos::sim
