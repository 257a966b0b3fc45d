#pragma once

// The language of the setup's texts for a user whose Windows shows its
// texts in `user_language` (a LANGID), from `offered`, the setup's languages
// as decimal LANGIDs separated by blanks, the first one for every other
// ("1033 1031 ..."): the offered one of the same written language, else the
// first. A language is written alike in all its countries (German in
// Austria, French in Canada, Spanish in Mexico), but Chinese (Simplified in
// China and Singapore, Traditional in Taiwan, Hong Kong and Macao) and
// Portuguese (Brazil's spelling and Portugal's). 0 when `offered` holds no
// language.
unsigned short setup_language(unsigned short user_language, const wchar_t* offered);
