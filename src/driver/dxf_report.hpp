#pragma once
// What a conversion of a drawing did, for gkdxf-batch's report: the lines
// read, the pairs by zone, the extents before and after, and the warnings
// where the conversion rule cannot be right for the drawing.
//
// The report is built in two halves. The reading half sees every line in the
// order of the input: it numbers the lines, follows the group codes and values
// of the ENTITIES section (the entity names, where the section ends) and notes
// what each pair and each point code means there. The writing half counts each
// pair once it is written, in the order of the input, with its numbers as read
// and as converted; the sequential and the parallel stream hand it the same
// pairs, so the report is the same for every number of threads.
//
// The sequential stream runs both halves on its one thread (ReportBuilder).
// In the parallel stream the reading half runs over each batch on the batch's
// converting thread (BatchSection), also over a chunk that thread read itself,
// from a start that the batches before decide (the line number, whether the
// first line is a group code, the entity); the writing half resolves what
// depends on that start batch after batch in the order of the input
// (ReportBuilder::resolve), as the remembered meridian is resolved. The
// reader only counts the LFs of the copy phase's long lines.

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "driver/entity_table.hpp"
#include "geodesy/grid.hpp"
#include "numeric/runtime_error.hpp"
#include "textio/file_table.hpp"

namespace gk {

// The CR that ends the plain line starting at `p` (a plain line holds no
// other CR), found 16 bytes at a time. The 16 bytes from any byte of the text
// may be read (a text in an input buffer, inputBufferSlack, or in a
// ByteBuffer).
[[gnu::always_inline]] inline const char* plainLineEnd(const char* p) noexcept {
  const __m128i crs = _mm_set1_epi8('\r');
  for (;; p += 16) {
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), crs)));
    if (found != 0) return p + __builtin_ctz(found);
  }
}

// The codes whose line a reader of plain lines looks at further: 0 and 72
// (their values name something), 11..18 (points and vectors).
[[gnu::always_inline]] inline bool codeLookedAt(int code) noexcept {
  constexpr std::uint64_t below64 =
      1 | ((std::uint64_t{1} << (lastPointCode + 1)) - (std::uint64_t{1} << (firstPointCode + 1)));
  static_assert(lastPointCode < 64);
  const auto u = static_cast<unsigned>(code);
  return u < 64 ? ((below64 >> u) & 1) != 0 : u == 72;
}

// The group codes of the short code lines met lately, by the line's first
// four bytes: a line of at most three bytes is one of few words (its CR
// among them), so the code of most code lines is one look-up, without
// reading its digits. A word without a CR is never kept.
class CodeWords {
 public:
  struct Code {
    int code;
    const char* end;  // the line's CR
    bool lookedAt;    // codeLookedAt(code)
  };
  // The code line at `p` (its four bytes readable) as groupCodeOf reads it,
  // and its end.
  [[gnu::always_inline]] Code of(const char* p) noexcept {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    const Entry& e = slots_[slot(w)];
    if (e.word == w) [[likely]]
      return Code{e.code, p + e.length, e.lookedAt != 0};
    return miss(p, w);
  }

 private:
  // A free slot holds the word of four CRs with the entry of an empty line
  // (no code), right should that word be met. A word without a CR, which
  // may begin any longer line (four NULs too), matches no slot.
  struct Entry {
    std::uint32_t word = 0x0d0d0d0du;
    std::int16_t code = -1;
    std::uint8_t length = 0;
    std::uint8_t lookedAt = 0;
  };
  static constexpr unsigned slotBits = 7;
  static unsigned slot(std::uint32_t w) noexcept { return (w * 0x9e3779b1u) >> (32 - slotBits); }
  Code miss(const char* p, std::uint32_t w) noexcept {
    // The bytes of the word that are CRs: a zero byte of w ^ CRs (the
    // lowest one found exactly).
    const std::uint32_t x = w ^ 0x0d0d0d0du;
    const std::uint32_t crs = (x - 0x01010101u) & ~x & 0x80808080u;
    if (crs == 0) {
      const char* const cr = plainLineEnd(p);
      const int code = groupCodeOf(std::string_view(p, static_cast<std::size_t>(cr - p)));
      return Code{code, cr, codeLookedAt(code)};
    }
    const auto length = static_cast<std::uint8_t>(__builtin_ctz(crs) / 8);
    const int code = groupCodeOf(std::string_view(p, length));
    const bool lookedAt = codeLookedAt(code);
    slots_[slot(w)] = Entry{w, static_cast<std::int16_t>(code), length, lookedAt};
    return Code{code, p + length, lookedAt};
  }
  std::array<Entry, std::size_t{1} << slotBits> slots_{};
};

// Each thread's CodeWords.
inline CodeWords& threadCodeWords() {
  static thread_local CodeWords words;
  return words;
}

// The value of a code 0 that names an entity the common way, looked up only
// where it is needed: not empty, no byte at or below the blank (a blank, a
// tab) at either end, not "ENDSEC" (any other value of a code 0 is read by
// the reader's anyValueLine).
[[gnu::always_inline]] inline bool commonName(std::string_view text) noexcept {
  if (text.empty()) return false;
  return static_cast<unsigned char>(text.front()) > ' ' &&
         static_cast<unsigned char>(text.back()) > ' ' && text != "ENDSEC";
}

// The state of a reading half of the report that a follow of plain lines
// keeps in locals (its caller's, which may keep them over many runs): the
// line count, whether the next line is a group code, the code of the value
// line that follows, and the last line's code (-1 after a value).
struct FollowState {
  std::uint64_t n;
  bool codeNext;
  int lastCode;
  int thisCode;
};

