/*
 * Decides whether the user's locale is UTF-8. The first non-empty of LC_ALL, LC_CTYPE and LANG is
 * checked by its name first. Only a name without utf-8 or utf8 in it leads to a lookup through
 * newlocale and nl_langinfo_l.
 */
#include "platform/linux/locale_utf8.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace xm {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ContainsIgnoringCase(const char* text, const char* word) {
  size_t length = std::strlen(word);
  for (; *text; ++text) {
    size_t i = 0;
    while (i < length && text[i] && LowerAscii(text[i]) == word[i]) ++i;
    if (i == length) return true;
  }
  return false;
}

bool CodesetOfLocaleIsUtf8(const char* name) {
  // Asks without leaving the process in that locale.
  locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  const char* codeset = nl_langinfo_l(CODESET, locale);
  bool utf8 = codeset && (ContainsIgnoringCase(codeset, "utf-8") || ContainsIgnoringCase(codeset, "utf8"));
  freelocale(locale);
  return utf8;
}

}  // namespace

bool LocaleNamesUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  const char* name = nullptr;
  for (const char* candidate : {lcAll, lcCtype, lang}) {
    if (candidate && *candidate) {
      name = candidate;
      break;
    }
  }
  // No variable is set, or all are empty, so the C library falls back to its default locale.
  if (!name) return false;  // the C locale
  if (ContainsIgnoringCase(name, "utf-8") || ContainsIgnoringCase(name, "utf8")) return true;
  return CodesetOfLocaleIsUtf8(name);
}

bool LocaleIsUtf8() { return LocaleNamesUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")); }

}  // namespace xm
