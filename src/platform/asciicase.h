// The one case fold of the program: A-Z and a-z are one letter, every other
// byte (digits, signs, CP437 umlauts) is only itself. Names typed in any case,
// option letters, the case rule of the file layer, wildcards and the names
// of character sets all compare through it. It calls nothing, so every layer
// may include it.
#pragma once

// c with a-z made A-Z; every other byte as it is.
inline char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// True when a and b are equal ignoring ASCII case (umlauts compare exactly).
inline bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (UpperAscii(*a) != UpperAscii(*b)) return false;
  return *a == *b;
}