// The plain lines from `p` to `end` (each ended by CR LF, the 16 bytes from
// any of their bytes readable) followed by a reading half of the report (a
// ReportBuilder or a BatchSection, `r`, tracking the section) as its line()
// would follow them one by one, from the state `f`, a code line and its value
// at a time: only a value whose code names something (Reader::namesValue: an
// entity after a code 0, an edge type after a code 72) and a code 11..18 are
// looked at further, a value by the reader's valueLine (which looks an
// entity's name up only where it is needed). `line` is the reader's count of
// lines, set from f.n before each of those; `onPoint` is called after each
// code 11..18 has been looked at (its line counted). Stops where the value of
// a code 0 closes the section (the reader no longer tracking it), the lines
// after it not counted (and f.thisCode then left to the caller); returns
// where it stopped.
template <class Reader, class OnPoint>
[[gnu::always_inline]] inline const char* followPlainRun(Reader& r, const char* p,
                                                         const char* const end, std::uint64_t& line,
                                                         FollowState& f, OnPoint&& onPoint) {
  std::uint64_t n = f.n;
  bool codeNext = f.codeNext;
  int lastCode = f.lastCode;
  int thisCode = f.thisCode;
  // Inline in the loop: as a call it costs more than the lines it follows.
  auto value = [&](const char* at, const char* cr, int code) __attribute__((always_inline)) {
    line = n;
    r.lastCode_ = code;
    const std::string_view text(at, static_cast<std::size_t>(cr - at));
    r.valueLine(text);
    return r.tracking_;
  };
  auto point = [&](int code) {
    r.thisCode_ = code;
    r.pointCodeLine();
    onPoint();
  };
  CodeWords& words = threadCodeWords();
  // Only a value that closes the section stops the reader tracking it: the
  // loop looks at tracking_ after such a value alone.
  while (p != end) {
    if (!codeNext) [[unlikely]] {
      // A value whose code line came before the lines.
      const char* const at = p;
      const char* const cr = plainLineEnd(p);
      p = cr + 2;
      ++n;
      codeNext = true;
      thisCode = -1;
      if (Reader::namesValue(lastCode) && !value(at, cr, lastCode)) break;
      continue;
    }
    ++n;
    const auto [code, codeEnd, lookedAt] = words.of(p);
    lastCode = code;
    p = codeEnd + 2;
    if (p == end) [[unlikely]] {
      if (code > firstPointCode && code <= lastPointCode) {
        line = n;
        point(code);
      }
      codeNext = false;
      thisCode = code;
      break;
    }
    const char* const at = p;
    const char* const cr = plainLineEnd(p);
    p = cr + 2;
    ++n;
    thisCode = -1;
    if (lookedAt) [[unlikely]] {
      const std::string_view text(at, static_cast<std::size_t>(cr - at));
      if (code > firstPointCode && code <= lastPointCode) {
        line = n - 1;
        point(code);
      } else if (code == 0 && commonName(text)) {
        r.nameLine(text);
      } else if (!value(at, cr, code)) {
        break;
      }
    }
  }
  f.n = n;
  f.codeNext = codeNext;
  f.lastCode = lastCode;
  f.thisCode = thisCode;
  return p;
}

// followPlainRun from the reader's own state, kept there again after the run.
// The reader tracks the section.
template <class Reader, class OnPoint>
[[gnu::always_inline]] inline const char* followPlainLines(Reader& r, const char* p,
                                                           const char* const end,
                                                           std::uint64_t& line, OnPoint&& onPoint) {
  FollowState f{line, r.codeNext_, r.lastCode_, r.thisCode_};
  p = followPlainRun(r, p, end, line, f, onPoint);
  line = f.n;
  r.codeNext_ = f.codeNext;
  r.lastCode_ = f.lastCode;
  r.thisCode_ = r.tracking_ ? f.thisCode : -1;
  return p;
}

enum class WarningKind : std::uint8_t {
  noPairs,
  otherZone,
  meridianZero,
  outsideEntities,
  unconvertedPoints,
  vectorsConverted,
  lfLineEnds,
};
inline constexpr std::size_t warningKinds = 7;
std::string_view warningName(WarningKind kind);

struct ReportWarning {
  static constexpr std::size_t linesKept = 10;
  std::uint64_t count = 0;
  std::vector<std::uint64_t> lines;               // the first linesKept, 1-based
  std::map<std::string, std::uint64_t> entities;  // by entity name, where one applies
  void add(std::uint64_t line, std::string_view entity = {});
};

struct Extent {
  bool any = false;
  // Each minimum beside its maximum's lane partner: (minEasting, minNorthing)
  // and (maxEasting, maxNorthing) are read and written as pairs.
  double minEasting = 0, minNorthing = 0, maxEasting = 0, maxNorthing = 0;
  void add(GridPoint p) {
    if (!any) {
      any = true;
      minEasting = maxEasting = p.easting;
      minNorthing = maxNorthing = p.northing;
      return;
    }
    // Both coordinates at once: minpd and maxpd of the point and the extent
    // give what std::min and std::max give (the point when it compares
    // below, or above, else the extent).
    const __m128d v = _mm_set_pd(p.northing, p.easting);
    _mm_storeu_pd(&minEasting, _mm_min_pd(v, _mm_loadu_pd(&minEasting)));
    _mm_storeu_pd(&maxEasting, _mm_max_pd(v, _mm_loadu_pd(&maxEasting)));
  }
  void add(const Extent& e);
};

