#include "app/front_end.h"
#include "platform/console.h"

int main() { ProcessExit(RunFrontEnd()); }
