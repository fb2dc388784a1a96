#include "runtime/process_deadline.hpp"

#include <cstdlib>
#include <thread>

namespace brivane::runtime {

void end_process_after(std::chrono::milliseconds bound, int status) {
  // Detached: it uses nothing that the ordinary end of the process destroys.
  std::thread([bound, status] {
    std::this_thread::sleep_for(bound);
    std::_Exit(status);
  }).detach();
}

}  // namespace brivane::runtime