// The zone of a converted pair's easting for the report: 5, 6, 7, or 0 for
// any other.
inline int reportedZone(double e) {
  // The zone as the conversion decodes it, the whole part of easting / 10^6
  // in extended arithmetic: for a double easting that quotient never rounds
  // across a whole number (the double's spacing near 5, 6 or 7 million is
  // about 10^-9, the extended quotient's 10^-19), so the zone is the interval
  // of millions the easting lies in.
  // Without a branch on the zone: drawings mix zones.
  const int above = (e >= 5e6) + (e >= 6e6) + (e >= 7e6);
  const bool inZones = (e >= 5e6) & (e < 8e6);
  return inZones ? above + 4 : 0;
}

struct DrawingReport {
  std::uint64_t lines = 0;
  std::uint64_t converted = 0;  // pairs whose easting is not 0
  std::uint64_t zone5 = 0, zone6 = 0, zone7 = 0, otherZone = 0, meridianZero = 0;
  std::uint64_t passedThrough = 0;  // pairs whose easting is 0
  Extent input, output;             // of the converted pairs
  std::array<ReportWarning, warningKinds> warnings{};
  std::optional<RuntimeError> failure;

  const ReportWarning& warning(WarningKind k) const {
    return warnings[static_cast<std::size_t>(k)];
  }
  ReportWarning& warning(WarningKind k) { return warnings[static_cast<std::size_t>(k)]; }
  // The kinds whose count is not 0.
  std::size_t warningCount() const;
};

// An entity name's first seven bytes and its length in one word: equal words
// are equal names when the length is at most 7.
inline std::uint64_t nameKey(std::string_view name) {
  const std::size_t n = name.size();
  std::uint64_t key = 0;
  if (n >= 4) {
    // Bytes 0..3 and 4..6 (as far as the name goes) by two loads.
    std::uint32_t first, rest;
    std::memcpy(&first, name.data(), 4);
    std::memcpy(&rest, name.data() + (n >= 8 ? 4 : n - 4), 4);
    const std::uint64_t more = n >= 8 ? rest & 0xffffffu : std::uint64_t{rest} >> (8 * (8 - n));
    key = first | more << 32;
  } else {
    for (std::size_t i = 0; i < n; ++i)
      key |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  }
  return key | std::uint64_t{n < 255 ? n : 255} << 56;
}

// What the reading half noted of a pair, for the writing half.
struct PairNote {
  std::uint64_t line = 0;    // of its code line
  std::uint32_t entity = 0;  // index of the entity's name, 0 for none
  bool outside = false;      // after the end of the ENTITIES section
  bool vector = false;       // a code 11 that is a direction of its entity
  bool unresolved = false;   // a code 11 whose entity a batch left to the batches before
  // Sixteen bytes without padding: a note is copied as two words (a copy of
  // its fifteen bytes is two overlapping loads, each waiting for both stores
  // of a note just made).
  std::uint8_t unused = 0;
};
// PairTally::addAll reads the three flags and the byte after them as one word.
static_assert(offsetof(PairNote, vector) == offsetof(PairNote, outside) + 1 &&
              offsetof(PairNote, unresolved) == offsetof(PairNote, outside) + 2 &&
              offsetof(PairNote, unused) == offsetof(PairNote, outside) + 3 &&
              sizeof(PairNote) == offsetof(PairNote, outside) + 4);

// A point of an entity under a code 12..18, left as it is by the rule.
struct PointNote {
  std::uint64_t line = 0;
  std::uint32_t entity = 0;
};

