// gkdxf_gendxf: writes synthetic DXF drawings and point lists for the benchmarks.
//
//   gkdxf_gendxf (--size SIZE | --entities N) [--seed N] [--zone Z] [--stats] OUTPUT
//   gkdxf_gendxf --points N [--spread] [--seed N] [--zone Z] [--stats] OUTPUT
//
// A drawing has a HEADER (with coordinates under group codes 10/20/30, which the
// converter copies unchanged), TABLES (line types, layers, a text style), BLOCKS
// (two blocks drawn in small local coordinates) and ENTITIES: LINE, POLYLINE with
// VERTEX and SEQEND, POINT, TEXT, CIRCLE and INSERT in Gauss-Krueger coordinates of
// zone 5 (eastings 5 400 000 to 5 699 999.999) and/or zone 6 (6 400 000 to
// 6 699 999.999), northings 4 900 000 to 5 199 999.999, written with three decimals
// (zone 7, 7 400 000 to 7 699 999.999, when asked for).
// Group codes are right-aligned in three columns (" 10", "  0"), every line ends in
// CR LF, and the file ends with "  0", "ENDSEC", "  0", "EOF".
//
// The output depends only on the options: the same seed and size give the same
// bytes on every host (the random numbers come from a fixed 64-bit generator and
// every number is written from integers). The entities of one seed are the same
// sequence whatever the size, so a smaller drawing is a prefix of a larger one up
// to its last entity. Output is streamed through a fixed buffer; any size fits.
//
// A point list has one point a line, "easting northing" separated by one blank,
// LF line ends, for the point-list benchmarks. Its points come in clusters as the
// entities do or, with --spread, each on its own anywhere in the zone's width:
// eastings 300 000.000 to 700 000.000 within the zone, northings 4 600 000.000 to
// 5 200 000.000, so that every latitude and longitude difference the conversion
// meets in the region is drawn.

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gk::gen {
namespace {

// ---------------------------------------------------------------------------
// Random numbers: splitmix64 seeds a xoshiro256** generator. Both are defined on
// 64-bit unsigned integers only, so every host draws the same sequence.

class Random {
 public:
  explicit Random(std::uint64_t seed) {
    for (auto& word : state_) word = splitmix(seed);
  }

  std::uint64_t next() {
    const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
  }

  // A whole number in [0, bound), bound > 0.
  std::uint64_t below(std::uint64_t bound) {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(next()) * bound) >> 64);
  }

  // A whole number in [low, high].
  std::int64_t between(std::int64_t low, std::int64_t high) {
    return low + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(high - low) + 1));
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  static std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  std::uint64_t state_[4];
};

// ---------------------------------------------------------------------------
// Text building. Numbers are written from integers: a value in thousandths (or
// hundredths, tenths) becomes its digits with a decimal point.

class Text {
 public:
  void clear() { text_.clear(); }
  std::string_view view() const { return text_; }
  std::size_t size() const { return text_.size(); }

  // A line: its characters, then CR LF.
  void line(std::string_view s) {
    text_.append(s);
    text_.append("\r\n", 2);
  }

