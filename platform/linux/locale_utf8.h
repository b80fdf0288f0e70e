// Whether the user's locale encodes text as UTF-8.
#ifndef PLATFORM_LINUX_LOCALE_UTF8_H
#define PLATFORM_LINUX_LOCALE_UTF8_H

namespace xm {

// The first non-empty of LC_ALL, LC_CTYPE and LANG decides. When its name says UTF-8 (or
// utf8, in any case) the answer is yes; otherwise the C library is asked for the codeset of
// that locale. Null and empty values are skipped.
bool LocaleNamesUtf8(const char* lcAll, const char* lcCtype, const char* lang);

// The same for the process environment.
bool LocaleIsUtf8();

}  // namespace xm

#endif
