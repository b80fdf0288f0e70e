#include "app/front_end.h"
#include "platform/console.h"

using namespace xm;

#if defined(XM_OWN_ENTRY_POINT)
// The Windows program starts here rather than in the C runtime (app/CMakeLists.txt).
extern "C" [[noreturn]] void ProgramEntry() {
  ProcessStart();
  ProcessExit(RunFrontEnd());
}
#else
int main() { ProcessExit(RunFrontEnd()); }
#endif