// The counts of a run of pairs, made where the pairs are converted (the
// parallel stream's threads, a batch each) and added to the report in order.
struct PairTally {
  struct Notable {
    std::uint32_t pair;  // index in the run
    bool otherZone;
  };
  std::uint64_t converted = 0, zone5 = 0, zone6 = 0, zone7 = 0, otherZone = 0, passedThrough = 0;
  Extent input, output;
  std::size_t firstZone = ~std::size_t{0};  // the first pair of zone 5, 6 or 7
  std::size_t pairs = 0;                    // counted, converted or passed through
  std::vector<Notable> notable;             // pairs of another zone, outside ENTITIES, or vectors
  void clear() {
    std::vector<Notable> keep = std::move(notable);
    *this = PairTally{};
    notable = std::move(keep);
    notable.clear();
  }
  // The pairs 0 to count - 1 of a batch, `notes` theirs, `at(i)` the i-th
  // pair's numbers as read and as converted (a pair of pointers to
  // GridPoints). The counts and extents are kept in locals while the pairs
  // are added: stores to the tally's doubles could otherwise be taken for
  // stores to the pairs' numbers.
  template <class At>
  void addAll(std::size_t count, const PairNote* notes, At&& at) {
    std::uint64_t conv = 0, through = 0;
    // The zones counted as the eastings at or above 5, 6, 7 and 8 million
    // (each lane of a compare that holds adds 1: its mask is -1): zone 5 is
    // the first count less the second, any other zone the pairs below 5 or
    // at or above 8 million, as reportedZone decides.
    const __m128d from56 = _mm_set_pd(6e6, 5e6), from78 = _mm_set_pd(8e6, 7e6);
    __m128i at56 = _mm_setzero_si128(), at78 = _mm_setzero_si128();
    // The extents as (easting, northing) lanes: minpd and maxpd of a new
    // point and the extent give what Extent::add's std::min and std::max
    // give (the point when it compares below, or above, else the extent).
    bool any = input.any;
    __m128d inLow = _mm_set_pd(input.minNorthing, input.minEasting);
    __m128d inHigh = _mm_set_pd(input.maxNorthing, input.maxEasting);
    __m128d outLow = _mm_set_pd(output.minNorthing, output.minEasting);
    __m128d outHigh = _mm_set_pd(output.maxNorthing, output.maxEasting);
    std::size_t first = firstZone;
    for (std::size_t i = 0; i < count; ++i) {
      const auto [read, result] = at(i);
      const __m128d r = _mm_loadu_pd(&read->easting);
      if (_mm_cvtsd_f64(r) == 0) {
        ++through;
        continue;
      }
      ++conv;
      const __m128d c = _mm_loadu_pd(&result->easting);
      if (!any) [[unlikely]] {
        any = true;
        inLow = inHigh = r;
        outLow = outHigh = c;
      } else {
        inLow = _mm_min_pd(r, inLow);
        inHigh = _mm_max_pd(r, inHigh);
        outLow = _mm_min_pd(c, outLow);
        outHigh = _mm_max_pd(c, outHigh);
      }
      const __m128d e = _mm_unpacklo_pd(r, r);
      const __m128d ge56 = _mm_cmpge_pd(e, from56), ge78 = _mm_cmpge_pd(e, from78);
      at56 = _mm_sub_epi64(at56, _mm_castpd_si128(ge56));
      at78 = _mm_sub_epi64(at78, _mm_castpd_si128(ge78));
      // Zone 5, 6 or 7: at or above 5 million, below 8 million.
      const bool inZones = (_mm_movemask_pd(ge56) & ~(_mm_movemask_pd(ge78) >> 1) & 1) != 0;
      if (inZones && first == ~std::size_t{0}) first = i;
      // What the note says beyond its line and entity: outside, vector, unresolved.
      std::uint32_t flags;
      std::memcpy(&flags, &notes[i].outside, sizeof flags);
      if (!inZones || (flags & 0xffffffu) != 0) [[unlikely]]
        notable.push_back(Notable{static_cast<std::uint32_t>(i), !inZones});
    }
    alignas(16) std::uint64_t n56[2], n78[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(n56), at56);
    _mm_store_si128(reinterpret_cast<__m128i*>(n78), at78);
    pairs += count;
    converted += conv;
    zone5 += n56[0] - n56[1];
    zone6 += n56[1] - n78[0];
    zone7 += n78[0] - n78[1];
    otherZone += conv - (n56[0] - n78[1]);
    passedThrough += through;
    if (any) {
      input.any = output.any = true;
      storeLanes(inLow, input.minEasting, input.minNorthing);
      storeLanes(inHigh, input.maxEasting, input.maxNorthing);
      storeLanes(outLow, output.minEasting, output.minNorthing);
      storeLanes(outHigh, output.maxEasting, output.maxNorthing);
    }
    firstZone = first;
  }

 private:
  static void storeLanes(__m128d v, double& low, double& high) {
    _mm_store_sd(&low, v);
    _mm_storeh_pd(&high, v);
  }
};

// The reading half of the report over one batch of the parallel stream, made
// on the batch's converting thread: the batch's lines in order, from a state
// at its start that the batches before it decide (the entity and its HATCH
// edge, the code before a first value line, whether the section was closed).
// Where that state matters, the batch keeps what it met (the first value, the
// codes 11 to 18 and edge types before its first entity name) and the writing
// half resolves it in the order of the input (ReportBuilder::resolve). The
// batch's lines are numbered from its start, and whether its first line is a
// group code or a value is decided by the batches before too: a batch in the
// section is followed from a guess of it, and the writing half follows it
// again the other way where the guess was wrong.
class BatchSection {
 public:
  // Set by the reader as the batch begins.
  bool startCoordinates = false;  // the copy phase ended before the batch
  bool entities = false;          // --entities

