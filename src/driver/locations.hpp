#pragma once
// Fixed location numbers of the driver's statements (range 800-999). A failure
// of an operation is reported with the number of the statement that called it.

#include "numeric/runtime_error.hpp"

namespace gk::loc {

// Program flow.
inline constexpr Location inputOpen = 810;
inline constexpr Location handlerResume = 811;
inline constexpr Location acknowledgement = 812;
inline constexpr Location outputOpen = 820;
inline constexpr Location outputFlush = 830;
inline constexpr Location inputCheck = 835;   // the input's length, at the end of the drawing
inline constexpr Location flowStorage = 840;  // the host gave no memory for the dialogue

// Clock display.
inline constexpr Location clockLocate = 890;
inline constexpr Location clockPrint = 891;

// Copy phase.
inline constexpr Location copyRead = 900;
inline constexpr Location copyWrite = 901;
inline constexpr Location copyLineEnd = 902;
inline constexpr Location copyEndTest = 903;

// Coordinate phase.
inline constexpr Location convertEndTest = 910;
inline constexpr Location convertRead = 911;
inline constexpr Location pairCodeWrite = 912;
inline constexpr Location pairCodeLineEnd = 913;
inline constexpr Location eastingRead = 920;
inline constexpr Location middleRead = 921;
inline constexpr Location northingRead = 922;
inline constexpr Location eastingWrite = 924;
inline constexpr Location eastingLineEnd = 925;
inline constexpr Location middleWrite = 926;
inline constexpr Location middleLineEnd = 927;
inline constexpr Location northingWrite = 928;
inline constexpr Location northingLineEnd = 929;
inline constexpr Location otherWrite = 930;
inline constexpr Location otherLineEnd = 931;

}  // namespace gk::loc

namespace gk::loc {
// Point lists of gkdxf-batch.
inline constexpr Location pointEasting = 950;
inline constexpr Location pointNorthing = 951;
inline constexpr Location pointRead = 952;
inline constexpr Location pointWrite = 953;
}  // namespace gk::loc
