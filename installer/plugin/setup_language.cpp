/*
 * Picks the setup's language in one walk over the offered list. Each number is compared with the
 * user's by its low 10 bits, the primary language, and for Chinese and Portuguese also by the
 * sublanguage above them. The first match ends the walk; without one, the first number read is the
 * answer.
 */
#include "setup_language.h"

namespace {

constexpr unsigned short primary_mask = 0x3ff;
constexpr unsigned short chinese = 0x04;
constexpr unsigned short portuguese = 0x16;
constexpr unsigned short portugal = 0x02;

unsigned short sublanguage(unsigned short language)
{
    return static_cast<unsigned short>(language >> 10);
}

// Taiwan, Hong Kong, Macao, and Traditional Chinese without a country.
bool traditional_chinese(unsigned short language)
{
    unsigned short country = sublanguage(language);
    return country == 0x01 || country == 0x03 || country == 0x05 || country == 0x1f;
}

bool same_written_language(unsigned short one, unsigned short other)
{
    if ((one & primary_mask) != (other & primary_mask))
        return false;
    if ((one & primary_mask) == chinese)
        return traditional_chinese(one) == traditional_chinese(other);
    // Every sublanguage but 0x02 counts as Brazil's: 2070 (0x0816) gives 2 and 1046 (0x0416) gives
    // 1, so they differ.
    if ((one & primary_mask) == portuguese)
        return (sublanguage(one) == portugal) == (sublanguage(other) == portugal);
    return true;
}

// The next number of the list, at most 65535; false at its end or on
// anything else.
bool next_language(const wchar_t** list, unsigned short* language)
{
    while (**list == L' ')
        ++*list;
    if (**list < L'0' || **list > L'9')
        return false;
    unsigned long number = 0;
    while (**list >= L'0' && **list <= L'9') {
        number = number * 10 + static_cast<unsigned long>(**list - L'0');
        // Checked at each digit, so the sum cannot overflow; a number too large ends the whole
        // list.
        if (number > 0xffff)
            return false;
        ++*list;
    }
    *language = static_cast<unsigned short>(number);
    return true;
}

} // namespace

unsigned short setup_language(unsigned short user_language, const wchar_t* offered)
{
    unsigned short first = 0;
    unsigned short language = 0;
    while (next_language(&offered, &language)) {
        if (first == 0)
            first = language;
        if (same_written_language(language, user_language))
            return language;
    }
    return first;
}