  // On the converting thread, the batch's lines in order, its first line
  // taken for a group code (`codeNext`) or for a value.
  void begin(bool codeNext);
  // The first line of the coordinate phase is next.
  void enterCoordinates() {
    if (!coordinates_) enterSection();
  }
  // A line (a line longer than a piece as "\x01").
  void line(std::string_view text) {
    ++line_;
    pointSeen_ = false;
    pendingPoint_ = false;
    thisCode_ = -1;
    if (!tracking_) return;
    sawLine_ = true;
    if (!codeNext_) {
      codeNext_ = true;
      if (lastCode_ == codeBefore || lastCode_ == 0 || lastCode_ == 72) valueLine(text);
      return;
    }
    codeNext_ = false;
    lastCode_ = thisCode_ = groupCodeOf(text);
    if (thisCode_ > firstPointCode && thisCode_ <= lastPointCode) pointCodeLine();
  }
  // Plain lines, each ended by CR LF in `text`, as line() and notePoint() one
  // by one; outside the section only counted. The 64 bytes after each byte of
  // the text may be read (a batch's ByteBuffer).
  // (Inline where the batch's lines are followed, as wholePair(): a call for
  // each of a batch's short runs costs as much as their lines.)
  [[gnu::always_inline]] inline void plainLines(
      std::string_view text, std::size_t pairsBefore,
      std::vector<std::pair<std::size_t, PointNote>>& points);
  // The code line of a pair, the `pair`-th of the batch.
  PairNote pairCode(std::string_view code, std::size_t pair);
  // A whole pair's four lines, the `pair`-th of the batch: as pairCode(),
  // line() of the easting, line() and notePoint() of the middle line's first
  // piece and line() of the northing. The common case, a code 10..18 in the
  // section followed by a middle line that is no point code and names
  // nothing, with the state in locals. `plain`: the code and middle lines
  // are plain lines, each followed by its CR in the batch's text (their codes
  // by CodeWords).
  template <bool plain = false>
  [[gnu::always_inline]] PairNote wholePair(
      std::string_view code, std::string_view easting, std::string_view middle,
      std::string_view northing, std::size_t pair,
      std::vector<std::pair<std::size_t, PointNote>>& points) {
    int c, m;
    if constexpr (plain) {
      CodeWords& words = threadCodeWords();
      c = words.of(code.data()).code;
      m = words.of(middle.data()).code;
    } else {
      c = groupCodeOf(code);
      m = groupCodeOf(middle);
    }
    if (!tracking_ || !codeNext_) c = -1;
    if (c < firstPointCode || c > lastPointCode || codeLookedAt(m) ||
        (c == 11 && !entities && !known_)) {
      const PairNote note = pairCode(code, pair);
      line(easting);
      line(middle);
      notePoint(pair, points);
      line(northing);
      return note;
    }
    const std::uint64_t at = line_ + 1;
    sawLine_ = true;
    const bool vector = pairPointCode(at, c);
    line_ = at + 3;
    lastCode_ = m;
    thisCode_ = -1;
    pointSeen_ = pendingPoint_ = false;
    return PairNote{at, entity_ == inherited ? 0 : entity_, false, vector};
  }
  // Whether followCommon() may follow the stretches next: the section is
  // tracked and the entity is the batch's own.
  bool followsCommon() const noexcept { return tracking_ && known_; }
  // The batch's common stretches from `s` (its text at `text` + `at`) up to
  // `last`, as plainLines() and wholePair<true>() would follow them one by
  // one, with the state those keep in the section kept in locals over all of
  // them: runs of plain lines, and whole pairs of four lines each ended by
  // CR LF, their code and middle lines short, a code 10..18 followed by a
  // middle line that is no point code and names nothing. Stops before the
  // first stretch of another shape or pair, and after the run whose value
  // closes the section. Returns the first stretch not followed, `at` moved
  // past the text of those followed.
  template <class Stretch>
  [[gnu::always_inline]] inline const Stretch* followCommon(
      const Stretch* s, const Stretch* last, const char* text, std::size_t& at,
      std::vector<PairNote>& notes, std::vector<std::pair<std::size_t, PointNote>>& points);
  // The batch's last line was followed.
  void end() {
    if (nameLater_) nameEntity();
  }
  // After a line that may be a point code: its note, if it is one, `pairsBefore`
  // pairs of the batch before it.
  void notePoint(std::size_t pairsBefore, std::vector<std::pair<std::size_t, PointNote>>& points) {
    if (pointSeen_) points.emplace_back(pairsBefore, PointNote{line_, entity_});
    if (pendingPoint_) notePending(pairsBefore);
  }

 private:
  friend class ReportBuilder;
  static constexpr std::uint32_t inherited = ~std::uint32_t{0};
  static constexpr std::uint32_t local = std::uint32_t{1} << 31;  // names_ index | local
  static constexpr int codeBefore = -2;                           // lastCode_ from the batch before
  // What the batch met before its first entity name, in order.
  struct Pending {
    enum class Kind : std::uint8_t { point, edge, pair } kind;
    bool ellipse = false;    // edge: type 3
    int code = 0;            // point
    std::size_t index = 0;   // point: pairs before it; pair: the pair
    std::uint64_t line = 0;  // point
  };
  template <class Reader, class OnPoint>
  friend const char* followPlainLines(Reader&, const char*, const char*, std::uint64_t&, OnPoint&&);
  template <class Reader, class OnPoint>
  friend const char* followPlainRun(Reader&, const char*, const char*, std::uint64_t&, FollowState&,
                                    OnPoint&&);
  // A value whose code names something: an entity after a code 0, an edge
  // type after a code 72, and a first value whose code a batch before read.
  static constexpr bool namesValue(int code) {
    return code == codeBefore || code == 0 || code == 72;
  }
  // A value line after a code that names something. The common one inline:
  // the name of an entity without blanks around it, whose roles are looked
  // up only where they are needed.
  void valueLine(std::string_view text) {
    if (lastCode_ == 0 && commonName(text)) return nameLine(text);
    anyValueLine(text);
  }
  // The value of a code 0 that commonName() accepts.
  void nameLine(std::string_view text) {
    known_ = true;
    hatchEllipse_ = false;
    name_ = text;
    nameLater_ = true;
    hatch_ = text == "HATCH";
  }
  void anyValueLine(std::string_view text);
  void pointCodeLine();
  // The code line (`line`) of a pair in the section whose code `c` is 10 to
  // 18 (a code 11 of an entity the batch knows): a code 11 to 18 is looked at
  // as a point code. Whether it is a direction of the entity, converted as a
  // point.
  bool pairPointCode(std::uint64_t line, int c) {
    if (c == firstPointCode) return false;
    line_ = line;
    thisCode_ = c;
    pointCodeLine();
    return c == 11 && !entities && thisRole_ == CodeRole::vector;
  }
  void notePending(std::size_t pairsBefore);
  void enterSection();
  // The entity's name looked up (entity_, roles_): where one of its codes
  // 11..18 needs its roles, or as the batch ends.
  void nameEntity();
  // The index in names_ of an entity's name, added when it is new.
  std::uint32_t localName(std::string_view name);

