// Which of LC_ALL, LC_CTYPE and LANG decides, and what counts as UTF-8.
#include <gtest/gtest.h>

#include "platform/linux/locale_utf8.h"

using namespace xm;

namespace {

// The first of LC_ALL, LC_CTYPE and LANG that is set and non-empty decides, and those after it are
// not consulted. "C" in LC_ALL gives false even though LANG names UTF-8. "utf8", "Utf-8" and
// "UTF-8" all count. All unset or all empty gives false.
TEST(LocaleUtf8, FirstNonEmptyVariableDecides) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "en_US.utf8", true},
      {nullptr, "de_DE.Utf-8", "C", true},
      {"", "", "C.UTF-8", true},  // empty values are skipped
      {"C", nullptr, "C.UTF-8", false},
      {"POSIX", "C.UTF-8", "C.UTF-8", false},
      {nullptr, "C", "C.UTF-8", false},
      {nullptr, nullptr, nullptr, false},
      {"", "", "", false},
      {nullptr, nullptr, "C", false},
  };
  // Unset variables print as "(unset)", so a failure shows which of the three was null.
  for (const Case& c : cases)
    EXPECT_EQ(LocaleNamesUtf8(c.lcAll, c.lcCtype, c.lang), c.utf8)
        << (c.lcAll ? c.lcAll : "(unset)") << " / " << (c.lcCtype ? c.lcCtype : "(unset)") << " / "
        << (c.lang ? c.lang : "(unset)");
}

}  // namespace
