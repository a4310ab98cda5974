// Regression tests of what the fuzz targets (fuzz/) found, one per finding,
// with the input that showed it. The inputs are also in the seed corpus.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal_keys.hpp"

namespace gk::hardening {
namespace {

// The keys of `bytes` when the terminal's reads cut them every `step` bytes
// (0: one read), with the wait for more expiring at the end.
std::vector<Key> decodeInReads(const std::string& bytes, std::size_t step) {
  KeyDecoder d;
  std::vector<Key> keys;
  auto drain = [&] {
    while (const std::optional<Key> k = d.next()) keys.push_back(*k);
  };
  for (std::size_t from = 0; from < bytes.size(); from += step ? step : bytes.size()) {
    d.feed(std::string_view(bytes).substr(from, step ? step : bytes.size()));
    drain();
  }
  while (d.waiting()) {
    d.expire();
    drain();
  }
  return keys;
}

// fuzz_screen: a cursor-key sequence longer than any key (ESC [ and 43
// parameter bytes) was dropped at 32 bytes when it came in several reads,
// and its remaining parameter bytes were then typed into the line as
// characters; in one read it was dropped whole. The decoding depended on how
// the terminal's reads cut the bytes.
TEST(FuzzFindings, AnOverLongSequenceIsDroppedWholeHoweverTheReadsCutIt) {
  const std::string sequence = "\x1b[" + std::string(43, '7');
  for (const std::string& after : {std::string("\n\n*"), std::string("~ab"), std::string("")}) {
    const std::string bytes = sequence + after;
    const std::vector<Key> whole = decodeInReads(bytes, 0);
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(whole.front(), Key::of(Key::Kind::other));
    for (std::size_t k = 1; k < whole.size(); ++k)
      EXPECT_NE(whole[k], Key::of(U'7')) << "a parameter byte came out as a typed character";
    for (const std::size_t step : {1u, 7u, 16u, 31u, 33u})
      EXPECT_EQ(decodeInReads(bytes, step), whole) << "reads of " << step << " bytes";
  }
  // After the over-long sequence ends, keys decode as usual.
  const std::vector<Key> keys = decodeInReads(sequence + "~x\r", 16);
  EXPECT_EQ(keys, (std::vector<Key>{Key::of(Key::Kind::other), Key::of(U'x'),
                                    Key::of(Key::Kind::enter)}));
}

}  // namespace
}  // namespace gk::hardening
