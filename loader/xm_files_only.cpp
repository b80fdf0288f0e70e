// The program's own loader for files without the XM magic text: its song is an XM file, so it
// carries no other format (the library's loads take MOD files: other_formats.cpp).
#include "loader/other_formats.h"

namespace xm {

bool ParseOtherFormat(Module*, XmReader* reader, uint8_t*, int32_t) { return Refuse(reader, XM_LOAD_NOT_XM); }

}  // namespace xm
