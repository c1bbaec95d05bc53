// Working state of one deck read and the card vocabularies the reader applies.
#pragma once

#include <string>
#include <string_view>

#include "scan/scan.h"
#include "state/state.h"

namespace deck {

// Counters and pending values that live for one RDNPT call.
struct Reader {
  int QCNT = 1;              // mode slot that QZMR and QZMI fill
  int KMCNT = 0;             // KM items so far
  int Y1CNT = 0, Y2CNT = 1;  // slot of the next YESTI
  int XCNT = 0, LLCNT = 0;   // XCUTOF and LCUTOF items so far
  int SL = 0;                // slice that Y and DY address
  double YESTR = 0;          // real parts waiting for their imaginary part
  double YB1R = 0, ZB1R = 0, YB2R = 0, ZB2R = 0;
  int LOOPN = 1;           // current layer-sweep level
  int LINE = 0;            // layer counter handed to the structure builder
  bool STRUCTFL = false;   // a LAYER card was seen
  bool EDITLAYER = false;  // the editor's scratch file was read as well
};

// One item of a card line as the scanners deliver it.
struct Item {
  std::string name;
  double value = 0;
  std::string chval;
  bool quoted = false;
  ValueStatus status = ValueStatus::Missing;

  // A plain number (a "^n" reference counts as its number).
  bool number() const { return status == ValueStatus::Ok && !quoted; }
  // A number that fits an integer field, truncated toward zero.
  bool integer(int& out) const { return number() && int_value(value, out); }
};

// What applying an item did.
enum class Applied {
  Done,     // stored; go on with the line
  EndLine,  // stored; the rest of the line is not read
  Reject,   // unknown keyword or unusable value: the card's error
  Failed,   // refused with a message of its own, already in ERR
};

// Control cards.
Applied case_item(state::State& s, Reader& r, const Item& it);
Applied modcon_item(state::State& s, Reader& r, const Item& it);
Applied output_item(state::State& s, const Item& it);
// GAMOUT: GAMALL and COMPGAM; the LAYGAM list is read from the line by gamout_laygam.
Applied gamout_item(state::State& s, const Item& it);
bool gamout_takes_value(std::string_view name);
// Reads the LAYGAM list that follows the "=" after column I; I ends before the next keyword.
Applied gamout_laygam(state::State& s, const std::string& BY, int& I);
// Sorts LOOP.LAYOUT(1..LAYCNT) into ascending order (stable).
void sort_layout(state::State& s);

// THRESH: MODTH, CAVL, R1, R2; LAYTH=a-b is read from the line by thresh_layth (I ends after
// it). thresh_check runs once the deck and its stack are read: false, with ERR set, when the
// card (or OUTPUT GTH) cannot apply to the deck.
Applied thresh_item(state::State& s, const Item& it);
Applied thresh_layth(state::State& s, const std::string& BY, int& I);
bool thresh_check(state::State& s);

// Sweep cards. The level is taken from columns 6 and 7 first; false with ERR set when the
// level is unusable.
bool loopx_level(state::State& s, Reader& r, const std::string& BY);
bool loopz_level(state::State& s, const std::string& BY);
Applied loopx_item(state::State& s, Reader& r, const Item& it);
Applied loopz_item(state::State& s, const Item& it);

// Sets ERR to a card error: NERR -2 and prefix followed by the keyword in 10 columns.
void input_error(state::State& s, std::string_view prefix, std::string_view keyword);
// Sets ERR to NERR -2 and a message of the reader's own.
void input_error_text(state::State& s, std::string_view message);
// Sets ERR to NERR -2 and "<what>: OUT OF MEMORY FOR <n> <things>", for a deck that asks for
// more layers, modes or entries than memory holds.
void memory_error(state::State& s, std::string_view what, long long n, std::string_view things);
// The same for a token on a card line that is no item, with the note on decimal commas.
void not_an_item(state::State& s, std::string_view message);

}  // namespace deck
