/*
 * Follows the lines of a drawing's ENTITIES section, counts its pairs by zone and extent, gathers
 * warnings, and turns finished reports into JSON or a short text. In the sequential stream
 * ReportBuilder reads the lines itself; in the parallel one a BatchSection follows each batch and
 * sets aside what depends on earlier lines. resolve() then settles that in input order, and must
 * run before the batch's pairs and points are counted, since it sets the line base and the names
 * those counts use. finish() adds the warnings about the drawing as a whole, and the two text
 * functions only read the result.
 */
#include "driver/dxf_report.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "driver/batch.hpp"
#include "driver/locations.hpp"

namespace gk {

namespace {

// Indexed by the value of WarningKind, so the order must be that of the enumerators. Both report
// texts print these names.
constexpr std::string_view warningNames[warningKinds] = {
    "noPairs",           "otherZone",        "meridianZero", "outsideEntities",
    "unconvertedPoints", "vectorsConverted", "lfLineEnds",
};

// Returns a part of the same text, so it lives no longer than its argument. The first test returns
// at once when neither end is blank; a text of blanks alone becomes empty.
std::string_view trimBlanks(std::string_view t) {
  if (!t.empty() && t.front() != ' ' && t.front() != '\t' && t.back() != ' ' && t.back() != '\t')
    return t;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// The location alone does not decide: an arithmetic error raised while a number is made for output
// can carry the location of a write, so those three codes are ruled out first.
bool isWriteFailure(const RuntimeError& f) {
  if (f.code() == code::overflow || f.code() == code::invalidOperation ||
      f.code() == code::divisionByZero)
    return false;
  switch (f.location()) {
    case loc::copyWrite:
    case loc::copyLineEnd:
    case loc::pairCodeWrite:
    case loc::pairCodeLineEnd:
    case loc::eastingWrite:
    case loc::eastingLineEnd:
    case loc::middleWrite:
    case loc::middleLineEnd:
    case loc::northingWrite:
    case loc::northingLineEnd:
    case loc::otherWrite:
    case loc::otherLineEnd:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string_view warningName(WarningKind kind) {
  return warningNames[static_cast<std::size_t>(kind)];
}

void ReportWarning::add(std::uint64_t line, std::string_view entity) {
  ++count;
  if (lines.size() < linesKept && line != 0) lines.push_back(line);
  // An occurrence without an entity name is counted above but not here, so these counts may add up
  // to less than the total.
  if (!entity.empty()) ++entities[std::string(entity)];
}

// Two opposite corners are enough to widen one box by another. An empty extent has to be skipped,
// as its zeros would pull the origin into the result.
void Extent::add(const Extent& e) {
  if (!e.any) return;
  add(GridPoint{e.minEasting, e.minNorthing});
  add(GridPoint{e.maxEasting, e.maxNorthing});
}

// Counts kinds, not occurrences: 500 pairs of another zone and nothing else give 1.
std::size_t DrawingReport::warningCount() const {
  return static_cast<std::size_t>(std::count_if(warnings.begin(), warnings.end(),
                                                [](const ReportWarning& w) { return w.count; }));
}

ReportBuilder::ReportBuilder(bool entities) : entities_(entities) {
  // Index 0: no entity.
  names_.emplace_back();
  // names_ and rolesOf_ share their indices, so each entry of one needs its partner in the other.
  rolesOf_.emplace_back();
}

// From here LFs are no longer counted and lines are followed, starting with a group code.
void ReportBuilder::enterCoordinates() {
  coordinates_ = true;
  tracking_ = true;
  inLine_ = false;
  codeNext_ = true;
}

// The emptiness test keeps a null pointer away from memchr, and memchr spares the full count for a
// text without an LF.
void ReportBuilder::countLineFeeds(std::string_view text) {
  if (text.empty() || !std::memchr(text.data(), '\n', text.size())) return;
  lineFeeds_ += static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

// Gives a name its lasting index in names_, adding it with its roles when it is new. The table of
// recent names is tried before the map. Index 0 marks a free slot there, which works because
// callers turn an empty name into 0 themselves and never pass it.
std::uint32_t ReportBuilder::intern(std::string_view name) {
  const std::uint64_t key = nameKey(name);
  // The shift by 58 leaves 6 bits, 0 to 63, and so must change together with recentSlots.
  Recent& recent = recent_[(key * 0x9e3779b97f4a7c15u) >> 58];
  // The key holds the length and seven bytes, so a longer name has to be compared in full: two
  // names of equal length that differ only in the eighth byte have the same key.
  if (recent.index != 0 && recent.key == key && (name.size() <= 7 || names_[recent.index] == name))
    return recent.index;
  recent.key = key;
  const auto found = index_.find(std::string(name));
  if (found != index_.end()) return recent.index = found->second;
  const auto k = static_cast<std::uint32_t>(names_.size());
  names_.emplace_back(name);
  rolesOf_.push_back(entityRoles(name));
  index_.emplace(std::string(name), k);
  return recent.index = k;
}

// Takes the values that nameLine() does not: an edge type after a code 72, and after a code 0
// "ENDSEC", an empty name or one with blanks around it.
void ReportBuilder::anyValueLine(std::string_view text) {
  if (lastCode_ == 0) {
    const std::string_view name = trimBlanks(text);
    hatchEllipse_ = false;
    nameLater_ = false;
    if (name == "ENDSEC") {
      // With tracking off, later lines are only counted, while closed_ marks the pairs still to
      // come as outside the section.
      closed_ = true;
      tracking_ = false;
      entity_ = 0;
      roles_ = EntityRoles{};
      return;
    }
    // A code 0 with no name is no entity.
    entity_ = name.empty() ? 0 : intern(name);
    roles_ = rolesOf_[entity_];
    hatch_ = name == "HATCH";
  } else if (hatch_) {
    // Code 72, the edge type of a boundary path: 3 an elliptic arc, whose 11
    // is the end of its major axis relative to the centre.
    hatchEllipse_ = trimBlanks(text) == "3";
  }
}

// ---- A batch's section ----

void BatchSection::begin(bool codeNext) {
  // The two flags are set by beginBatch() before this call, so they must be carried over the
  // reset. The vectors and the string are moved out and back only for their storage. The slots of
  // recent names must not survive, since they index the names cleared here.
  const bool coordinates = startCoordinates, e = entities;
  // The storage of the batch before kept.
  std::vector<Pending> pending = std::move(pending_);
  std::vector<std::string> names = std::move(names_);
  std::vector<EntityRoles> roles = std::move(rolesOf_);
  std::string firstValue = std::move(firstValue_);
  *this = BatchSection{};
  pending_ = std::move(pending);
  pending_.clear();
  names_ = std::move(names);
  names_.clear();
  rolesOf_ = std::move(roles);
  rolesOf_.clear();
  firstValue_ = std::move(firstValue);
  firstValue_.clear();
  startCoordinates = coordinates;
  entities = e;
  // A batch that starts inside the section does not know its entity yet: known_ stays false and
  // the entity is marked inherited. If its first line is taken for a value, codeBefore makes
  // anyValueLine() keep that text for resolve().
  if (startCoordinates) {
    coordinates_ = true;
    tracking_ = true;
    codeNext_ = codeNext;
    if (!codeNext_) lastCode_ = codeBefore;
    entity_ = inherited;
  }
}

// The section starts within the batch, so nothing is inherited: known_ is true with entity 0, and
// no code needs to wait for resolve().
void BatchSection::enterSection() {
  coordinates_ = true;
  tracking_ = true;
  known_ = true;
  codeNext_ = true;
}

// The counterpart of intern() for one batch, touching nothing shared between threads. Its indices
// mean something only with this batch's names_: the same name may be 0 in one batch and 3 in the
// next.
std::uint32_t BatchSection::localName(std::string_view name) {
  const std::uint64_t key = nameKey(name);
  Recent& recent = recent_[(key * 0x9e3779b97f4a7c15u) >> 60];
  // A slot needs its own used flag here, because index 0 is a real name in a batch.
  if (recent.used && recent.key == key && (name.size() <= 7 || names_[recent.index] == name))
    return recent.index;
  recent.key = key;
  recent.used = true;
  for (std::size_t k = 0; k < names_.size(); ++k)
    if (names_[k] == name) return recent.index = static_cast<std::uint32_t>(k);
  names_.emplace_back(name);
  rolesOf_.push_back(entityRoles(name));
  return recent.index = static_cast<std::uint32_t>(names_.size() - 1);
}

// name_ points into the batch's text, so this has to run while that text is still there. The local
// bit tells the index from one of ReportBuilder's names_.
void BatchSection::nameEntity() {
  const std::uint32_t k = localName(name_);
  entity_ = k | local;
  roles_ = rolesOf_[k];
  nameLater_ = false;
}

void BatchSection::pointCodeLine() {
  if (!known_) {
    thisRole_ = CodeRole::unknown;
    // Without the entity, a code 12 to 18 may or may not be a point, so it is queued for
    // resolve(). A code 11 is queued by pairCode() instead.
    pendingPoint_ = thisCode_ >= 12 && !entities;
    return;
  }
  // Must come before the roles are read, which until then are those of the entity before.
  if (nameLater_) nameEntity();
  thisRole_ = thisCode_ == 11 && hatchEllipse_ ? CodeRole::vector : roleOf(roles_, thisCode_);
  // A code 11 is left out because the rule converts it as a pair; only 12 to 18 can be points left
  // in the old grid.
  pointSeen_ = thisCode_ >= 12 && thisRole_ == CodeRole::point && !entities;
}

void BatchSection::anyValueLine(std::string_view text) {
  if (lastCode_ == codeBefore) {
    // Its code was read in a batch before: what it means is resolved there.
    hasFirstValue_ = true;
    firstValue_.assign(text);
  } else if (lastCode_ == 0) {
    const std::string_view name = trimBlanks(text);
    // Set for "ENDSEC" and an empty name too: from any code 0 on, the batch's state owes nothing
    // to the batches before, and nothing more is queued.
    known_ = true;
    hatchEllipse_ = false;
    nameLater_ = false;
    if (name == "ENDSEC") {
      closed_ = true;
      tracking_ = false;
      entity_ = 0;
      roles_ = EntityRoles{};
      return;
    }
    if (name.empty()) {
      entity_ = 0;
      roles_ = EntityRoles{};
      name_ = {};
    } else {
      // Most entities (a polyline's vertices) have no code 11..18: their
      // names are not looked up.
      name_ = name;
      nameLater_ = true;
    }
    hatch_ = name == "HATCH";
  } else if (!known_) {
    // Whether the inherited entity is a HATCH is not known here, so every value of a code 72 is
    // queued; resolve() ignores it for other entities.
    pending_.push_back(Pending{Pending::Kind::edge, trimBlanks(text) == "3"});
  } else if (hatch_) {
    hatchEllipse_ = trimBlanks(text) == "3";
  }
}

// line() runs first, so the note carries the number of the code line itself. An inherited entity
// is noted as 0 until resolve() fills it in.
PairNote BatchSection::pairCode(std::string_view code, std::size_t pair) {
  line(code);
  PairNote note{line_, entity_ == inherited ? 0 : entity_, closed_ && !entities, false};
  if (thisCode_ == 11 && !entities) {
    if (known_) {
      note.vector = thisRole_ == CodeRole::vector;
    } else {
      // The flag also makes PairTally::addAll list a converted pair as notable, so countTally()
      // looks at its note again once resolve() has settled it.
      note.unresolved = true;
      pending_.push_back(Pending{Pending::Kind::pair, false, 11, pair});
    }
  }
  return note;
}

// The number of pairs before the point is kept so that resolve() can put it back in its place
// among them.
void BatchSection::notePending(std::size_t pairsBefore) {
  pending_.push_back(Pending{Pending::Kind::point, false, thisCode_, pairsBefore, line_});
}

// A name of a batch is found through batchNames_, which the next resolve() replaces. The batch
// must therefore be counted, and its BatchSection kept, until then.
std::string_view ReportBuilder::entityName(std::uint32_t index) const {
  if (index & BatchSection::local) return (*batchNames_)[index & ~BatchSection::local];
  return names_[index];
}

// Works on a copy of the state left by the batches before and stores it on both ways out. Each
// batch must pass through once, in input order, since each starts from what the last one left.
bool ReportBuilder::resolve(BatchSection& b, std::vector<PairNote>& notes,
                            std::vector<std::pair<std::size_t, PointNote>>& points) {
  // The batch's lines after those of the batches before: its notes keep their
  // numbers within it (resolvedLine), and its names are looked up in it
  // (entityName) where a warning needs them.
  lineBase_ = resolvedLines_;
  resolvedLines_ += b.line_;
  batchNames_ = &b.names_;
  SectionState s = section_;
  // The batch's entity names, interned here on the writing thread as they are
  // needed.
  auto global = [&](std::uint32_t entity) {
    return entity & BatchSection::local ? intern(b.names_[entity & ~BatchSection::local]) : entity;
  };
  if (b.startCoordinates && !s.coordinates) {
    // The section began right before the batch.
    s = SectionState{};
    s.coordinates = true;
  }
  bool closedBefore = b.startCoordinates && s.closed;
  // If the batch before ended with the code line "  0" and this one begins with "LINE", the codes
  // up to this batch's first own name belong to that LINE. A value of any code but 0 and 72
  // changes nothing.
  if (b.startCoordinates && !closedBefore && b.hasFirstValue_) {
    // The first line is the value of the last code of the batch before.
    const std::string_view value = trimBlanks(b.firstValue_);
    if (s.lastCode == 0) {
      s.hatchEllipse = false;
      if (value == "ENDSEC") {
        s.closed = true;
        closedBefore = true;
      } else {
        s.entity = value.empty() ? 0 : intern(value);
        s.roles = rolesOf_[s.entity];
        s.hatch = value == "HATCH";
      }
    } else if (s.lastCode == 72 && s.hatch) {
      s.hatchEllipse = value == "3";
    }
  }
  // A tally made from the notes as they were would not list pairs that only now turn out to lie
  // outside. The true returned tells the caller to count the pairs one by one.
  if (closedBefore) {
    // Every line of the batch lies after the section: no point, no vector,
    // every pair outside.
    for (PairNote& n : notes) n = PairNote{n.line, 0, !entities_, false};
    points.clear();
    s.closed = true;
    section_ = s;
    return true;
  }
  // What the batch met before its first entity name, with the entity the
  // batches before left: its points come before the batch's own.
  std::vector<std::pair<std::size_t, PointNote>> resolved;
  // The order matters, as an edge type changes how later pairs read. In an inherited HATCH, edge
  // 3, pair, edge 1, pair makes the first pair a vector and leaves the second to the role table.
  for (const BatchSection::Pending& p : b.pending_) {
    switch (p.kind) {
      case BatchSection::Pending::Kind::edge:
        if (s.hatch) s.hatchEllipse = p.ellipse;
        break;
      case BatchSection::Pending::Kind::point:
        if (roleOf(s.roles, p.code) == CodeRole::point)
          resolved.emplace_back(p.index, PointNote{p.line, s.entity});
        break;
      case BatchSection::Pending::Kind::pair: {
        PairNote& n = notes[p.index];
        const CodeRole role = s.hatchEllipse ? CodeRole::vector : roleOf(s.roles, 11);
        n.vector = role == CodeRole::vector;
        n.entity = s.entity;
        n.unresolved = false;
        break;
      }
    }
  }
  // The inherited entity comes before the batch's own ones, so putting its points in front keeps
  // the whole list in input order.
  if (!resolved.empty()) {
    resolved.insert(resolved.end(), points.begin(), points.end());
    points.swap(resolved);
  }
  // What the batch leaves to the next.
  if (b.coordinates_) {
    s.coordinates = true;
    // A batch that starts in the section but has no line of it leaves the next line's kind as it
    // was.
    if (b.sawLine_ || !b.startCoordinates) {
      s.codeNext = b.codeNext_;
      // codeBefore means that the batch read no code of its own, so the earlier code stays; the
      // marker must not reach the next batch.
      if (b.lastCode_ != BatchSection::codeBefore) s.lastCode = b.lastCode_;
    }
    // Without an entity of its own, the batch passes on the inherited one, with the edge type as
    // the queue above left it.
    if (b.known_) {
      s.closed = b.closed_;
      // Interned because the batch's own index means nothing once its names are gone.
      s.entity = b.entity_ == BatchSection::inherited ? 0 : global(b.entity_);
      s.roles = b.roles_;
      s.hatch = b.hatch_;
      s.hatchEllipse = b.hatchEllipse_;
    }
  }
  section_ = s;
  return false;
}

// The sums do not depend on order, but the notable pairs do: a warning keeps its first lines, and
// meridianZero depends on which pairs came earlier.
void ReportBuilder::countTally(const PairTally& t, const PairNote* notes) {
  DrawingReport& r = report_;
  r.converted += t.converted;
  r.zone5 += t.zone5;
  r.zone6 += t.zone6;
  r.zone7 += t.zone7;
  r.otherZone += t.otherZone;
  r.passedThrough += t.passedThrough;
  r.input.add(t.input);
  r.output.add(t.output);
  for (const PairTally::Notable& n : t.notable) {
    const PairNote& note = notes[n.pair];
    const std::uint64_t line = resolvedLine(note.line);
    if (n.otherZone) {
      r.warning(WarningKind::otherZone).add(line);
      // With firstZone 4, pairs 2 and 6 of another zone differ: only 2 counts as meridianZero, and
      // only if no earlier batch had a zone 5, 6 or 7. A batch without such a zone has the largest
      // index there, so all its pairs pass the test.
      if (!zoneSeen_ && n.pair < t.firstZone) {
        ++r.meridianZero;
        r.warning(WarningKind::meridianZero).add(line);
      }
    }
    if (note.outside) r.warning(WarningKind::outsideEntities).add(line);
    if (note.vector) r.warning(WarningKind::vectorsConverted).add(line, entityName(note.entity));
  }
  // Has to follow the loop; set earlier, it would hide the pairs that precede this batch's own
  // first zone.
  if (t.firstZone != ~std::size_t{0}) zoneSeen_ = true;
  if (t.pairs != 0) lastPairEnd_ = resolvedLine(notes[t.pairs - 1].line) + 3;
}

// The rarer half of countPair(), which has already set lastPairEnd_. Pairs of zone 5 to 7 come
// here too when they are outside or a vector.
void ReportBuilder::countNotablePair(GridPoint read, GridPoint converted, const PairNote& note) {
  DrawingReport& r = report_;
  const std::uint64_t line = resolvedLine(note.line);
  // A pair passed through enters neither the extents nor any warning, as in PairTally::addAll.
  if (read.easting == 0) {
    ++r.passedThrough;
    return;
  }
  ++r.converted;
  r.input.add(read);
  r.output.add(converted);
  switch (reportedZone(read.easting)) {
    case 5:
      ++r.zone5;
      zoneSeen_ = true;
      break;
    case 6:
      ++r.zone6;
      zoneSeen_ = true;
      break;
    case 7:
      ++r.zone7;
      zoneSeen_ = true;
      break;
    default:
      ++r.otherZone;
      r.warning(WarningKind::otherZone).add(line);
      if (!zoneSeen_) {
        ++r.meridianZero;
        r.warning(WarningKind::meridianZero).add(line);
      }
      break;
  }
  if (note.outside) r.warning(WarningKind::outsideEntities).add(line);
  if (note.vector) r.warning(WarningKind::vectorsConverted).add(line, entityName(note.entity));
}

void ReportBuilder::countPoint(const PointNote& note) {
  report_.warning(WarningKind::unconvertedPoints)
      .add(resolvedLine(note.line), entityName(note.entity));
}

// The number of lines has three sources: the count stored by linesAtFailure() goes first, then the
// end of the last pair for a failed write, else the lines counted by the stream in use.
DrawingReport ReportBuilder::finish(const std::optional<RuntimeError>& failure) {
  DrawingReport r = report_;
  const std::uint64_t lines = parallel_ ? resolvedLines_ : lines_;
  r.lines = linesAtFailure_ ? *linesAtFailure_ : lines;
  // A write that failed (not its number's arithmetic): the parallel reader
  // may have read on past it, so the lines are those up to the last pair
  // written, the same on every path.
  if (failure && !linesAtFailure_ && isWriteFailure(*failure)) r.lines = lastPairEnd_;
  r.failure = failure;
  if (r.converted + r.passedThrough == 0) r.warning(WarningKind::noPairs).add(0);
  // A drawing whose lines end in LF alone reads as a few long lines, with no
  // line "ENTITIES" among them.
  if (failure && failure->code() == code::inputPastEnd && !coordinates_ && lineFeeds_ > lines)
    r.warning(WarningKind::lfLineEnds).add(0);
  return r;
}

// ---- The report's texts ----

namespace {

void appendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (const char c : s) {
    // Where char is signed, bytes from 0x80 up would be negative and wrongly taken for control
    // characters. They are copied unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
}

// The shortest digits that read back as the number, without an exponent for
// the numbers of a drawing.
// A number too small for the fixed digits to fit (-1E-300, say) has them with
// an exponent.
void appendNumber(std::string& out, double v) {
  // std::to_chars ignores the locale, so the decimal sign is a point, as JSON requires. When the
  // fixed digits overrun the buffer it reports an error, and the second call replaces them.
  char buf[64];
  auto r = std::fabs(v) < 1e16 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                               : std::to_chars(buf, buf + sizeof buf, v);
  if (r.ec != std::errc{}) r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Without a converted pair the result is null, since four zeros would read as a real box at the
// origin.
void appendExtent(std::string& out, const Extent& e) {
  if (!e.any) {
    out += "null";
    return;
  }
  out += '[';
  appendNumber(out, e.minEasting);
  out += ", ";
  appendNumber(out, e.minNorthing);
  out += ", ";
  appendNumber(out, e.maxEasting);
  out += ", ";
  appendNumber(out, e.maxNorthing);
  out += ']';
}

std::string failureMeaning(const RuntimeError& failure) {
  // "error 62 (meaning) at pgm-ctr: 900": the words in the parentheses.
  const std::string text = describeFailure(failure);
  // The first opening and the last closing parenthesis are taken, so parentheses inside the
  // meaning stay. Text without such a pair is returned whole.
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  return open != std::string::npos && close != std::string::npos && close > open
             ? text.substr(open + 1, close - open - 1)
             : text;
}

}  // namespace

// Adds up the totals while writing the drawings, so they come last. The total of pairs holds
// converted ones only, and that of warnings adds the kinds met per drawing.
std::string reportJson(const std::vector<ReportedDrawing>& drawings) {
  std::string out = "{\"version\": 1, \"drawings\": [";
  std::uint64_t converted = 0, failed = 0, pairs = 0, warnings = 0;
  for (std::size_t k = 0; k < drawings.size(); ++k) {
    const ReportedDrawing& d = drawings[k];
    const DrawingReport& r = d.report;
    (d.converted ? converted : failed) += 1;
    pairs += r.converted;
    warnings += r.warningCount();
    out += k ? ",\n  {" : "\n  {";
    out += "\"input\": ";
    appendJsonString(out, d.input);
    out += ", \"output\": ";
    appendJsonString(out, d.output);
    out += d.converted ? ", \"status\": \"converted\"" : ", \"status\": \"failed\"";
    out += ", \"error\": ";
    // A drawing failed by --strict alone has the status "failed" with a null error, as no failure
    // was raised.
    if (r.failure) {
      out += "{\"code\": " + std::to_string(r.failure->code()) + ", \"location\": ";
      out += r.failure->internal() ? "null" : std::to_string(r.failure->location());
      out += ", \"meaning\": ";
      appendJsonString(out, failureMeaning(*r.failure));
      out += '}';
    } else {
      out += "null";
    }
    out += ", \"lines\": " + std::to_string(r.lines);
    // The three zones and otherZone add up to converted; meridianZero is a part of otherZone, not
    // a further group.
    out += ", \"pairs\": {\"converted\": " + std::to_string(r.converted) +
           ", \"zone5\": " + std::to_string(r.zone5) + ", \"zone6\": " + std::to_string(r.zone6) +
           ", \"zone7\": " + std::to_string(r.zone7) +
           ", \"otherZone\": " + std::to_string(r.otherZone) +
           ", \"meridianZero\": " + std::to_string(r.meridianZero) +
           ", \"passedThrough\": " + std::to_string(r.passedThrough) + "}";
    out += ", \"extent\": {\"input\": ";
    appendExtent(out, r.input);
    out += ", \"output\": ";
    appendExtent(out, r.output);
    out += "}, \"warnings\": [";
    bool first = true;
    for (std::size_t w = 0; w < warningKinds; ++w) {
      const ReportWarning& warning = r.warnings[w];
      if (!warning.count) continue;
      out += first ? "" : ", ";
      first = false;
      out += "{\"kind\": ";
      appendJsonString(out, warningNames[w]);
      out += ", \"count\": " + std::to_string(warning.count) + ", \"lines\": [";
      for (std::size_t i = 0; i < warning.lines.size(); ++i)
        out += (i ? ", " : "") + std::to_string(warning.lines[i]);
      out += "], \"entities\": {";
      bool firstEntity = true;
      // The map is ordered by name, so equal reports give equal text.
      for (const auto& [name, n] : warning.entities) {
        out += firstEntity ? "" : ", ";
        firstEntity = false;
        appendJsonString(out, name);
        out += ": " + std::to_string(n);
      }
      out += "}}";
    }
    out += "]}";
  }
  out += drawings.empty() ? "]" : "\n]";
  out += ", \"totals\": {\"drawings\": " + std::to_string(drawings.size()) +
         ", \"converted\": " + std::to_string(converted) +
         ", \"failed\": " + std::to_string(failed) + ", \"pairs\": " + std::to_string(pairs) +
         ", \"warnings\": " + std::to_string(warnings) + "}}\n";
  return out;
}

namespace {

// The text for meridianZero begins with "of them" because its line directly follows that of
// otherZone, which is there whenever it is. Changing the order of the kinds would break that
// sentence.
std::string_view warningAdvice(WarningKind kind) {
  switch (kind) {
    case WarningKind::noPairs:
      return "no coordinate pair was converted or passed through";
    case WarningKind::otherZone:
      return "pairs of a zone other than 5, 6 or 7 converted";
    case WarningKind::meridianZero:
      return "of them before any zone 5, 6 or 7 pair, on meridian 0";
    case WarningKind::outsideEntities:
      return "pairs converted after the ENTITIES section (--entities converts none)";
    case WarningKind::unconvertedPoints:
      return "points of entities under codes 12-18 left in the old grid (--entities converts them)";
    case WarningKind::vectorsConverted:
      return "direction vectors under code 11 converted as points (--entities leaves them)";
    case WarningKind::lfLineEnds:
      return "the drawing's lines end in LF alone (convert it with --lf)";
  }
  return {};
}

}  // namespace

std::string reportSummary(const std::vector<ReportedDrawing>& drawings) {
  std::string out;
  std::uint64_t converted = 0, pairs = 0;
  for (const ReportedDrawing& d : drawings) {
    const DrawingReport& r = d.report;
    converted += d.converted;
    pairs += r.converted;
    out += "gkdxf-batch: " + d.input + " -> " + d.output + ": ";
    if (d.converted)
      out += "converted";
    else if (r.failure)
      out += "failed, " + describeFailure(*r.failure);
    else
      out += "failed (--strict: it has warnings)";
    out += "\n  " + std::to_string(r.lines) + " lines, " + std::to_string(r.converted) +
           " pairs converted (zone 5: " + std::to_string(r.zone5) +
           ", 6: " + std::to_string(r.zone6) + ", 7: " + std::to_string(r.zone7) +
           ", other: " + std::to_string(r.otherZone) + "), " + std::to_string(r.passedThrough) +
           " passed through\n";
    // One test serves both extents, since each converted pair is added to input and output
    // together.
    if (r.input.any) {
      out += "  extent in  ";
      for (double v :
           {r.input.minEasting, r.input.minNorthing, r.input.maxEasting, r.input.maxNorthing}) {
        out += ' ';
        appendNumber(out, v);
      }
      out += "\n  extent out ";
      for (double v :
           {r.output.minEasting, r.output.minNorthing, r.output.maxEasting, r.output.maxNorthing}) {
        out += ' ';
        appendNumber(out, v);
      }
      out += '\n';
    }
    for (std::size_t w = 0; w < warningKinds; ++w) {
      const ReportWarning& warning = r.warnings[w];
      if (!warning.count) continue;
      out += "  warning ";
      out += warningNames[w];
      out += ": ";
      out += warningAdvice(static_cast<WarningKind>(w));
      // These two are added at most once per drawing, so a count would say nothing.
      if (static_cast<WarningKind>(w) != WarningKind::noPairs &&
          static_cast<WarningKind>(w) != WarningKind::lfLineEnds)
        out += " (" + std::to_string(warning.count) + ")";
      if (!warning.lines.empty()) {
        out += ", lines";
        for (std::size_t i = 0; i < warning.lines.size(); ++i)
          out += (i ? ", " : " ") + std::to_string(warning.lines[i]);
        // With 12 occurrences and 10 lines kept, the dots show that the list is cut short.
        if (warning.count > warning.lines.size()) out += ", ...";
      }
      const char* separator = "; ";
      for (const auto& [name, n] : warning.entities) {
        out += separator + name + " " + std::to_string(n);
        separator = ", ";
      }
      out += '\n';
    }
  }
  out += "gkdxf-batch: " + std::to_string(drawings.size()) + " drawings, " +
         std::to_string(converted) + " converted, " + std::to_string(drawings.size() - converted) +
         " failed, " + std::to_string(pairs) + " pairs\n";
  return out;
}

}  // namespace gk