  // A group code line, right-aligned in three columns as DXF writers do.
  void code(int c) {
    char buf[8];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, c);
    (void)ec;
    const auto len = static_cast<std::size_t>(end - buf);
    if (len < 3) text_.append(3 - len, ' ');
    text_.append(buf, len);
    text_.append("\r\n", 2);
  }

  // A group code and a text value.
  void pair(int c, std::string_view value) {
    code(c);
    line(value);
  }

  // A group code and an integer value right-aligned in six columns (flags, colours).
  void pairInt(int c, int value) {
    code(c);
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    const auto len = static_cast<std::size_t>(end - buf);
    if (len < 6) text_.append(6 - len, ' ');
    text_.append(buf, len);
    text_.append("\r\n", 2);
  }

  // A group code and a real value given as scaled / 10^decimals; decimals >= 1.
  // Trailing zeros are kept ("5512345.600"); zero is written "0.0" as CAD programs do.
  void pairFixed(int c, std::int64_t scaled, int decimals) {
    code(c);
    if (scaled == 0) {
      text_.append("0.0");
    } else {
      fixed(scaled, decimals);
    }
    text_.append("\r\n", 2);
  }

  void fixed(std::int64_t scaled, int decimals) {
    std::uint64_t magnitude;
    if (scaled < 0) {
      text_.push_back('-');
      magnitude = static_cast<std::uint64_t>(-(scaled + 1)) + 1;
    } else {
      magnitude = static_cast<std::uint64_t>(scaled);
    }
    std::uint64_t unit = 1;
    for (int i = 0; i < decimals; ++i) unit *= 10;
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude / unit);
    (void)ec;
    text_.append(buf, static_cast<std::size_t>(end - buf));
    text_.push_back('.');
    std::uint64_t fraction = magnitude % unit;
    char digits[20];
    for (int i = decimals - 1; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    text_.append(digits, static_cast<std::size_t>(decimals));
  }

  // A coordinate pair in thousandths of a metre under codes base (10, 11) and base + 10.
  void xy(int base, std::int64_t eastingMm, std::int64_t northingMm) {
    pairFixed(base, eastingMm, 3);
    pairFixed(base + 10, northingMm, 3);
  }

  // The same with the Z value under base + 20.
  void xyz(int base, std::int64_t eastingMm, std::int64_t northingMm, std::int64_t heightMm) {
    xy(base, eastingMm, northingMm);
    pairFixed(base + 20, heightMm, 3);
  }

 private:
  std::string text_;
};

// ---------------------------------------------------------------------------
// Output: a fixed buffer over a C stream, with the byte count kept in 64 bits.

