// Code page 437, the PC's character set, in which every text of the data files is kept,
// and its Unicode glyphs. The program keeps CP437 bytes everywhere; only the edges
// translate: the terminal backend at output (byte to glyph) and at input (typed character
// to byte), qrkdb and the import for the texts they read and write, all through the one
// table in cp437.cpp.
#pragma once
#include <cstdint>

namespace text {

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

// The byte a character of a text stands for when the text is stored: every character
// UnicodeToCp437 takes, and the glyphs of the control codes 1..31 and 127 (U+263A is 1),
// as the screen shows those bytes. Not the glyphs of 9, 10, 13 and 26: in a stored text
// they are the tab, the line end and the end of the text, so that glyph would change the
// text's layout or end it. False, byte unchanged, for every other character.
bool TextCharToCp437(char32_t ch, uint8_t& byte);

// Writes the UTF-8 form of the byte's glyph to out (at least 4 bytes); returns its length.
int Cp437ToUtf8(uint8_t byte, char* out);

// The lower-case letter of an upper-case one (A to a, Ä to ä, Σ to σ), as far as code
// page 437 has both; every other byte as it is.
uint8_t Cp437Lower(uint8_t byte);

// The byte of a letter's other case (the small letter of a capital, the capital of a small
// one), where code page 437 has that one: I with diaeresis, which it lacks, gives the byte
// of i with diaeresis. False, byte unchanged, for every other character. A search that
// lets letter case differ takes a letter this way when the code page lacks it itself.
bool OtherCaseToCp437(char32_t ch, uint8_t& byte);

}  // namespace text
