// The start-up check of the x87 control word: the digits are made with 64-bit
// precision, round to nearest and every exception masked, and the check tells
// such a unit from one that would round every result to a double or trap.

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "numeric/extended.hpp"

namespace gk {
namespace {

void loadControlWord(std::uint16_t word) {
  __asm__ volatile("fldcw %0" : : "m"(word) : "memory");
}

// Runs `check` with `word` in force and restores the word found.
template <class Check>
void withControlWord(std::uint16_t word, Check check) {
  const std::uint16_t found = x87ControlWord();
  loadControlWord(word);
  check();
  loadControlWord(found);
}

TEST(X87ControlWord, TheProgramStartsWithTheResetWord) {
  EXPECT_EQ(x87ControlWord(), extendedControlWord);
  EXPECT_TRUE(extendedPrecisionInForce());
}

TEST(X87ControlWord, AThreadOfTheProgramComputesTheSameWay) {
  std::uint16_t seen = 0;
  bool inForce = false;
  std::thread([&] {
    seen = x87ControlWord();
    inForce = extendedPrecisionInForce();
  }).join();
  EXPECT_EQ(seen, extendedControlWord);
  EXPECT_TRUE(inForce);
}

TEST(X87ControlWord, EveryOtherPrecisionRoundingOrTrapIsRefused) {
  const struct {
    const char* what;
    std::uint16_t word;
  } cases[] = {
      {"53-bit precision (a Windows thread's default)", 0x027F},
      {"24-bit precision", 0x007F},
      {"round down", 0x077F},
      {"round toward zero", 0x0F7F},
      {"invalid operation trapped", 0x037E},
      {"division by zero trapped", 0x037B},
      {"overflow trapped", 0x0377},
      {"inexact result trapped", 0x035F},
  };
  for (const auto& c : cases) {
    bool inForce = true;
    withControlWord(c.word, [&] { inForce = extendedPrecisionInForce(); });
    EXPECT_FALSE(inForce) << c.what;
  }
}

TEST(X87ControlWord, BitsThatDoNotChangeResultsAreIgnored) {
  // Bit 6 is reserved, bit 12 (infinity control) has no effect since the 387.
  for (const std::uint16_t word : {0x033F, 0x137F}) {
    bool inForce = false;
    withControlWord(word, [&] { inForce = extendedPrecisionInForce(); });
    EXPECT_TRUE(inForce) << std::hex << word;
  }
}

TEST(X87ControlWord, The53BitPrecisionTheCheckRefusesWouldChangeTheDigits) {
  // 1 + 2^-60 survives in the extended format and is lost at 53 bits.
  volatile Ext one = 1.0L;
  volatile Ext tiny = 0x1p-60L;
  Ext extended = 0, rounded = 0;
  extended = one + tiny;
  withControlWord(0x027F, [&] { rounded = one + tiny; });
  EXPECT_NE(extended, 1.0L);
  EXPECT_EQ(rounded, 1.0L);
}

}  // namespace
}  // namespace gk
