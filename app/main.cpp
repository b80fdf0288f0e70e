#include "app/front_end.h"
#include "platform/console.h"

using namespace xm;

int main() { ProcessExit(RunFrontEnd()); }