  std::uint64_t line_ = 0;  // the last line's number
  bool coordinates_ = false;
  bool tracking_ = false;  // in the section (as far as the batch knows)
  bool sawLine_ = false;   // a line of the section was read
  bool codeNext_ = true;
  int lastCode_ = -1;
  int thisCode_ = -1;
  CodeRole thisRole_ = CodeRole::unknown;
  bool known_ = false;  // the entity is the batch's own (or the section began in it)
  bool closed_ = false;
  bool pointSeen_ = false;
  bool pendingPoint_ = false;  // a code 12..18 of an entity not known yet
  std::uint32_t entity_ = 0;
  EntityRoles roles_{};
  bool nameLater_ = false;  // entity_ and roles_ are those of name_, not looked up yet
  std::string_view name_;   // in the batch's text
  bool hatch_ = false;
  bool hatchEllipse_ = false;
  bool hasFirstValue_ = false;
  std::string firstValue_;  // the first line, a value of the code before the batch
  std::vector<Pending> pending_;
  std::vector<std::string> names_;    // the entities named in the batch, each once
  std::vector<EntityRoles> rolesOf_;  // their roles
  // Names met lately, by their key's slot.
  struct Recent {
    std::uint64_t key = 0;
    std::uint32_t index = 0;
    bool used = false;
  };
  std::array<Recent, 16> recent_{};
};

inline void BatchSection::plainLines(std::string_view text, std::size_t pairsBefore,
                                     std::vector<std::pair<std::size_t, PointNote>>& points) {
  pointSeen_ = pendingPoint_ = false;
  if (!tracking_) {
    // Counted only: a plain line's one CR is its end.
    line_ += static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\r'));
    return;
  }
  sawLine_ = sawLine_ || !text.empty();
  const char* const end = text.data() + text.size();
  const char* const stop = followPlainLines(*this, text.data(), end, line_, [&] {
    notePoint(pairsBefore, points);
    pointSeen_ = pendingPoint_ = false;
  });
  // After the section's end the lines are only counted.
  if (!tracking_) line_ += static_cast<std::uint64_t>(std::count(stop, end, '\r'));
}

template <class Stretch>
inline const Stretch* BatchSection::followCommon(
    const Stretch* s, const Stretch* const last, const char* const text, std::size_t& at,
    std::vector<PairNote>& notes, std::vector<std::pair<std::size_t, PointNote>>& points) {
  FollowState f{line_, codeNext_, lastCode_, thisCode_};
  const char* p = text + at;
  bool saw = false;
  CodeWords& words = threadCodeWords();
  for (; s != last; ++s) {
    if (s->kind == Stretch::Kind::plain) {
      const char* const end = p + s->length;
      if (p == end) continue;
      saw = true;
      p = followPlainRun(*this, p, end, line_, f, [&] {
        notePoint(notes.size(), points);
        pointSeen_ = pendingPoint_ = false;
      });
      if (!tracking_) {
        // The section's end: the lines after it only counted.
        f.thisCode = -1;
        f.n += static_cast<std::uint64_t>(std::count(p, end, '\r'));
        p = end;
        ++s;
        break;
      }
      continue;
    }
    if (s->kind != Stretch::Kind::pair || s->parts != Stretch::wholePair || s->ends != 0 ||
        s->code >= maxLineLength || s->length >= maxLineLength)
      break;
    const char* const east = p + s->code + 2;
    const char* const middle = east + s->east + 2;
    const int c = f.codeNext ? words.of(p).code : -1;
    const int m = words.of(middle).code;
    if (c < firstPointCode || c > lastPointCode || codeLookedAt(m)) break;
    saw = true;
    const std::uint64_t code = f.n + 1;
    const bool vector = pairPointCode(code, c);
    f = FollowState{code + 3, true, m, -1};
    notes.push_back(PairNote{code, entity_ == inherited ? 0 : entity_, false, vector});
    p = middle + s->length + 2 + s->north + 2;
  }
  line_ = f.n;
  codeNext_ = f.codeNext;
  lastCode_ = f.lastCode;
  thisCode_ = f.thisCode;
  pointSeen_ = pendingPoint_ = false;
  sawLine_ = sawLine_ || saw;
  at = static_cast<std::size_t>(p - text);
  return s;
}

class ReportBuilder {
 public:
  // `entities`: the drawing is converted with --entities, which converts every
  // point of the ENTITIES section and nothing else: no pair is outside the
  // section or a vector, and no point is left unconverted.
  explicit ReportBuilder(bool entities = false);
  // Holds pointers into itself.
  ReportBuilder(const ReportBuilder&) = delete;
  ReportBuilder& operator=(const ReportBuilder&) = delete;

