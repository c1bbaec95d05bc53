// Scanning one deck line: line reading and normalization, keywords (FNAME) and values (VALU).
#pragma once

#include <istream>
#include <string>

#include "state/state.h"

namespace deck {

constexpr int kLineWidth = 72;
constexpr int kEndOfLine = 99;  // cursor value once the line is used up

// Reads the next physical line and keeps exactly its first 72 columns, blank-padded.
// Returns false at end of file (or on a read error, which a state::LineFile tells).
bool read72(std::istream& in, std::string& BY);

// Normalizes a 72-column line in place: raises a..z, blanks TABs and (when
// blank_comments) everything from the first "!". Returns false for a comment line
// (column 1 not A..Z). PNAME gets the card name; start the column where it ends.
bool normalize(std::string& BY, bool blank_comments, std::string& PNAME, int& start);

// Finds the next keyword from column I. VNAME gets it (it may be longer than the
// 10 columns a keyword holds; callers reject such names), or I becomes 99.
// With `stray`, a token between items that is no item is not passed over: a bare number (the
// digits after a decimal comma, NREAL=3,476), a word without "=", text glued to a value. It
// comes back in *stray, with VNAME empty and I = 99; the caller rejects the card.
void FNAME(const std::string& BY, int& I, std::string& VNAME, std::string* stray = nullptr);

// The note shown under the card error of such a token.
constexpr const char* kNotAnItemNote =
    " > Every item is KEYWORD=value. A decimal comma splits a number (NREAL=3,476 reads as"
    " NREAL=3 and 476): write 3.476.";

// After a card error on the line last read from `in`: when that line went on past column 72,
// ERR.NOTE says that only columns 1 to 72 are read.
void note_cut_line(state::State& s, const state::LineFile& in);

enum class ValueStatus {
  Ok,       // VALUE and/or CHVAL hold the item's value
  Missing,  // nothing but blanks and commas up to column 72
  Invalid,  // a character the number syntax does not allow, or an unclosed text
};

// Reads the value after the "=" that FNAME found. A value that reaches column 72 is
// reported on the screen and ends the program through the exit prompt.
// Invalid: a character other than a digit in a number (a "+", a second ".", letters), a
// number without digits or with more than 15, an exponent without its digit, a result
// outside the double range, a text longer than 10 characters or without its closing
// quote. Missing and Invalid leave VALUE unchanged; callers reject the item.
// A number is scaled in single precision (0.83 reads as 0.829999983...) unless the case reads
// exact numbers (KASETS.EXACT = 1): then VALUE is the double nearest its decimal value.
ValueStatus VALU(state::State& s, int& I, const std::string& BY, double& VALUE, std::string& CHVAL);
// The same; quoted tells a quoted text value (CHVAL holds it, perhaps empty).
ValueStatus VALU(state::State& s, int& I, const std::string& BY, double& VALUE, std::string& CHVAL,
                 bool& quoted);

// Reads the value after the "=" that FNAME found as a word, for items that take a name or a
// path: a quoted text (blanks allowed inside, any length up to column 72) or the characters
// up to the next blank, comma or "!". first and last: its columns, without the quotes (last is
// first - 1 for ''); I: the column after it. Missing: nothing after the "=". Invalid: a quote
// not closed by column 72, or a word that reaches column 72 (it may go on past the columns
// read).
ValueStatus word_value(int& I, const std::string& BY, int& first, int& last);

// The integer part of a value (truncated toward zero); false when it does not fit an int.
bool int_value(double VALUE, int& out);

}  // namespace deck