class Output {
 public:
  Output(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {
    buffer_.reserve(capacity);
  }

  void write(std::string_view s) {
    if (buffer_.size() + s.size() > capacity) flush();
    if (s.size() > capacity) {
      put(s.data(), s.size());
    } else {
      buffer_.append(s);
    }
    bytes_ += s.size();
  }

  void flush() {
    if (!buffer_.empty()) put(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

  // Flushes and closes; false (with errno kept) when any write or the close failed.
  bool finish() {
    flush();
    if (std::fflush(file_) != 0) failed_ = true;
    if (file_ != stdout) {
      if (std::fclose(file_) != 0) failed_ = true;
    }
    return !failed_;
  }

  std::uint64_t bytes() const { return bytes_; }
  bool failed() const { return failed_; }
  const std::string& name() const { return name_; }

 private:
  static constexpr std::size_t capacity = std::size_t{1} << 20;

  void put(const char* data, std::size_t n) {
    if (failed_) return;
    if (std::fwrite(data, 1, n, file_) != n) failed_ = true;
  }

  std::FILE* file_;
  std::string name_;
  std::string buffer_;
  std::uint64_t bytes_ = 0;
  bool failed_ = false;
};

// ---------------------------------------------------------------------------
// The drawing's geometry. All coordinates are whole millimetres.

enum class ZoneChoice { five, six, seven, mixed, all };

constexpr std::int64_t mm = 1000;
constexpr std::int64_t zoneEastingLow = 400000 * mm;         // within a zone: 5 400 000 ...
constexpr std::int64_t zoneEastingHigh = 699999 * mm + 999;  // ... to 5 699 999.999
constexpr std::int64_t northingLow = 4900000 * mm;
constexpr std::int64_t northingHigh = 5199999 * mm + 999;
constexpr std::int64_t clusterRadius = 500 * mm;         // entities lie within 500 m of a centre
constexpr int entitiesPerCluster = 256;                  // then the survey moves elsewhere
constexpr std::int64_t walkStep = 25 * mm;               // polyline vertices are at most 25 m apart
constexpr std::int64_t spreadEastingLow = 300000 * mm;   // --spread: 5 300 000.000 ...
constexpr std::int64_t spreadEastingHigh = 700000 * mm;  // ... to 5 700 000.000
constexpr std::int64_t spreadNorthingLow = 4600000 * mm;
constexpr std::int64_t spreadNorthingHigh = 5200000 * mm;

// The first and last zone a choice draws from.
constexpr std::int64_t lowestZone(ZoneChoice z) {
  return z == ZoneChoice::six ? 6 : z == ZoneChoice::seven ? 7 : 5;
}
constexpr std::int64_t highestZone(ZoneChoice z) {
  return z == ZoneChoice::five ? 5 : z == ZoneChoice::six || z == ZoneChoice::mixed ? 6 : 7;
}

struct Layer {
  std::string_view name;
  int colour;
  std::string_view lineType;
};

constexpr Layer layers[] = {
    {"0", 7, "CONTINUOUS"},     {"CESTE", 1, "CONTINUOUS"},      {"ZGRADE", 3, "CONTINUOUS"},
    {"MEDJE", 5, "DASHED"},     {"VODE", 4, "CONTINUOUS"},       {"TOCKE", 2, "CONTINUOUS"},
    {"TEKST", 7, "CONTINUOUS"}, {"VEGETACIJA", 3, "CONTINUOUS"},
};

// Labels of TEXT entities. Some look like group codes or numbers; none is exactly
// " 10" or " 11", which the converter would take for the start of a pair.
constexpr std::string_view labels[] = {
    "k.c. 1234/5", "Ulica kralja Tomislava",
    "10",          "11",
    "  10",        "10 ",
    "20",          "0",
    "ENTITIES ",   "H=123.45",
    "KO Sesvete",  "5512345.678",
    "-",           "ZGRADA 7",
};

class Drawing {
 public:
  Drawing(std::uint64_t seed, ZoneChoice zone) : random_(seed), zone_(zone) {}

  // The header, tables and blocks, up to and including the "ENTITIES" line.
  void writeHead(Text& t) const {
    t.pair(0, "SECTION");
    t.pair(2, "HEADER");
    t.pair(9, "$ACADVER");
    t.pair(1, "AC1009");
    t.pair(9, "$DWGCODEPAGE");
    t.pair(3, "ANSI_1250");
    t.pair(9, "$INSBASE");
    t.xyz(10, 0, 0, 0);
    const std::int64_t lowE = lowestZone(zone_) * 1000000 * mm + zoneEastingLow;
    const std::int64_t highE = highestZone(zone_) * 1000000 * mm + zoneEastingHigh;
    t.pair(9, "$EXTMIN");
    t.xyz(10, lowE, northingLow, 0);
    t.pair(9, "$EXTMAX");
    t.xyz(10, highE, northingHigh, 0);
    t.pair(9, "$LIMMIN");
    t.xy(10, lowE, northingLow);
    t.pair(9, "$LIMMAX");
    t.xy(10, highE, northingHigh);
    t.pair(9, "$LUNITS");
    t.pairInt(70, 2);
    t.pair(9, "$LUPREC");
    t.pairInt(70, 3);
    t.pair(9, "$TEXTSIZE");
    t.pairFixed(40, 25, 1);
    t.pair(0, "ENDSEC");

    t.pair(0, "SECTION");
    t.pair(2, "TABLES");
    t.pair(0, "TABLE");
    t.pair(2, "LTYPE");
    t.pairInt(70, 2);
    t.pair(0, "LTYPE");
    t.pair(2, "CONTINUOUS");
    t.pairInt(70, 0);
    t.pair(3, "Solid line");
    t.pairInt(72, 65);
    t.pairInt(73, 0);
    t.pair(40, "0.0");
    t.pair(0, "LTYPE");
    t.pair(2, "DASHED");
    t.pairInt(70, 0);
    t.pair(3, "__ __ __ __");
    t.pairInt(72, 65);
    t.pairInt(73, 2);
    t.pair(40, "1.5");
    t.pair(49, "1.0");
    t.pair(49, "-0.5");
    t.pair(0, "ENDTAB");
    t.pair(0, "TABLE");
    t.pair(2, "LAYER");
    t.pairInt(70, static_cast<int>(std::size(layers)));
    for (const Layer& layer : layers) {
      t.pair(0, "LAYER");
      t.pair(2, layer.name);
      t.pairInt(70, 0);
      t.pairInt(62, layer.colour);
      t.pair(6, layer.lineType);
    }
    t.pair(0, "ENDTAB");
    t.pair(0, "TABLE");
    t.pair(2, "STYLE");
    t.pairInt(70, 1);
    t.pair(0, "STYLE");
    t.pair(2, "STANDARD");
    t.pairInt(70, 0);
    t.pair(40, "0.0");
    t.pair(41, "1.0");
    t.pair(50, "0.0");
    t.pairInt(71, 0);
    t.pair(42, "2.5");
    t.pair(3, "txt");
    t.pair(4, "");
    t.pair(0, "ENDTAB");
    t.pair(0, "ENDSEC");

    // Blocks in local coordinates around their base point: a tree symbol and a
    // survey mark. Their numbers are small and are copied unchanged.
    t.pair(0, "SECTION");
    t.pair(2, "BLOCKS");
    t.pair(0, "BLOCK");
    t.pair(8, "0");
    t.pair(2, "STABLO");
    t.pairInt(70, 0);
    t.xyz(10, 0, 0, 0);
    t.pair(3, "STABLO");
    t.pair(0, "CIRCLE");
    t.pair(8, "0");
    t.xyz(10, 0, 0, 0);
    t.pair(40, "0.5");
    t.pair(0, "LINE");
    t.pair(8, "0");
    t.xyz(10, -500, 0, 0);
    t.xyz(11, 500, 0, 0);
    t.pair(0, "LINE");
    t.pair(8, "0");
    t.xyz(10, 0, -500, 0);
    t.xyz(11, 0, 500, 0);
    t.pair(0, "ENDBLK");
    t.pair(8, "0");
    t.pair(0, "BLOCK");
    t.pair(8, "0");
    t.pair(2, "BIJEG");
    t.pairInt(70, 0);
    t.xyz(10, 0, 0, 0);
    t.pair(3, "BIJEG");
    t.pair(0, "POLYLINE");
    t.pair(8, "0");
    t.pairInt(66, 1);
    t.xyz(10, 0, 0, 0);
    t.pairInt(70, 1);
    for (auto [x, y] : {std::pair{-250, -250}, {250, -250}, {250, 250}, {-250, 250}}) {
      t.pair(0, "VERTEX");
      t.pair(8, "0");
      t.xyz(10, x, y, 0);
    }
    t.pair(0, "SEQEND");
    t.pair(8, "0");
    t.pair(0, "POINT");
    t.pair(8, "0");
    t.xyz(10, 0, 0, 0);
    t.pair(0, "ENDBLK");
    t.pair(8, "0");
    t.pair(0, "ENDSEC");

    t.pair(0, "SECTION");
    t.pair(2, "ENTITIES");
  }

  static void writeTail(Text& t) {
    t.pair(0, "ENDSEC");
    t.pair(0, "EOF");
  }

  // One entity (a POLYLINE with its vertices and SEQEND counts as one).
  // Returns the number of coordinate pairs under codes 10 and 11 it holds.
  int writeEntity(Text& t) {
    if (entitiesInCluster_ == 0) newCluster();
    entitiesInCluster_ = (entitiesInCluster_ + 1) % entitiesPerCluster;

    const std::uint64_t kind = random_.below(100);
    if (kind < 34) return line(t);
    if (kind < 50) return polyline(t);
    if (kind < 66) return point(t);
    if (kind < 80) return text(t);
    if (kind < 92) return circle(t);
    return insert(t);
  }

  // A point of the current cluster, then the next cluster after a run of points.
  void nextPoint(std::int64_t& easting, std::int64_t& northing) {
    if (entitiesInCluster_ == 0) newCluster();
    entitiesInCluster_ = (entitiesInCluster_ + 1) % entitiesPerCluster;
    easting = nearCentreEasting();
    northing = nearCentreNorthing();
  }

  // A point anywhere in the width of its zone, drawn on its own (--spread).
  void nextSpreadPoint(std::int64_t& easting, std::int64_t& northing) {
    easting = randomZone() * 1000000 * mm + random_.between(spreadEastingLow, spreadEastingHigh);
    northing = random_.between(spreadNorthingLow, spreadNorthingHigh);
  }

 private:
  // A single zone is drawn without a random number, so that the sequences of the
  // choices 5 and 6 stay what they were before zone 7 was added.
  std::int64_t randomZone() {
    const std::int64_t low = lowestZone(zone_), high = highestZone(zone_);
    return low == high ? low
                       : low + static_cast<std::int64_t>(
                                   random_.below(static_cast<std::uint64_t>(high - low + 1)));
  }

  void newCluster() {
    zoneBase_ = randomZone() * 1000000 * mm;
    centreE_ =
        random_.between(zoneEastingLow + 2 * clusterRadius, zoneEastingHigh - 2 * clusterRadius);
    centreN_ = random_.between(northingLow + 2 * clusterRadius, northingHigh - 2 * clusterRadius);
  }

  std::int64_t nearCentreEasting() {
    return zoneBase_ + centreE_ + random_.between(-clusterRadius, clusterRadius);
  }
  std::int64_t nearCentreNorthing() {
    return centreN_ + random_.between(-clusterRadius, clusterRadius);
  }

  const Layer& layer(std::initializer_list<int> choices) {
    const auto pick = random_.below(choices.size());
    return layers[choices.begin()[pick]];
  }

  void header(Text& t, std::string_view type, const Layer& onLayer) {
    t.pair(0, type);
    t.pair(8, onLayer.name);
    if (random_.below(8) == 0) t.pairInt(62, static_cast<int>(1 + random_.below(7)));
  }

  std::int64_t step() { return random_.between(-walkStep, walkStep); }

  int line(Text& t) {
    header(t, "LINE", layer({1, 2, 3, 4}));
    const std::int64_t e = nearCentreEasting();
    const std::int64_t n = nearCentreNorthing();
    t.xyz(10, e, n, 0);
    t.xyz(11, e + step(), n + step(), 0);
    return 2;
  }

  int polyline(Text& t) {
    const Layer& on = layer({2, 3, 4});
    header(t, "POLYLINE", on);
    t.pairInt(66, 1);
    t.xyz(10, 0, 0, 0);  // the polyline's own point is the origin, as CAD programs write it
    const bool closed = random_.below(2) == 0;
    t.pairInt(70, closed ? 1 : 0);
    const int vertices = static_cast<int>(random_.between(3, 11));
    std::int64_t e = nearCentreEasting();
    std::int64_t n = nearCentreNorthing();
    for (int i = 0; i < vertices; ++i) {
      t.pair(0, "VERTEX");
      t.pair(8, on.name);
      t.xyz(10, e, n, 0);
      e += step();
      n += step();
    }
    t.pair(0, "SEQEND");
    t.pair(8, on.name);
    return 1 + vertices;
  }

  int point(Text& t) {
    header(t, "POINT", layers[5]);
    t.xyz(10, nearCentreEasting(), nearCentreNorthing(), random_.between(100 * mm, 1500 * mm));
    return 1;
  }

  int text(Text& t) {
    header(t, "TEXT", layers[6]);
    t.xyz(10, nearCentreEasting(), nearCentreNorthing(), 0);
    t.pairFixed(40, random_.between(10, 50), 1);
    t.pair(1, labels[random_.below(std::size(labels))]);
    if (random_.below(2) == 0) t.pairFixed(50, random_.between(0, 3599), 1);
    return 1;
  }

  int circle(Text& t) {
    header(t, "CIRCLE", layer({2, 4, 7}));
    t.xyz(10, nearCentreEasting(), nearCentreNorthing(), 0);
    t.pairFixed(40, random_.between(250, 20000), 3);
    return 1;
  }

  int insert(Text& t) {
    header(t, "INSERT", layers[7]);
    t.pair(2, random_.below(4) == 0 ? "BIJEG" : "STABLO");
    t.xyz(10, nearCentreEasting(), nearCentreNorthing(), 0);
    if (random_.below(2) == 0) {
      const std::int64_t scale = random_.between(5, 30);
      t.pairFixed(41, scale, 1);
      t.pairFixed(42, scale, 1);
    }
    return 1;
  }

  Random random_;
  ZoneChoice zone_;
  int entitiesInCluster_ = 0;
  std::int64_t zoneBase_ = 0;
  std::int64_t centreE_ = 0;
  std::int64_t centreN_ = 0;
};

// ---------------------------------------------------------------------------
// Command line.

constexpr std::string_view usage =
    "usage: gkdxf_gendxf (--size SIZE | --entities N) [--seed N] [--zone Z] [--stats] OUTPUT\n"
    "       gkdxf_gendxf --points N [--spread] [--seed N] [--zone Z] [--stats] OUTPUT\n"
    "Writes a synthetic DXF drawing (or, with --points, a list of \"easting northing\" lines)\n"
    "to OUTPUT (\"-\" for standard output). The same options always give the same bytes.\n"
    "  --size SIZE     stop before the first entity that would pass SIZE bytes; SIZE is a\n"
    "                  number with an optional suffix K, M, G, T (powers of 1024) or\n"
    "                  KB, MB, GB, TB (powers of 1000), e.g. 20M, 200M, 4500M, 2G\n"
    "  --entities N    write exactly N entities (a POLYLINE with its vertices is one)\n"
    "  --points N      write N points, one \"easting northing\" line each, LF line ends\n"
    "  --spread        with --points: each point on its own anywhere in its zone's width,\n"
    "                  eastings 300 000 to 700 000 m within the zone, northings 4 600 000\n"
    "                  to 5 200 000 m (without it, points come in clusters of 256)\n"
    "  --seed N        seed of the random sequence (default 1)\n"
    "  --zone Z        5, 6, 7, mixed or all (default mixed: each cluster of 256 entities,\n"
    "                  or each --spread point, is in zone 5 or zone 6 at random; all: in\n"
    "                  zone 5, 6 or 7)\n"
    "  --stats         print bytes, entities, coordinate pairs and lines on standard error\n";

std::optional<std::uint64_t> parseCount(std::string_view s) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> parseSize(std::string_view s) {
  std::size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  const auto number = parseCount(s.substr(0, digits));
  if (!number) return std::nullopt;
  std::string suffix(s.substr(digits));
  for (char& c : suffix) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  struct Unit {
    std::string_view name;
    std::uint64_t factor;
  };
  constexpr std::uint64_t ki = 1024, k = 1000;
  constexpr Unit units[] = {
      {"", 1},
      {"B", 1},
      {"K", ki},
      {"KIB", ki},
      {"KB", k},
      {"M", ki * ki},
      {"MIB", ki * ki},
      {"MB", k * k},
      {"G", ki * ki * ki},
      {"GIB", ki * ki * ki},
      {"GB", k * k * k},
      {"T", ki * ki * ki * ki},
      {"TIB", ki * ki * ki * ki},
      {"TB", k * k * k * k},
  };
  for (const Unit& unit : units) {
    if (suffix == unit.name) {
      if (*number > UINT64_MAX / unit.factor) return std::nullopt;
      return *number * unit.factor;
    }
  }
  return std::nullopt;
}

int fail(std::string_view message) {
  std::fprintf(stderr, "gkdxf_gendxf: %.*s\n%.*s", static_cast<int>(message.size()), message.data(),
               static_cast<int>(usage.size()), usage.data());
  return 2;
}

struct Options {
  std::optional<std::uint64_t> size;
  std::optional<std::uint64_t> entities;
  std::optional<std::uint64_t> points;
  std::uint64_t seed = 1;
  ZoneChoice zone = ZoneChoice::mixed;
  bool spread = false;
  bool stats = false;
  std::string output;
};

int finish(Output& out, std::uint64_t entities, std::uint64_t pairs, std::uint64_t lines,
           bool stats) {
  if (!out.finish()) {
    std::fprintf(stderr, "gkdxf_gendxf: %s: %s\n", out.name().c_str(), std::strerror(errno));
    return 1;
  }
  if (stats) {
    std::fprintf(stderr,
                 "gkdxf_gendxf: %s: %llu bytes, %llu entities, %llu coordinate pairs, %llu lines\n",
                 out.name().c_str(), static_cast<unsigned long long>(out.bytes()),
                 static_cast<unsigned long long>(entities), static_cast<unsigned long long>(pairs),
                 static_cast<unsigned long long>(lines));
  }
  return 0;
}

std::uint64_t countLines(std::string_view s) {
  std::uint64_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

int writeDrawing(const Options& o, Output& out) {
  Drawing drawing(o.seed, o.zone);
  Text text;
  drawing.writeHead(text);
  std::uint64_t lines = countLines(text.view());
  out.write(text.view());
  text.clear();
  Drawing::writeTail(text);
  const std::string tail(text.view());

  std::uint64_t entities = 0;
  std::uint64_t pairs = 0;
  const std::uint64_t limit = o.entities.value_or(UINT64_MAX);
  while (entities < limit && !out.failed()) {
    text.clear();
    const int entityPairs = drawing.writeEntity(text);
    if (o.size && out.bytes() + text.size() + tail.size() > *o.size) break;
    out.write(text.view());
    lines += countLines(text.view());
    pairs += static_cast<std::uint64_t>(entityPairs);
    ++entities;
  }
  out.write(tail);
  lines += countLines(tail);
  return finish(out, entities, pairs, lines, o.stats);
}

int writePoints(const Options& o, Output& out) {
  Drawing drawing(o.seed, o.zone);
  Text text;
  std::string line;
  for (std::uint64_t i = 0; i < *o.points && !out.failed(); ++i) {
    std::int64_t e = 0, n = 0;
    if (o.spread) {
      drawing.nextSpreadPoint(e, n);
    } else {
      drawing.nextPoint(e, n);
    }
    text.clear();
    text.fixed(e, 3);
    line.assign(text.view());
    line.push_back(' ');
    text.clear();
    text.fixed(n, 3);
    line.append(text.view());
    line.push_back('\n');
    out.write(line);
  }
  return finish(out, 0, *o.points, *o.points, o.stats);
}

int run(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string_view name) -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      (void)name;
      return std::string_view(argv[++i]);
    };
    if (arg == "--help" || arg == "-h") {
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      return 0;
    } else if (arg == "--size") {
      const auto v = value(arg);
      if (!v || !(o.size = parseSize(*v))) return fail("--size needs a size such as 200M");
    } else if (arg == "--entities") {
      const auto v = value(arg);
      if (!v || !(o.entities = parseCount(*v))) return fail("--entities needs a whole number");
    } else if (arg == "--points") {
      const auto v = value(arg);
      if (!v || !(o.points = parseCount(*v))) return fail("--points needs a whole number");
    } else if (arg == "--seed") {
      const auto v = value(arg);
      const auto seed = v ? parseCount(*v) : std::nullopt;
      if (!seed) return fail("--seed needs a whole number");
      o.seed = *seed;
    } else if (arg == "--zone") {
      const auto v = value(arg);
      if (v && *v == "5") {
        o.zone = ZoneChoice::five;
      } else if (v && *v == "6") {
        o.zone = ZoneChoice::six;
      } else if (v && *v == "7") {
        o.zone = ZoneChoice::seven;
      } else if (v && *v == "mixed") {
        o.zone = ZoneChoice::mixed;
      } else if (v && *v == "all") {
        o.zone = ZoneChoice::all;
      } else {
        return fail("--zone needs 5, 6, 7, mixed or all");
      }
    } else if (arg == "--spread") {
      o.spread = true;
    } else if (arg == "--stats") {
      o.stats = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return fail("unknown option " + std::string(arg));
    } else if (o.output.empty()) {
      o.output = std::string(arg);
    } else {
      return fail("only one OUTPUT");
    }
  }
  const int modes = (o.size ? 1 : 0) + (o.entities ? 1 : 0) + (o.points ? 1 : 0);
  if (modes != 1) return fail("give exactly one of --size, --entities, --points");
  if (o.spread && !o.points) return fail("--spread is for point lists (--points)");
  if (o.output.empty()) return fail("missing OUTPUT");

  std::FILE* file = o.output == "-" ? stdout : std::fopen(o.output.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "gkdxf_gendxf: %s: %s\n", o.output.c_str(), std::strerror(errno));
    return 1;
  }
  Output out(file, o.output == "-" ? std::string("standard output") : o.output);
  return o.points ? writePoints(o, out) : writeDrawing(o, out);
}

}  // namespace
}  // namespace gk::gen

int main(int argc, char** argv) {
  return gk::gen::run(argc, argv);
}