  // ---- The reading half: every line, in order ----
  void line(std::string_view text) {
    ++lines_;
    pointSeen_ = false;
    thisCode_ = -1;
    if (!tracking_) return;
    if (!codeNext_) {
      // A value: only the name of an entity and a HATCH's edge type matter.
      codeNext_ = true;
      if (lastCode_ == 0 || lastCode_ == 72) {
        valueLine(text);
        if (nameLater_) nameEntity();
      }
      return;
    }
    codeNext_ = false;
    lastCode_ = thisCode_ = groupCode(text);
    if (thisCode_ > firstPointCode && thisCode_ <= lastPointCode) pointCodeLine();
  }
  // A piece of a line; a line that continues is one line however many
  // pieces it has.
  void piece(std::string_view text, bool continues) {
    pointSeen_ = false;
    if (!inLine_) {
      // A line longer than a piece is no group code and no name.
      line(continues ? std::string_view("\x01") : text);
    }
    if (!coordinates_) countLineFeeds(text);
    inLine_ = continues;
  }
  // `count` plain lines, each ended by CR LF in `text`, as line() one by
  // one; each point code among them handed to onPoint as its PointNote. In
  // the copy phase and after the ENTITIES section only counted. The text
  // lies in the input's buffer (64 bytes from each of its bytes readable).
  template <class OnPoint>
  void plainRun(std::string_view text, unsigned count, OnPoint&& onPoint) {
    pointSeen_ = false;
    const std::uint64_t after = lines_ + count;
    if (tracking_) {
      followPlainLines(*this, text.data(), text.data() + text.size(), lines_, [&] {
        if (pointSeen_) onPoint(pointNote());
        pointSeen_ = false;
      });
    }
    lines_ = after;
    pointSeen_ = false;
  }
  // The input's buffer is read again: a name met in its plain lines is
  // looked up now.
  void nameRead() {
    if (nameLater_) nameEntity();
  }
  // The line "ENTITIES" that ends the copy phase was the last one handed on.
  void enterCoordinates();
  // The code line of a pair; returns what the pair is.
  PairNote pairCode(std::string_view code) {
    line(code);
    return PairNote{lines_, entity_, closed_ && !entities_,
                    thisCode_ == 11 && thisRole_ == CodeRole::vector && !entities_};
  }
  // A pair of four lines read at once: its code line and easting (pairHead),
  // then its middle line and northing (pairTail), as pairCode() and line()
  // one by one, the middle line's point code handed to onPoint. The common
  // case, a code 10..18 in the section, with the state in locals. The lines
  // are plain lines in the input's buffer, each followed by its CR (the codes
  // by CodeWords). Without --entities the code line is the rule's " 10" or
  // " 11".
  PairNote pairHead(std::string_view code, std::string_view easting) {
    const int c = !tracking_ || !codeNext_ ? -1
                  : entities_              ? threadCodeWords().of(code.data()).code
                                           : 10 + (code[2] == '1');
    if (c < firstPointCode || c > lastPointCode) {
      const PairNote note = pairCode(code);
      line(easting);
      return note;
    }
    const std::uint64_t at = lines_ + 1;
    bool vector = false;
    if (c > firstPointCode) {
      lines_ = at;
      thisCode_ = c;
      pointCodeLine();
      vector = c == 11 && thisRole_ == CodeRole::vector && !entities_;
    }
    // The easting: the value of a code that names nothing.
    lines_ = at + 1;
    lastCode_ = c;
    thisCode_ = -1;
    pointSeen_ = false;
    return PairNote{at, entity_, false, vector};
  }
  template <class OnPoint>
  void pairTail(std::string_view middle, std::string_view northing, OnPoint&& onPoint) {
    const int m = tracking_ && codeNext_ ? threadCodeWords().of(middle.data()).code : 0;
    if (codeLookedAt(m)) {
      line(middle);
      if (pointSeen_) onPoint(pointNote());
      line(northing);
      return;
    }
    // A middle line that is no point code, its value no name and no edge.
    lines_ += 2;
    lastCode_ = m;
    thisCode_ = -1;
    pointSeen_ = false;
  }
  // Set after each line: the line was a point code of an entity (a PointNote
  // for it by pointNote()).
  bool pointSeen() const noexcept { return pointSeen_; }
  PointNote pointNote() const noexcept { return PointNote{lines_, entity_}; }
  std::uint64_t lines() const noexcept { return lines_; }
  // The name of a note's entity: one of the run's, or one of the batch
  // resolved last.
  std::string_view entityName(std::uint32_t index) const;

  // ---- The parallel stream's reader: the LFs of the copy phase only ----
  void pieceRead(std::string_view text) {
    if (!coordinates_) countLineFeeds(text);
  }
  // A batch begins: what it needs to know of the lines before it.
  void beginBatch(BatchSection& b) noexcept {
    parallel_ = true;
    b.startCoordinates = coordinates_;
    b.entities = entities_;
  }
  // The writing half, batch after batch. Whether the batch's first line is a
  // group code, by the batches before.
  bool codeNext() const noexcept { return !section_.coordinates || section_.codeNext; }
  // The batch's notes made final from the state the batches before left
  // (`b` the BatchSection of the batch that holds, `points` those of the
  // batch's points, the pending ones first). True when every pair of the
  // batch lies after the section (their notes say so, and they are counted
  // one by one). The notes keep the batch's line numbers and names: the
  // counts of the batch, until the next resolve, number its lines on from
  // those of the batches before and take its names from `b`, so that the
  // writer's share of a batch does not grow with its pairs.
  bool resolve(BatchSection& b, std::vector<PairNote>& notes,
               std::vector<std::pair<std::size_t, PointNote>>& points);
  // A line number of the batch resolved last, counted from the drawing's start.
  std::uint64_t resolvedLine(std::uint64_t batchLine) const noexcept {
    return lineBase_ + batchLine;
  }

  // ---- The writing half, in order ----
  void countPair(GridPoint read, GridPoint converted, const PairNote& note) {
    // As countTally of a tally of this pair alone; a pair of zone 5, 6 or 7
    // that warns of nothing here.
    lastPairEnd_ = resolvedLine(note.line) + 3;
    const int zone = reportedZone(read.easting);
    if (zone == 0 || note.outside || note.vector) return countNotablePair(read, converted, note);
    DrawingReport& r = report_;
    ++r.converted;
    ++*zoneCount_[zone - 5];
    zoneSeen_ = true;
    r.input.add(read);
    r.output.add(converted);
  }
  void countPoint(const PointNote& note);
  // The pairs of a tally, `notes` theirs.
  void countTally(const PairTally& tally, const PairNote* notes);
  // The lines read when a pair's conversion failed where the sequential
  // stream stopped reading (the parallel reader reads on).
  void linesAtFailure(std::uint64_t lines) { linesAtFailure_ = lines; }

