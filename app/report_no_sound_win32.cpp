// The Windows console shows no line about the sound: the program stays silent, as ever.
#include "app/front_end.h"

namespace xm {

void ReportNoSound() {}

}  // namespace xm
