// RDNPT: reads a deck into the case state, card by card, then has the structure
// builder apply its LAYER cards.
#include "deck/rdnpt.h"

#include "deck/reader.h"
#include "scan/scan.h"
#include "structure/structure.h"

namespace deck {

namespace {

using state::State;

const char* const kScratchFile = state::kEditScratchFile;

enum class Card { CASE, MODCON, OUTPUT, GAMOUT, STRUCT, LOOPX, LOOPZ, THRESH, Unknown };

struct CardName {
  std::string_view name;
  Card card;
  std::string_view prefix;  // of its error messages
};

// A deck larger than this is read from its file at every pass, as it always was; decks are a
// few kilobytes.
constexpr std::size_t kDeckLimit = std::size_t{16} << 20;

constexpr CardName kCards[] = {
    {"CASE", Card::CASE, "INPUT ERROR:  CASE "},
    {"MODCON", Card::MODCON, "INPUT ERROR:  MODCON "},
    {"OUTPUT", Card::OUTPUT, "INPUT ERROR:  OUTPUT "},
    {"GAMOUT", Card::GAMOUT, "INPUT ERROR:  LAYOUT "},
    {"STRUCT", Card::STRUCT, "INPUT ERROR:  STRUCT "},
    {"LOOPX", Card::LOOPX, "INPUT ERROR:  LOOPX "},
    {"LOOPZ", Card::LOOPZ, "INPUT ERROR:  LOOPZ "},
    {"THRESH", Card::THRESH, "INPUT ERROR:  THRESH "},
};

const CardName* find_card(std::string_view name) {
  for (const auto& c : kCards)
    if (c.name == name) return &c;
  return nullptr;
}

// Fields every read starts from.
void reset(State& s) {
  s.grin.NUMQW = 1;
  s.grin.LSTART = 1;
  s.grin.NEFFFL = 1;
  s.kasets.INITGS = 0;
  s.gamsel.AUTOQW = 0;
  s.loop.LAYCNT = 0;
  state::OUTFLAG& o = s.outflag;
  o.RAO = o.WZRO = o.WZIO = o.QZRO = o.QZIO = o.QZMRO = o.QZMIO = 0;
  o.PHMO = o.FWHPNO = o.FWHPFO = o.KMO = o.ITO = 0;
  // The per-mode table is asked for by each deck that wants it.
  s.fileflag.MODTAB = 0;
  s.fileflag.QZERR = 0;
  s.kasets.LEAKY = 0;
  s.kasets.LEAKIM = 0.1;
  s.fileflag.MODEID = 0;
  s.gamsel.POWGAM = 0;
  // The threshold gain, too, is asked for by each deck that wants it.
  s.thresh = {};
  o.GTHO = 0;
  s.deck_warnings.clear();
  s.qeffir.NREAL.fill(0);
  s.qeffir.NLOSS.fill(0);
  s.laycom.TL.fill(0);
  s.materials.clear_layers();
  s.loop.LCNT.fill(0);
  s.loop.LAYOUT.fill(0);
  s.loop.ILX.fill(0);
  s.loop.FINV.fill(0);
  s.loop.XINC.fill(0);
  s.loop.LAYCH.fill(0);
  s.loopz.LZCNT.fill(0);
  s.loopz.ZFINV.fill(0);
  s.loopz.ZINC.fill(0);
  s.loopz.ILZ.fill(0);
}

// The screen report for a deck that cannot be opened; ends the program.
[[noreturn]] void open_failed(State& s, const std::string& name) {
  state::Io& io = s.io;
  io.blank();
  io.say(" Tarnix98 Error Report: ERROR OPENING FILE / FILE SHARING ERROR:");
  io.say(" > Possible problem: another program is currently using: " + state::trim_right(name));
  io.say("   Close the file in the other program and restart Tarnix98");
  io.blank();
  state::HITKEY(io);
}

Applied apply(State& s, Reader& r, Card card, const Item& it) {
  switch (card) {
    case Card::CASE:
      return case_item(s, r, it);
    case Card::MODCON:
      return modcon_item(s, r, it);
    case Card::OUTPUT:
      return output_item(s, it);
    case Card::GAMOUT:
      return gamout_item(s, it);
    case Card::LOOPX:
      return loopx_item(s, r, it);
    case Card::LOOPZ:
      return loopz_item(s, it);
    case Card::THRESH:
      return thresh_item(s, it);
    case Card::STRUCT:
      // Its keywords take numbers (a "^n" reference arrives as its number).
      if (it.number() && structure::apply_struct_item(s, it.name, it.value, it.chval, r.LINE))
        return Applied::Done;
      return Applied::Reject;
    case Card::Unknown:
      break;
  }
  return Applied::Reject;
}

// Reads the items of one card line from column I; false with ERR set on an error.
bool read_items(State& s, Reader& r, const CardName& card, const std::string& BY, int I) {
  for (;;) {
    Item it;
    std::string stray;
    FNAME(BY, I, it.name, &stray);
    if (!stray.empty()) {
      not_an_item(s, std::string(card.prefix) + "NOT AN ITEM: " + stray);
      return false;
    }
    if (I >= kLineWidth) return true;
    Applied a = Applied::Reject;
    if (card.card == Card::GAMOUT && it.name == "LAYGAM") {
      a = gamout_laygam(s, BY, I);
    } else if (card.card == Card::THRESH && it.name == "LAYTH") {
      a = thresh_layth(s, BY, I);
    } else {
      if (card.card != Card::GAMOUT || gamout_takes_value(it.name))
        it.status = VALU(s, I, BY, it.value, it.chval, it.quoted);
      if (it.name.size() <= 10) a = apply(s, r, card.card, it);
    }
    if (a == Applied::Done) continue;
    if (a == Applied::EndLine) return true;
    if (a == Applied::Reject) input_error(s, card.prefix, it.name);
    return false;
  }
}

enum class Stop { End, EndOfFile, Error };

// A card line that goes on past column 72 with text that is no comment and no sequence
// field (columns 73 to 80 without "="): a warning naming the line and what is not read, on
// the screen and, at the top of each listing, in the listing.
void check_cut(State& s, const std::string& name, long line, const std::string& card,
               const state::LineFile& in) {
  if (!in.line_cut() || card.find('!') != std::string::npos) return;
  std::string rest = in.cut_text();
  for (char& c : rest)
    if (c == '\t') c = ' ';
  const std::size_t first = rest.find_first_not_of(' ');
  if (first == std::string::npos || rest[first] == '!') return;
  const std::size_t last = rest.find_last_not_of(' ');
  // A token that runs into column 72 is cut there: all of it goes unread.
  const char at72 = card.size() >= kLineWidth ? card[kLineWidth - 1] : ' ';
  const bool cut_token = at72 != ' ' && at72 != ',' && at72 != '\t';
  if (!cut_token && last < 8 && rest.find('=') == std::string::npos) return;  // a sequence field
  std::string text = rest.substr(first, last - first + 1);
  if (cut_token) {
    const std::size_t keep = card.find_last_of(" ,\t");
    text = card.substr(keep == std::string::npos ? 0 : keep + 1) + rest.substr(0, last + 1);
  }
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  const std::string w = " *** WARNING ...  LINE " + std::to_string(line) + " OF " +
                        state::trim_right(name) +
                        " GOES ON PAST COLUMN 72; ONLY COLUMNS 1 TO 72 ARE READ. NOT READ: " + text;
  s.deck_warnings.push_back(w);
  s.io.say(w);
}

// Reads card lines until END, the end of the file or an error.
Stop read_cards(State& s, Reader& r, state::LineFile& in, const std::string& name) {
  std::string BY, PNAME;
  int start = 0;
  long line = 0;
  while (read72(in, BY)) {
    ++line;
    const std::string raw = BY;
    if (!normalize(BY, true, PNAME, start)) continue;
    if (PNAME == "END") return Stop::End;
    if (PNAME == "LAYER") {
      r.STRUCTFL = true;  // applied by the structure pass
      check_cut(s, name, line, raw, in);
      continue;
    }
    const CardName* card = find_card(PNAME);
    if (card == nullptr) {
      s.err.NERR = -3;
      s.err.ERRMES = state::trim_right(state::pad("CARD INPUT ERROR:  " + PNAME, kLineWidth));
      return Stop::Error;
    }
    if (card->card == Card::LOOPX && !loopx_level(s, r, BY)) return Stop::Error;
    if (card->card == Card::LOOPZ && !loopz_level(s, BY)) return Stop::Error;
    if (card->card == Card::THRESH) s.thresh.on = true;
    const bool ok = read_items(s, r, *card, BY, start);
    if (card->card == Card::GAMOUT) sort_layout(s);
    if (!ok) return Stop::Error;
    check_cut(s, name, line, raw, in);  // an error on the line says so itself
  }
  return Stop::EndOfFile;
}

// Opens and reads one file of cards; false when the read ended with an error.
bool read_file(State& s, Reader& r, const std::string& name) {
  state::LineFile in(kLineWidth);
  s.deck.open(state::trim_right(name), in);
  if (!in.is_open()) open_failed(s, name);
  if (read_cards(s, r, in, name) == Stop::Error) {
    note_cut_line(s, in);
    return false;
  }
  if (in.failed()) {
    input_error_text(s, "INPUT ERROR:  CANNOT READ " + state::trim_right(name));
    s.err.NOTE = " > " + in.failure();
    return false;
  }
  return true;
}

// The value of the last CASE EXACT item of a card file: 0 or 1, -1 when there is none (or the
// file cannot be read: the read itself reports that). Items are found and read as the reader
// finds and reads them; a value other than 0 or 1 counts as none (the read rejects the item).
int exact_item(State& s, const std::string& name) {
  state::LineFile in(kLineWidth);
  s.deck.open(state::trim_right(name), in);
  if (!in.is_open()) return -1;
  int exact = -1;
  std::string BY, PNAME;
  int start = 0;
  while (read72(in, BY)) {
    if (!normalize(BY, true, PNAME, start)) continue;
    if (PNAME == "END") break;
    if (PNAME != "CASE") continue;
    for (int I = start;;) {
      Item it;
      FNAME(BY, I, it.name);
      if (I >= kLineWidth) break;
      if (it.name != "EXACT") continue;
      it.status = VALU(s, I, BY, it.value, it.chval, it.quoted);
      int v = -1;
      if (it.integer(v) && (v == 0 || v == 1)) exact = v;
    }
  }
  return exact;
}

}  // namespace

void input_error(State& s, std::string_view prefix, std::string_view keyword) {
  std::string m(prefix);
  m += keyword.size() <= 10 ? state::pad(keyword, 10) : std::string(keyword);
  input_error_text(s, m);
}

void not_an_item(State& s, std::string_view message) {
  input_error_text(s, message);
  s.err.NOTE = kNotAnItemNote;
}

void input_error_text(State& s, std::string_view message) {
  s.err.NERR = -2;
  s.err.ERRMES = state::trim_right(state::pad(message, kLineWidth));
}

void memory_error(State& s, std::string_view what, long long n, std::string_view things) {
  std::string m(what);
  m += ": OUT OF MEMORY FOR " + std::to_string(n) + " ";
  m += things;
  input_error_text(s, m);
}

void RDNPT(State& s, const std::string& TFILE) {
  // CASE EXACT holds for every number of the deck, those before it included: the cards are
  // looked through for it before any is read.
  const bool edited = s.edfl.MYEDITFILE == 1;
  // The deck is read once: the cards, and the layers at every structure pass of the evaluation,
  // come from this text. A deck that cannot be read whole here (a file too large, an error) is
  // read from the file as before, and reports its failure there.
  s.deck.name = state::trim_right(TFILE);
  s.deck.text = state::read_whole(s.deck.name, kDeckLimit);
  int exact = exact_item(s, TFILE);
  if (const int later = edited ? exact_item(s, kScratchFile) : -1; later >= 0) exact = later;
  Reader r;
  reset(s);
  s.kasets.EXACT = exact == 1 ? 1 : 0;
  if (!read_file(s, r, TFILE)) return;
  if (edited) {
    // Card lines the editor collected but did not save follow the deck.
    s.edfl.MYEDITFILE = 0;
    r.EDITLAYER = true;
    if (!read_file(s, r, kScratchFile)) return;
  }
  if (r.STRUCTFL) {
    structure::STRUCT(s, s.grin.LSTART, 1, TFILE);
    r.LINE = s.grin.LSTART;
    s.laycom.LN = r.LINE;
    if (s.err.NERR < 0) return;
    for (const std::string& e : s.index_errors) s.io.say(e);
  }
  if (r.EDITLAYER) {
    r.EDITLAYER = false;
    const int oldline = r.LINE;
    structure::STRUCT(s, r.LINE, 1, kScratchFile);
    if (oldline > r.LINE) r.LINE = oldline;
    s.laycom.LN = r.LINE;
    if (s.err.NERR < 0) return;
  }
  // Start values of the layer sweeps.
  for (int i = 1; i <= state::layer_capacity(s); ++i) {
    s.input.INTL(i) = s.laycom.TL(i);
    s.input.INNREAL(i) = s.qeffir.NREAL(i);
    s.input.INNLOSS(i) = s.qeffir.NLOSS(i);
    s.input.INPER(i) = s.laycom.PER(i);
    s.input.INPEI(i) = s.laycom.PEI(i);
  }
  thresh_check(s);
}

}  // namespace deck
