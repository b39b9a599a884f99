// Code page 437, the PC's screen character set, and its Unicode glyphs. The program keeps
// CP437 bytes everywhere; only the terminal backend translates, at output (byte to glyph)
// and at input (typed character to byte), through the one table in cp437.cpp.
#pragma once
#include <cstdint>

// The glyph shown for a byte: the graphic glyphs for 1..31 and 127 (1 is U+263A), the
// accented letters, box and block characters for 128..255 (205 is U+2550); 0 shows as a
// blank and 255 as a no-break space.
char32_t Cp437ToUnicode(uint8_t byte);

// The byte for a typed character. True with byte set when CP437 has the character as a
// byte that types as itself: 32..126 and 128..255. Characters whose glyph sits on a
// control code (U+263A is 1, U+2302 is 127) are refused, so that typing a glyph never
// acts as a control key. A few look-alikes are accepted too (Greek beta for 225, Greek mu
// for 230, the ohm sign for 234). False, byte unchanged, for every other character.
bool UnicodeToCp437(char32_t ch, uint8_t& byte);

// Writes the UTF-8 form of the byte's glyph to out (at least 4 bytes); returns its length.
int Cp437ToUtf8(uint8_t byte, char* out);