  // The report, with the run's failure (if any).
  DrawingReport finish(const std::optional<RuntimeError>& failure);

 private:
  // A group code read as a number ("  0", " 0" and "0" alike); -1 for a
  // line that is not one.
  static int groupCode(std::string_view text) { return groupCodeOf(text); }
  template <class Reader, class OnPoint>
  friend const char* followPlainLines(Reader&, const char*, const char*, std::uint64_t&, OnPoint&&);
  template <class Reader, class OnPoint>
  friend const char* followPlainRun(Reader&, const char*, const char*, std::uint64_t&, FollowState&,
                                    OnPoint&&);
  // A value whose code names something: an entity after a code 0, an edge
  // type after a code 72.
  static constexpr bool namesValue(int code) { return code == 0 || code == 72; }
  // A value line after a code that names something. The common one inline:
  // the name of an entity without blanks around it, looked up only where it
  // is needed (nameEntity), while its text is valid.
  void valueLine(std::string_view text) {
    if (lastCode_ == 0 && commonName(text)) return nameLine(text);
    anyValueLine(text);
  }
  // The value of a code 0 that commonName() accepts.
  void nameLine(std::string_view text) {
    hatchEllipse_ = false;
    name_ = text;
    nameLater_ = true;
    hatch_ = text == "HATCH";
  }
  // The entity named by name_ (entity_, roles_).
  void nameEntity() {
    entity_ = intern(name_);
    roles_ = rolesOf_[entity_];
    nameLater_ = false;
  }
  void anyValueLine(std::string_view text);
  // A code 11..18: its role in the entity, and whether it is a point the
  // rule leaves as it is.
  void pointCodeLine() {
    if (nameLater_) nameEntity();
    thisRole_ = thisCode_ == 11 && hatchEllipse_ ? CodeRole::vector : roleOf(roles_, thisCode_);
    pointSeen_ = thisCode_ >= 12 && thisRole_ == CodeRole::point && !entities_;
  }
  void countNotablePair(GridPoint read, GridPoint converted, const PairNote& note);
  void countLineFeeds(std::string_view text);
  std::uint32_t intern(std::string_view name);
  static constexpr std::size_t recentSlots = 64;

  bool entities_;
  std::uint64_t lines_ = 0;
  bool parallel_ = false;                                 // the lines are counted batch by batch
  std::uint64_t resolvedLines_ = 0;                       // the lines of the batches resolved
  std::uint64_t lineBase_ = 0;                            // those before the batch resolved last
  const std::vector<std::string>* batchNames_ = nullptr;  // its entity names
  bool inLine_ = false;
  bool coordinates_ = false;
  bool tracking_ = false;        // in the ENTITIES section, before its ENDSEC
  std::uint64_t lineFeeds_ = 0;  // LFs inside the lines of the copy phase

  // The ENTITIES section
  bool codeNext_ = true;  // the next line is a group code
  bool closed_ = false;   // its ENDSEC was met
  int lastCode_ = -1;     // the code of the value line that follows
  int thisCode_ = -1;     // the last line's code, -1 when it was a value
  CodeRole thisRole_ = CodeRole::unknown;
  bool hatch_ = false;
  bool pointSeen_ = false;
  bool hatchEllipse_ = false;  // a HATCH's elliptic arc edge (its 11 is a vector)
  // When nameLater_, the entity is named by name_, a plain line in the
  // input's buffer, and is looked up before the next read (nameRead) or where
  // its roles are needed; entity_ and roles_ are then those of the one
  // before, so a PairNote's entity is right only where it warns of a vector.
  std::uint32_t entity_ = 0;
  EntityRoles roles_{};
  bool nameLater_ = false;
  std::string_view name_;
  std::vector<std::string> names_;
  std::vector<EntityRoles> rolesOf_;
  std::unordered_map<std::string, std::uint32_t> index_;
  // Names met lately, by their key's slot.
  struct Recent {
    std::uint64_t key = 0;
    std::uint32_t index = 0;
  };
  std::array<Recent, recentSlots> recent_{};

  // The section as the batches resolved so far left it (the parallel stream).
  struct SectionState {
    bool coordinates = false;
    bool closed = false;
    bool codeNext = true;
    int lastCode = -1;
    std::uint32_t entity = 0;
    EntityRoles roles{};
    bool hatch = false;
    bool hatchEllipse = false;
  } section_;

  DrawingReport report_;
  std::array<std::uint64_t*, 3> zoneCount_{&report_.zone5, &report_.zone6, &report_.zone7};
  std::uint64_t lastPairEnd_ = 0;  // the northing line of the last pair counted
  bool zoneSeen_ = false;          // a pair of zone 5, 6 or 7 was counted
  std::optional<std::uint64_t> linesAtFailure_;
};

// The report as JSON ("version" 1) and as a short summary for people.
struct ReportedDrawing {
  std::string input, output;
  bool converted = false;  // false: failed, or warned under --strict
  bool strict = false;     // failed by --strict alone
  DrawingReport report;
};
std::string reportJson(const std::vector<ReportedDrawing>& drawings);
std::string reportSummary(const std::vector<ReportedDrawing>& drawings);

}  // namespace gk
