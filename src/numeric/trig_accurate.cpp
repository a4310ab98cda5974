#include "numeric/trig_accurate.hpp"

#include <atomic>
#include <bit>
#include <cstring>

// The accurate path of the trigonometric functions.
//
// Every value is carried in integers: a number is a significand of N 64-bit
// words (most significant first) and a binary exponent, or a fixed-point
// fraction of N words. Write u = 2^(-64 N) for the weight of the last bit of an
// N-word fraction. All error bounds below are counted in units of u, relative
// or absolute as said, and every operation's bound is proved where it is used:
//
//   product of two fractions, truncated to N words:       absolute error < u
//   product of two significands (each in [1/2, 1)),
//     renormalised and truncated to N words:              relative error < 2u
//   quotient of two significands (long division below):   relative error < 3u
//   quotient of a fraction by a small integer, truncated: absolute error < u
//   sums, differences and 1 - a of fractions:             exact
//
// The chain of one evaluation (the sections below tell each step's bound):
//
//   1. direct answers: 0, tiny arguments (sin, tan, atan x round to x for
//      |x| < 2^-33, cos x to 1 for |x| < 2^-32);
//   2. sin, cos, tan: x = (k + f) pi/2 with |f| <= 1/2 by the bits of 2/pi
//      (Payne-Hanek), r = f pi/2, |r| <= pi/4, to relative error 8u;
//      then sin r and cos r by their Taylor series (9u, 10u more), tan as their
//      quotient (3u);
//   3. atan: 1/x for |x| > 1, then atan(v) = atan(j/32) + atan(t) with
//      t = (v - j/32)/(1 + v j/32), |t| <= 1/64, or the series of atan(v)
//      itself for v < 1/64;
//   4. the result's significand and a bound `error` (in units of its last
//      bit) with |approximation - exact| <= error, at most 2^8 for the
//      arctangent and a few dozen otherwise;
//   5. rounding: the extended result is the top word of the significand,
//      rounded by the words below it, provided the approximation is more than
//      `error` units away from the midpoint between two extended numbers. If
//      it is not, the whole evaluation is repeated with twice the words
//      (4 -> 8 -> 16), and counted (retryStats).
//
// Why 256 bits leave a wide margin. The arguments that are hardest to round
// are those whose exact result lies closest to a midpoint. Over a range of E
// binades there are 2^63 E arguments; heuristically (the bits of these
// transcendental results after the 64th behave like random ones) the closest
// of them lies about 2^-(63 + log2 E) of a last place from a midpoint, so
// correct rounding needs about 2 * 64 + log2 E bits: 135 for sin, cos and tan
// (96 binades from 2^-33 to 2^63), 143 for atan (all 32 767); the worst cases
// known for the binary64 functions fit this count. With N = 4 the
// approximation carries 256 bits of which at most 8 are uncertain: the first
// attempt decides unless the exact result's bits 66 to 247 are all equal, a
// chance of about 2^-182 per argument, which no argument of the format is
// expected to meet (2^80 arguments in all). The retry makes the answer right
// regardless: the evaluation is repeated at 512 and then 1024 bits, with the
// same bounds. An exact midpoint is impossible: sin, cos, tan and atan of a
// nonzero rational number are transcendental (Lindemann-Weierstrass), so some
// precision always decides. Should 1024 bits still not decide (no such
// argument is known, and one would be a mathematical curiosity), the
// 1024-bit approximation is rounded as it is and the case counted as
// unresolved.
//
// No floating-point operation is made: the status flags stay untouched, and
// the bits are those of the integers on every host.

namespace gk::accurate {
namespace {

using Word = std::uint64_t;
using Wide = unsigned __int128;
template <int N>
using Words = std::array<Word, N>;

constexpr Word topBit = Word{1} << 63;

// The tables below are printed by tests/numeric/gen/gen_trig_constants.cpp from
// MPFR and checked against it by tests/numeric/trig_accurate_test.cpp. Every
// word string is the fraction of the constant truncated (error < one unit of
// the last word used, always downwards).

// clang-format off
// 2/pi: the first 34 words of its fraction.
constexpr Word twoOverPi[34] = {
    0xA2F9836E4E441529, 0xFC2757D1F534DDC0, 0xDB6295993C439041, 0xFE5163ABDEBBC561,
    0xB7246E3A424DD2E0, 0x06492EEA09D1921C, 0xFE1DEB1CB129A73E, 0xE88235F52EBB4484,
    0xE99C7026B45F7E41, 0x3991D639835339F4, 0x9C845F8BBDF9283B, 0x1FF897FFDE05980F,
    0xEF2F118B5A0A6D1F, 0x6D367ECF27CB09B7, 0x4F463F669E5FEA2D, 0x7527BAC7EBE5F17B,
    0x3D0739F78A5292EA, 0x6BFB5FB11F8D5D08, 0x56033046FC7B6BAB, 0xF0CFBC209AF4361D,
    0xA9E391615EE61B08, 0x6599855F14A06840, 0x8DFFD8804D732731, 0x06061556CA73A8C9,
    0x60E27BC08C6B47C4, 0x19C367CDDCE8092A, 0x8359C4768B961CA6, 0xDDAF44D15719053E,
    0xA5FF07053F7E33E8, 0x32C2DE4F98327DBB, 0xC33D26EF6B1E5EF8, 0x9F3A1F35CAF27F1D,
    0x87F121907C7C246A, 0xFA6ED5772D30433B,
};

// pi/4, the significand of pi/2.
constexpr Word piOverFour[16] = {
    0xC90FDAA22168C234, 0xC4C6628B80DC1CD1, 0x29024E088A67CC74, 0x020BBEA63B139B22,
    0x514A08798E3404DD, 0xEF9519B3CD3A431B, 0x302B0A6DF25F1437, 0x4FE1356D6D51C245,
    0xE485B576625E7EC6, 0xF44C42E9A637ED6B, 0x0BFF5CB6F406B7ED, 0xEE386BFB5A899FA5,
    0xAE9F24117C4B1FE6, 0x49286651ECE45B3D, 0xC2007CB8A163BF05, 0x98DA48361C55D39A,
};

// atan(j/32) for j = 1 .. 32.
constexpr Word atanBreakpoints[32][16] = {
    {
        0x07FF556EEA5D892A, 0x13BCEBBB6ED46310, 0x9C036814A606DC40, 0xB2380BEDA26B0830,
        0x3B2A91F5897E5F9D, 0x0F282FF5F7A43E2D, 0x13C86927C276AFC4, 0x1358C95C6F362901,
        0xA9D14AB589D759FC, 0xA628E2F5FB5CB3D5, 0xAAC8A1BA197CA05C, 0xE5BBC8BD737B4914,
        0xD0AAA133385E8484, 0x4D6E16DEB400D0A2, 0x7A05EB9DB58DF3BB, 0xE79F94D262E872F9,
    },
    {
        0x0FFAADDB967EF4E3, 0x6CB2792DC0E2E0D5, 0x1319C12CF59D4B2D, 0xC387A9F803C4B8AE,
        0xD0249009473E9B7D, 0x493FE2926AC74803, 0xB1404B3E625A4C0A, 0x42521DE94EF2A858,
        0xD5C04E8A5BDDAFFE, 0x4E8952CAECCAD58C, 0x272E54BDAE1B4D65, 0x99FA18864F9FCFBA,
        0xF1F6D154BC1320A4, 0x3D807D0D37FB5BF5, 0x5A4376014EE676FE, 0x6B3DE22D00D679F5,
    },
    {
        0x17EE182602F10E8C, 0x126ACFCF099F06CE, 0xCFC1508F3055C1B8, 0x65667E058C33E00B,
        0x45474C82A4933246, 0xC7006C6BCFC4EED0, 0xB05362DD147CCAD0, 0xF61CB520E9EF63A5,
        0xE4B108CDBEAB6D39, 0x826F1B72D17D6CF7, 0x7D741E6AA722E4C5, 0xED830E7EEBF0F3CF,
        0x3399BF1A60B28AD8, 0x689EE6E34A12BC39, 0xABAB4E633FA3B89C, 0x09B125C165382776,
    },
    {
        0x1FD5BA9AAC2F6DC6, 0x5912F313E7D111DE, 0xF1672AFB2BB35B24, 0x5D926AEFBF6D82ED,
        0x1A9A0100403B384C, 0xA7FF4BAA3C469AE3, 0xABAE79313E535F7F, 0xA54D9B1157F08DED,
        0xBBEE7451BFA82285, 0xAFAB0859796A1D75, 0xDC0194B4A13D17F0, 0x109E4EF809682AB4,
        0x731D17960531822D, 0x2DA37CE140F20933, 0x604E87C3A236A05F, 0x1357120C1B45C7F3,
    },
    {
        0x27ADDDD18CC4D8B0, 0xD1D8674940D83FA1, 0x5DD4BD3E2EB74A37, 0x132F0292D0A3C05B,
        0x6D60EA3BBC6AA4FC, 0xDE49B5B0A8ADCA3F, 0xBB480A41C6FDAC72, 0xA4D22E76BE2D13B3,
        0x424AF5259B95A250, 0x4425F0AF8ACAE796, 0x8B6A4EE486C973C5, 0xCE186A124014967C,
        0xDC7BBCD969A2052E, 0x097A8FEDB83DD11D, 0x234C833A1C8AF5E8, 0x15B21B551C2D33D6,
    },
    {
        0x2F72F6979CB6044D, 0x1EC2D3E207271D21, 0xE4EB4035A0E28ACA, 0xBC169A93C79F5CB4,
        0x65C41183A1314740, 0xA2E0E37D3F5C02F3, 0xE354604108D5DF80, 0x2A81B45B54F8C53D,
        0xE54E79E5BF49B7FA, 0xBBA5BACC63CCD2C2, 0x792437CF511F5E25, 0x0B8AF6B8C2ABA503,
        0xEBDC67976436494C, 0x2927FA15C91D1F02, 0x3F186AC1A390FC6E, 0x73FF1C6B92780162,
    },
    {
        0x3721AEA524C14408, 0xBD88697072D54BC0, 0xA19144A34E92C495, 0x55881BC65FE10A3B,
        0x10C6ABD0137701D5, 0x2A7D62B5BBACE5D8, 0x1BF788C79BE36135, 0xD5F2F22E2D953EFB,
        0x1B48DAB1FB58FB52, 0xF3798801692D705D, 0x9AB8CC53C9BF110C, 0x727F75E49FE24284,
        0xE1CA986D7CCDEE8A, 0xF49485A2B6B33122, 0xE0FA37B8AA093B3A, 0x5500630A7A3FC9D6,
    },
    {
        0x3EB6EBF25901BAC5, 0x5B71E7BD7DE885F9, 0x6A9FEA40E22CE0DA, 0xDE8E9D9F251269D9,
        0x64AE49459A395D94, 0xC16FA316E960C68F, 0x8F0AF089C1C793E6, 0x83D070EAC0E660DE,
        0x67A2ADD0F8FCA695, 0xFDA272315756F724, 0x023448D5EB389C81, 0xF848738FCF96F2CB,
        0x6EE51DE7D9EA1204, 0xC31B0A659382463F, 0x35202301172DFD3E, 0x76168AB6F52CC10E,
    },
    {
        0x462FD68C2FC5E098, 0x6523A458DFC414C6, 0x87E9714DE0D27DE7, 0xE5275DD6A8450274,
        0x28AF6D95B8C8226D, 0xEDF331ADAE28C340, 0x56BAC311E76734F4, 0x9FCC00A83BAA0802,
        0x2C670176CA65990C, 0xCC8B21467341FB34, 0xE691FEDA542E4630, 0xF3B7A912FABFAA39,
        0xB9D373E1CDA2ED3E, 0xB1E38CAB456661BB, 0xB25BA7FC49570816, 0xB7738F82847E278B,
    },
    {
        0x4D89DCDC1FAF2F34, 0xE2D5DA4C693D7994, 0x045247C28597AAFF, 0xFAD2C806098263D7,
        0x699C699254EEFBF3, 0x22033F7A34643A2C, 0x82674492CEA6A96D, 0xDD8E02C697B49C80,
        0x29866834B3995D49, 0xA915F2E12061223D, 0xF92BF0B34B67FF1E, 0x6C23414DD22F5EB0,
        0x5395490C3871FB8D, 0xECE61D812A907666, 0x626139ACD971BBE7, 0xB10FF61C44981133,
    },
    {
        0x54C2B6654735276D, 0x4CDBFBBDFBECF460, 0x90961CE98F7A6BE9, 0xD12E94EA64F8F15B,
        0x707DD4BFF930A1BB, 0x921DD49B5E61C948, 0xDAAB7C7B61977292, 0x5FF2E2090E6D9A49,
        0xAEDF94E40E3CC433, 0xC053FE5C4DA574C7, 0x060FDDBEDCBDF80F, 0xB735132D4BA745A3,
        0x005C57DD19968377, 0x81A297E022450ED5, 0x880FEE1FD65F76D8, 0xAA6E166E8D1ECD27,
    },
    {
        0x5BD86507937BC239, 0xC55190916E7F2241, 0x9EC21CBBD72A2AE6, 0x2399F2E519A48470,
        0x32662C101CFEE06B, 0x6E6672540067B9E9, 0x430B7703BD7D0D30, 0x243EAD569A49CEAE,
        0xDF3BA66B60E2F380, 0xEFDE15B2439C36AC, 0xEFFB490B0171C14A, 0xDB75285CA4E87B3A,
        0x35695F9D75FD999B, 0xF0486FBA1F24F4FB, 0x48E1F679A7C19472, 0xAA55A87C3BC15A3E,
    },
    {
        0x62C934E5286C95B6, 0xD0BA3748FA85146E, 0xE25BE4F2869D50FB, 0x413DDCA5D849A43E,
        0xE3821DD43A18F632, 0xA348EF4C9F125B1D, 0xBE201DF29B5C63E5, 0xEB9E214CB3EA0E6C,
        0xCBE7990AE21EB148, 0x1F3DB3336CA61D48, 0x02CB4D75541E37C9, 0xE1CA3EA93DBA8A62,
        0x88F0D7A7FD0CC529, 0xF977FCAF7AFBAEAA, 0x79EDAA313C4079B9, 0x801ACC25AB00AD8C,
    },
    {
        0x6993BB0F308FF2DB, 0x213E4AF4800F389B, 0x3700206E90B0D39E, 0x1333BFC789EEBF14,
        0x142BF4205E2241DA, 0x7BCB42C929BFB62E, 0x1B924C6DDD66AE64, 0xE1150332D6FA02DD,
        0x123354B6B3402459, 0x02D11ED9A4FC4878, 0xDE1AFA5040AE2D69, 0x9A01E1CD41032AAD,
        0xB848739CBF00C21B, 0xA61F82200D61B841, 0x3984956FF427D1DB, 0xDECE0D5B9F0E1B6D,
    },
    {
        0x7036D3253B27BE33, 0xE318F6CB3CC65C01, 0xDB0A5F97AF9F5C11, 0xCA859F5E2C32A5BD,
        0x56AB8AD21A4D4498, 0x4FB1348985651CFD, 0x6B9471465449DED6, 0x519673E749EDC149,
        0x07CBEB3D515001F6, 0x4B612159F714D276, 0x9D6680659C011432, 0x62647640CD687ADA,
        0x522E17EFDD5B3BB0, 0xC85B72B5C8DE1163, 0x1BCBC0E445D17B5B, 0xC544F1BC3912B3CB,
    },
    {
        0x76B19C1586ED3DA2, 0xB7F222F65E1D4681, 0xB70A0AC3930E6F80, 0x71678B7374B12384,
        0xFD4E2C8BC495A8B6, 0x43E4097C635230C1, 0x6770F4077E9E0009, 0xEB6C2F1B431146DE,
        0xBC89A3A9A0D94DB2, 0xB75FF50104366583, 0xA99B6E8483B4BA9C, 0x6FE9362DF0AA3BC8,
        0xE0B44F61A5EBDF2D, 0xF7D75C58DFF702A6, 0x9E1B53582005EC2B, 0x7869B21351DD7B53,
    },
    {
        0x7D03742D50505F2E, 0x33691E3EAEE47661, 0x0806496FC5C5AAC1, 0xB190087D09041335,
        0x66CE6BE148C26C43, 0x12DF65ECC35E080E, 0xC83A92D8AAB03C7D, 0x215B810FA6DC9901,
        0x593D4E63CF9848A3, 0x6AA73F67F659AE87, 0x33A838B312F2B3A7, 0xD0EF844A63328BD1,
        0xBF3C0E9E5C43D7DF, 0x59E0C8B4BFD86AFB, 0x9002483BCFDED89C, 0x3448544F7F5DFE25,
    },
    {
        0x832BF4A6D9867E2A, 0x4B6A09CB61A515C0, 0xF1155CD8774DDFBC, 0x55C6BDCF1E5B65D0,
        0x43D7D60CD4F13F4E, 0x82C3BD5BD4BDDC24, 0x8E2871F553FF817D, 0x6FF1EA97F42AF382,
        0xBE85A904735D76BC, 0xB2AD63C76671D2E2, 0x266C344F41B9907A, 0x9E6F48B88B162808,
        0x4D97718A9A599111, 0x579505370D8A76A5, 0x65F68207CE264B5C, 0x2F1A6972CA543257,
    },
    {
        0x892AECDFDE9547B5, 0x094478FC472B4AFB, 0x8FBE7B9FB9DDF67F, 0x28C0A22E65FF600E,
        0x31205DD0E396F760, 0xA2D08B4ADFA2AE57, 0xF42337E8B2B51BDD, 0x998D73C4EDB50F83,
        0x84D32E15914C7211, 0x22BBFF9C3C03F196, 0x5E35144F37BA75DD, 0x9A59EA31E697F861,
        0xEE6E36CA17077B53, 0x5A3CB3369762A7DC, 0x37092D5950CD8206, 0x0C5C8BA500FE9E13,
    },
    {
        0x8F005D5EF7F59F9B, 0x5C835E1665C43747, 0x918A67E0652B375C, 0xF53DA46D13389EB2,
        0x3669DCD3918D712B, 0x66CD7DD3073D6A58, 0x29C4ED1D7E523ACC, 0x358F6440A4333141,
        0xB537A12970B8E8B1, 0x4C84ABDA2B7C78E3, 0xA6E8474AFFFEBB46, 0x1D3C5168ED9C5298,
        0xAC46B084F3CC4A1D, 0x1F4E7C2A0CD9E15F, 0x5EACD843BC90C7E2, 0x2B6CD2696F27EC33,
    },
    {
        0x94AC72C9847186F6, 0x18C4F393F78A32F8, 0xF38AE0F47A945EDA, 0x2C6B9F788031C786,
        0x366DBCE1B97E806E, 0x892AEBB82342E027, 0x307F92239FC8CDD2, 0x3EA57FE00F2476CD,
        0x95AC8CC781E2C773, 0xE7D3D2702BDFE01C, 0x879F91B0FC4C446A, 0xEAF70F035D7B3E86,
        0xC2016017F2239D7E, 0x39696EE0489A74C1, 0x28DDD9393610CE00, 0xF0222AA68F8CF5E3,
    },
    {
        0x9A2F80E671BDDA20, 0x4226F8E2204FF3BC, 0xDAE46F0617489D5C, 0x77874D1E753AFEE4,
        0x4CCDBFE6B74AD88F, 0x11620AE2966BDA9C, 0x098E55DD9C44FA81, 0xE9E70D291408E1AC,
        0xFA404335EFD79475, 0xF5FCF6963F57E262, 0x09AD0A86017C94B2, 0x5309FCE9ABC86191,
        0x662F8BE6414E4F4E, 0x13E21B1C8DE7ACD4, 0xE2A9AA48D4659F64, 0x1C17F075BA8B333E,
    },
    {
        0x9F89FDC4F4B7A1EC, 0xF8B492644F0701DF, 0x9D743D1BC801ACAA, 0x00A35BC21C6F4DFB,
        0xDB76883077858F46, 0x2837A0DD67674A8B, 0x4A8DCDFBED899DBD, 0x149416E92C6123C8,
        0xE34916FC8F8C0C5F, 0x520959D17254F5F5, 0x288FE6E2E1938457, 0x0923152A4AF39E72,
        0xAA5A1C26554F4806, 0xD6D4B3DC2A41DE06, 0x81DBAB5773B3663E, 0x513A89B0ADBB3D2D,
    },
    {
        0xA4BC7D1934F70924, 0x19A87F2A457DAC9E, 0xE3F08689EEB2B9E7, 0x214866658CC4EF3A,
        0xA7F7B7DB933CB84F, 0x5762206ED3D024B3, 0x91742CCCE782285A, 0xC8EA0CA45480F6CE,
        0x4FF82399830A6228, 0x79D89BD144030FCE, 0xC4C7DC64E0A3FAA2, 0xFC9E6B9AD3BEC7B9,
        0x9BD5A95FACBE8170, 0xA2A213F219DAB12E, 0x47CA52C102BBA5B4, 0x40E12C4594F0B08D,
    },
    {
        0xA9C7ABDC4830F5C8, 0x916A84B5BE7933F5, 0xF9971655E427BF1C, 0x094F003A7DBF5C4D,
        0x45931D7436A1CA19, 0xFF7AD99B0562ADEC, 0x72EB259FF8431EDE, 0x85C67DA606151B1B,
        0x430557313E230BF1, 0x49D000D61179CBB8, 0xDFAD7E18E2420702, 0x6562FA07DACD8E0F,
        0xDFE2B9AA9BA8AC1E, 0x3A2D3B95AAA7FBFE, 0x6DD6C325F9C485B7, 0x653349B59F6A76A0,
    },
    {
        0xAEAC4C38B4D8C080, 0x14725E2F3E52070A, 0x03742B4643EFFE26, 0x04407947C44FDD30,
        0x95EE0FD1EEF1F3D7, 0xC6586FE1DD439AF3, 0x3FD6F7853B746C2D, 0x5307ED4BC53C2CDF,
        0x1170998248B5F4CF, 0x711D77D0B115D3E3, 0x510294331C30D8B6, 0xE789F8CC11BD84C6,
        0x528380DB71EDAC57, 0x2C93AE4C2C6BBF0E, 0x071683AF28DDDB18, 0x7ABCD96FAE8E3598,
    },
    {
        0xB36B31C91F043691, 0x590141744462F939, 0xE469FF280783F6FE, 0x751E5DEC409DCD1E,
        0x43AC8C5FEF498A57, 0x70C045A9FCA71D8C, 0x0CFDC69C9E977AFB, 0x4785F476D039AE93,
        0x4D9B0FDEA57F54E5, 0xDA352CBAFEED62CC, 0xD71611604F199B2A, 0x5DF74865B50E83D9,
        0x038C181511261990, 0x43A1AA2B6B0ED4DE, 0xED94393A29467761, 0x0FBFABB146788739,
    },
    {
        0xB8053E2BC2319E73, 0xCB2DA55210A4443D, 0x3D7AECC114C79A80, 0xA012155F64CAE530,
        0x4655F065CEC98182, 0x49C49EC72668272C, 0xE8C53E214380781C, 0x38257E41945E8CF3,
        0xB4ED0B1B38A6203D, 0x146CD2B24E757AD2, 0xF67A0A719D2B4CEA, 0x8817FF1D952A0849,
        0xF51D7E623BAD774E, 0x8DB35060DE1B70DC, 0x71452F3B3973153E, 0xBAA246E3D542C019,
    },
    {
        0xBC7B5DEAE98AF280, 0xD4113006E80FB290, 0x13FAB81F5BA4AB8A, 0x231796BB5514A995,
        0x010C85FC569845F3, 0xD4140C7BD050067C, 0x920BA34F5D58DA8A, 0x994E9987C4C3C40D,
        0x483C31611C7B8BEC, 0x92583A04943F8EFD, 0x9CABF63B5F4676D7, 0x922F0C49A5597967,
        0xF52A7A4F7C9C6FD7, 0x5BCAE903CBBAA179, 0x4C5C1CDBCC0383A4, 0x0A219E0BF356AB87,
    },
    {
        0xC0CE85B8AC526640, 0x89DD62C46E92FA24, 0xD58EE867AEF436F6, 0x37081467A10B2D25,
        0x44FFA53C51A62F57, 0xA34AC5CF485BC5C2, 0x3AD03636AC95CCB6, 0xDFE86B83990563E3,
        0xB3824D04D98C6DC4, 0xFF22073BA3EA8816, 0x7398E2941CD1CA1D, 0x16E7652869689B35,
        0x154423CF3A7A01F3, 0x89DA2BE4952DD883, 0xC05D176FC458A36C, 0xC09C3CEC03E0AA20,
    },
    {
        0xC4FFAFFABF8FBD54, 0x8CB43D10BC9E0221, 0x4DA621B60039834E, 0xFE669D994F97D1FA,
        0xB0FD569445C51352, 0xA068EB0CF8463C22, 0x24ED1B160006BC9A, 0x098B6CA9D28D2F5A,
        0xA7F990745162EA6A, 0x974F5C21C29C132A, 0xFF54B3646781F28F, 0x951DCB80317CE959,
        0x9EAD20CCE4A4AC8A, 0x94B535920F64A8A2, 0x47DB6FE384BD6D21, 0x192DE355B444F7C2,
    },
    {
        0xC90FDAA22168C234, 0xC4C6628B80DC1CD1, 0x29024E088A67CC74, 0x020BBEA63B139B22,
        0x514A08798E3404DD, 0xEF9519B3CD3A431B, 0x302B0A6DF25F1437, 0x4FE1356D6D51C245,
        0xE485B576625E7EC6, 0xF44C42E9A637ED6B, 0x0BFF5CB6F406B7ED, 0xEE386BFB5A899FA5,
        0xAE9F24117C4B1FE6, 0x49286651ECE45B3D, 0xC2007CB8A163BF05, 0x98DA48361C55D39A,
    },
};
// clang-format on

// ---------------------------------------------------------------------------
// Multiword arithmetic. Arrays are big-endian: word 0 is the most significant.
// A fraction Words<N> a has the value sum a[i] 2^(-64 (i + 1)) in [0, 1).

template <int N>
constexpr bool isZero(const Words<N>& a) {
  Word any = 0;
  for (Word w : a) any |= w;
  return any == 0;
}

template <int N>
int compare(const Words<N>& a, const Words<N>& b) {
  for (int i = 0; i < N; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// a -= b; the borrow out.
template <int N>
constexpr Word subtractFrom(Words<N>& a, const Words<N>& b) {
  Word borrow = 0;
  for (int i = N - 1; i >= 0; --i) {
    const Wide d = Wide{a[i]} - b[i] - borrow;
    a[i] = static_cast<Word>(d);
    borrow = static_cast<Word>(d >> 64) & 1;
  }
  return borrow;
}

// a += b; the carry out.
template <int N>
Word addTo(Words<N>& a, const Words<N>& b) {
  Word carry = 0;
  for (int i = N - 1; i >= 0; --i) {
    const Wide s = Wide{a[i]} + b[i] + carry;
    a[i] = static_cast<Word>(s);
    carry = static_cast<Word>(s >> 64);
  }
  return carry;
}

// 1 - a for a fraction a != 0 (exact: the two's complement).
template <int N>
Words<N> oneMinus(const Words<N>& a) {
  Words<N> r{};
  subtractFrom<N>(r, a);
  return r;
}

// Leading zero bits of a (64 N when a is 0).
template <int N>
int leadingZeros(const Words<N>& a) {
  for (int i = 0; i < N; ++i) {
    if (a[i] != 0) return 64 * i + std::countl_zero(a[i]);
  }
  return 64 * N;
}

// The N words that begin at bit `start` of a, bit 0 being the top bit of a[0];
// bits before the start of a and after its end read as 0. A negative start is
// a shift to the right by -start bits, a positive one a shift to the left: as
// fractions, window(a, s) = a 2^s truncated to N words (the bits above 2^0
// dropped).
template <int N, std::size_t M>
Words<N> window(const std::array<Word, M>& a, long start) {
  auto word = [&a](long k) -> Word {
    return k >= 0 && k < static_cast<long>(M) ? a[static_cast<std::size_t>(k)] : 0;
  };
  Words<N> r{};
  const long first = start >= 0 ? start / 64 : -((-start + 63) / 64);
  const unsigned bit = static_cast<unsigned>(start - 64 * first);
  for (int i = 0; i < N; ++i) {
    const long k = first + i;
    r[i] = bit == 0 ? word(k) : (word(k) << bit) | (word(k + 1) >> (64 - bit));
  }
  return r;
}

// The exact 2N-word product of two N-word numbers, column by column (the
// products of equal weight summed in a three-word accumulator).
template <int N>
Words<2 * N> multiplyFull(const Words<N>& a, const Words<N>& b) {
  Words<2 * N> r{};
  Word acc0 = 0;
  Word acc1 = 0;
  Word acc2 = 0;
#pragma GCC unroll 32
  for (int k = 2 * N - 2; k >= 0; --k) {  // the column of word k + 1 of the product
    const int lo = k > N - 1 ? k - (N - 1) : 0;
    const int hi = k < N - 1 ? k : N - 1;
#pragma GCC unroll 16
    for (int i = lo; i <= hi; ++i) {
      const Wide p = Wide{a[i]} * b[k - i];
      const Wide s0 = Wide{acc0} + static_cast<Word>(p);
      acc0 = static_cast<Word>(s0);
      const Wide s1 = Wide{acc1} + static_cast<Word>(p >> 64) + static_cast<Word>(s0 >> 64);
      acc1 = static_cast<Word>(s1);
      acc2 += static_cast<Word>(s1 >> 64);
    }
    r[k + 1] = acc0;
    acc0 = acc1;
    acc1 = acc2;
    acc2 = 0;
  }
  r[0] = acc0;
  return r;
}

// The product of two fractions truncated to N words: 0 <= ab - result < u.
template <int N>
Words<N> multiply(const Words<N>& a, const Words<N>& b) {
  return window<N>(multiplyFull<N>(a, b), 0);
}

// a / d for a fraction a and an integer d >= 1, truncated: error < u.
template <int N>
constexpr Words<N> divideSmall(const Words<N>& a, Word d) {
  Words<N> q{};
  Word rem = 0;
  for (int i = 0; i < N; ++i) {
    const Wide cur = (Wide{rem} << 64) | a[i];
    q[i] = static_cast<Word>(cur / d);
    rem = static_cast<Word>(cur - Wide{q[i]} * d);
  }
  return q;
}

// 1 / d for an integer d >= 2 as a fraction, truncated: error < u.
template <int N>
constexpr Words<N> reciprocalSmall(Word d) {
  Words<N> q{};
  Word rem = 1;
  for (int i = 0; i < N; ++i) {
    const Wide cur = Wide{rem} << 64;
    q[i] = static_cast<Word>(cur / d);
    rem = static_cast<Word>(cur - Wide{q[i]} * d);
  }
  return q;
}

// floor(a 2^(64 N) / b) for N-word a and b, b's top bit set and a < 2b, as
// N + 1 words: word 0 (0 or 1) floor(a/b), then N words of its
// fraction; error < u, downwards.
//
// Long division, one quotient word at a time, on a remainder R < b kept
// exactly. Each step appends a word to R (R <- R 2^64) and estimates the next
// quotient word q = floor(R / b) from the top two words of R and the top word
// b0 of b by qhat = floor(R_top / (b0 + 1)): a lower estimate (b < (b0 + 1)
// 2^(64 (N-1))), below 2^64 (R < b 2^64), and short of q by at most 4 (b0 >=
// 2^63); the loop that follows subtracts b while R >= b and raises qhat to q.
template <int N>
Words<N + 1> divideWords(const Words<N>& a, const Words<N>& b) {
  Words<N + 1> q{};
  Words<N + 1> r{};
  Words<N + 1> bb{};
  for (int i = 0; i < N; ++i) {
    r[i + 1] = a[i];
    bb[i + 1] = b[i];
  }
  if (compare<N + 1>(r, bb) >= 0) {
    subtractFrom<N + 1>(r, bb);
    q[0] = 1;
  }
  for (int i = 1; i <= N; ++i) {
    for (int k = 0; k < N; ++k) r[k] = r[k + 1];  // r[0] was 0: R < b < 2^(64 N)
    r[N] = 0;
    Word qhat = r[0];
    if (b[0] != ~Word{0}) {
      qhat = static_cast<Word>(((Wide{r[0]} << 64) | r[1]) / (Wide{b[0]} + 1));
    }
    // R -= qhat b.
    Word carry = 0;
    Word borrow = 0;
    for (int k = N - 1; k >= 0; --k) {
      const Wide p = Wide{qhat} * b[k] + carry;
      carry = static_cast<Word>(p >> 64);
      const Wide d = Wide{r[k + 1]} - static_cast<Word>(p) - borrow;
      r[k + 1] = static_cast<Word>(d);
      borrow = static_cast<Word>(d >> 64) & 1;
    }
    r[0] = r[0] - carry - borrow;
    while (compare<N + 1>(r, bb) >= 0) {
      subtractFrom<N + 1>(r, bb);
      ++qhat;
    }
    q[i] = qhat;
  }
  return q;
}

// A positive number 0.m 2^e with m's top bit set (a significand in [1/2, 1)).
template <int N>
struct Real {
  Words<N> m{};
  int e = 0;
};

template <int N>
Real<N> realOfWord(Word m, int e) {
  Real<N> r;
  r.m[0] = m;
  r.e = e;
  return r;
}

// The product, relative error < 2u: the 2N-word product of the significands
// lies in [1/4, 1); shifted left by one bit when below 1/2 and truncated to N
// words, it loses less than one unit of its last word, on a significand of at
// least 1/2.
template <int N>
Real<N> multiply(const Real<N>& a, const Real<N>& b) {
  const Words<2 * N> p = multiplyFull<N>(a.m, b.m);
  Real<N> r;
  if (p[0] & topBit) {
    r.m = window<N>(p, 0);
    r.e = a.e + b.e;
  } else {
    r.m = window<N>(p, 1);
    r.e = a.e + b.e - 1;
  }
  return r;
}

// The quotient, relative error < 3u: the quotient of the significands lies in
// (1/2, 2); divideWords gives it to less than u; when it is 1 or more it is
// shifted right by one bit (half a unit more), which leaves less than
// 1.5 units on a significand of at least 1/2.
template <int N>
Real<N> divide(const Real<N>& a, const Real<N>& b) {
  const Words<N + 1> q = divideWords<N>(a.m, b.m);
  Real<N> r;
  if (q[0] != 0) {
    r.m = window<N>(q, 63);
    r.e = a.e - b.e + 1;
  } else {
    r.m = window<N>(q, 64);
    r.e = a.e - b.e;
  }
  return r;
}

// A fixed-point fraction f != 0 times 2^e as a Real.
template <int N>
Real<N> normalized(const Words<N>& f, int e) {
  const int s = leadingZeros<N>(f);
  Real<N> r;
  r.m = window<N>(f, s);
  r.e = e - s;
  return r;
}

// The approximation of a result: (-1)^negative r, |r - exact| <= error units
// of the last bit of r's significand.
template <int N>
struct Approx {
  bool negative = false;
  Real<N> r;
  Word error = 0;
};

// An error bound from which no rounding is decided (sums of a few stay below
// 2^64).
constexpr Word hopeless = Word{1} << 62;

// ---------------------------------------------------------------------------
// The argument.

struct Argument {
  bool negative = false;
  bool zero = false;
  bool special = false;  // infinity or NaN
  Word m = 0;            // |x| = m 2^(e - 63) with m's top bit set
  int e = 0;
};

Argument decompose(Ext x) {
  unsigned char bytes[sizeof(Ext)];
  std::memcpy(bytes, &x, sizeof(Ext));
  Word sig = 0;
  std::uint16_t se = 0;
  std::memcpy(&sig, bytes, 8);
  std::memcpy(&se, bytes + 8, 2);
  Argument a;
  a.negative = (se & 0x8000) != 0;
  const int biased = se & 0x7FFF;
  if (biased == 0x7FFF) {
    a.special = true;
    return a;
  }
  if (sig == 0) {
    a.zero = true;
    return a;
  }
  // Subnormal numbers (biased exponent 0) have the weight of exponent 1.
  const int z = std::countl_zero(sig);
  a.m = sig << z;
  a.e = (biased == 0 ? 1 : biased) - 16383 - z;
  return a;
}

Ext compose(bool negative, int biased, Word significand) {
  const std::uint16_t se = static_cast<std::uint16_t>(biased | (negative ? 0x8000 : 0));
  unsigned char bytes[sizeof(Ext)] = {};
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &se, 2);
  Ext x;
  std::memcpy(&x, bytes, sizeof(Ext));
  return x;
}

Ext quietNaN() {
  return compose(false, 0x7FFF, topBit | (topBit >> 1));
}

// ---------------------------------------------------------------------------
// Direct answers.
//
// Let x lie in [2^E, 2^(E+1)), E <= -34 (so |x| < 2^-33), or be subnormal. The
// extended numbers next to x are at least 2^(E-64) away (2^(E-63) except
// below a power of two), so any value nearer to x than 2^(E-65) rounds to x.
//   sin: 0 < x - sin x < x^3/6 < 2^(3E+3)/6 < 2^(E-65) since 2^(2E+68) < 6;
//   tan: 0 < tan x - x < 0.4 x^3 (|x| <= 1/2) < 2^(E-65) since 0.4 2^(2E+68) < 1;
//   atan: 0 < x - atan x < x^3/3 < 2^(E-65) since 2^(2E+68) < 3.
// Subnormal x: the neighbours are 2^-16445 away, x^3 far less.
//   cos: for |x| < 2^-32, 1 - 2^-65 < 1 - x^2/2 < cos x < 1, and 1 - 2^-65 is the
//   midpoint between 1 and the number below it, so cos x rounds to 1.
// None of these is exactly a midpoint, the rounding is strict.
constexpr int tinyExponent = -34;     // sin, tan, atan: E <= -34 returns x
constexpr int cosTinyExponent = -33;  // cos: E <= -33 returns 1

// ---------------------------------------------------------------------------
// Reduction of sin, cos and tan: |x| = (k + f) pi/2, |f| <= 1/2, by the bits
// of 2/pi (Payne-Hanek).
//
// |x| = m 2^(e-63) with -1 <= e <= 62 (smaller arguments are not reduced:
// r = |x| < 1/2 exactly, k = 0). With T = the first L = 2N + 2 words of 2/pi
// as an integer, P = m T (L + 1 words, exact) and |x| 2/pi = P 2^(e-63-64L)
// up to the truncation of 2/pi: |x| (2/pi - T 2^(-64L)) < 2^(e+1-64L). No
// bits of 2/pi above the first need to be skipped: |x| 2/pi < 2^63, so the
// floor of P 2^(e-63-64L) is its top e + 1 bits and the fraction the rest.
// k mod 4 (the quadrant) is the last two bits of that floor, plus one
// when the fraction is 1/2 or more, and then f = fraction - 1 (computed
// exactly as -(1 - fraction)).
//
// Cancellation: f is small when x is near a multiple of pi/2. For each binade
// [2^e, 2^(e+1)) the continued fraction of 2^(e-62)/pi bounds that from below
// (the last convergent with a denominator below 2^64 is the best
// approximation, tests/numeric/trig_reference.hpp). Over the 64 binades from
// 1/2 to 2^63 the closest approach is 2^-68.86 quarter turns (2^-68.21 in
// radians), reached at x = 0xFB3AB09A4BA1D149 2^-15 (5.5e14) next to
// 351 706 309 551 275 pi/2, against 2^-64.1 to 2^-67.9 in the other binades.
// So |f| >= 2^-69: at most s = 68 leading zero bits of |f|.
//
// Error of f: the truncation of 2/pi gives |f| a relative error below
// 2^(e+1-64L) / 2^(-s-1) = 2^(e+s+2-64L), at most 2^(62+68+2-64L) =
// 2^(4 - 128N) = 2^(4 - 64N) u <= 2^-124 u: less than u. Taking N words of |f| from its
// first 1 bit truncates less than one unit of the last: relative < 2u. So
// f to < 3u. (The bound is computed from the s found, so a closer approach than
// the one proved would only show as a larger error bound.)
//
// r = f pi/2 from pi/4 (the significand of pi/2, truncated to N words:
// relative < 1.3u) and the product (< 2u): |r| <= pi/4 and relative error of
// r below 3 + 1.3 + 2 (+ the second-order terms) < 8u.
//
// The functions of r inherit at most that relative error: d(sin r)/sin r =
// (r cot r) dr/r and d(cos r)/cos r = (r tan r) dr/r, both factors <= 1 for
// |r| <= pi/4; for tan r the factor is 2r / sin 2r <= pi/2 < 2.
template <int N>
struct Reduced {
  Real<N> r;
  bool negative = false;  // the sign of f
  unsigned quadrant = 0;  // k mod 4
  Word error = 0;         // relative, units u
};

template <int N>
Reduced<N> reduce(Word m, int e) {
  Reduced<N> out;
  if (e <= -2) {
    out.r = realOfWord<N>(m, e + 1);
    return out;
  }
  constexpr int L = 2 * N + 2;
  static_assert(L <= 34, "2/pi has 34 words");
  Words<L + 1> p{};
  Word carry = 0;
  for (int k = L - 1; k >= 0; --k) {
    const Wide t = Wide{m} * twoOverPi[k] + carry;
    p[k + 1] = static_cast<Word>(t);
    carry = static_cast<Word>(t >> 64);
  }
  p[0] = carry;
  const Word whole = e >= 0 ? p[0] >> (63 - e) : 0;
  Words<L + 1> fraction = window<L + 1>(p, e + 1);
  unsigned quadrant = static_cast<unsigned>(whole & 3);
  if (fraction[0] & topBit) {
    quadrant = (quadrant + 1) & 3;
    fraction = oneMinus<L + 1>(fraction);
    out.negative = true;
  }
  out.quadrant = quadrant;
  const int s = leadingZeros<L + 1>(fraction);
  const int k = e + s + 2 - 64 * (L - N);  // log2 of the truncation's bound, units u
  Word fError = 2 + (k <= 0 ? 1 : k < 40 ? Word{1} << k : hopeless);
  if (s >= 64 * (L + 1) - 64 * N) fError = hopeless;  // (cannot happen, see above)
  Real<N> f;
  f.m = window<N>(fraction, s);
  f.e = -s;
  Real<N> halfPi;
  for (int i = 0; i < N; ++i) halfPi.m[i] = piOverFour[i];
  halfPi.e = 1;
  out.r = multiply<N>(f, halfPi);
  out.error = fError + 2 + 2 + 1;
  return out;
}

// ---------------------------------------------------------------------------
// Series of sin r and cos r, |r| <= pi/4, r = 0.R 2^(-c) with c >= 0.
//
// z = r^2 as a fraction: the exact 2N-word square of R shifted right by 2c
// bits and truncated once: error < u (z <= pi^2/16 < 0.62).
//
// sin r = r (1 - z P1) with P1 = 1/3! - z/5! + z^2/7! - ... by Horner's
// scheme: P_K = 1/(2K+1)!, P_k = 1/(2k+1)! - z P_(k+1), the coefficients the
// exact floors of 2^(64N) / n! (< u each), each product < u. An error e_(k+1)
// in P_(k+1) and < u in z give P_k an error below u + u + z e_(k+1) +
// u P_(k+1) <= 2.17u + 0.62 e_(k+1): all below 2.17u / 0.38 = 5.7u. Then
// z P1 to u + 0.62 * 5.7u + u/6 = 4.7u, and stopping at K leaves out an
// alternating tail below its first term z^(K+1)/(2K+3)! <= u (K is chosen so,
// from floor(log2 n!) and z < 2^-b, b the leading zero bits of the computed
// z, which the exact one also stays below): 1 - z P1 to 5.7u, relative 6.4u
// (1 - z P1 >= 1 - z/6 > 0.89); the product r (1 - z P1) adds 2u: sin r to
// 8.4u relative beyond r's own error: bound 9.
//
// cos r = 1 - z Q1 with Q1 = 1/2! - z/4! + ..., the same steps with the even
// factorials: the errors stay below (2u + u/2)/0.38 = 6.6u, z Q1 to
// u + 0.62 * 6.6u + u/2 = 5.6u, 6.6u with the tail; relative 9.3u as
// cos r >= cos(pi/4): bound 10.
//
// floor(log2 n!) for n < 256, from the exact factorials.
constexpr std::array<int, 256> log2Factorials = [] {
  std::array<int, 256> out{};
  Word f[28] = {1};  // little-endian here: 255! < 2^1700
  int used = 1;
  for (int n = 1; n < 256; ++n) {
    Word carry = 0;
    for (int i = 0; i < used; ++i) {
      const Wide t = Wide{f[i]} * static_cast<Word>(n) + carry;
      f[i] = static_cast<Word>(t);
      carry = static_cast<Word>(t >> 64);
    }
    if (carry != 0) f[used++] = carry;
    out[static_cast<std::size_t>(n)] = 64 * (used - 1) + 63 - std::countl_zero(f[used - 1]);
  }
  return out;
}();

// The smallest K with z^(K+1) / (2K + 2 + odd)! <= 2^-bits for z < 2^-b.
constexpr int seriesTerms(int bits, int b, int odd) {
  int k = 0;
  while (b * (k + 1) + log2Factorials[static_cast<std::size_t>(2 * k + 2 + odd)] < bits) ++k;
  return k;
}

// The smallest K with z^(K+1) <= 2^-bits for z < 2^-b, b >= 1 (the
// arctangent's series, whose tail is below z^(K+1) / (2K+3)).
constexpr int atanTerms(int bits, int b) {
  return (bits + b - 1) / b - 1;
}

// The coefficients at N words, made by the compiler: 1/n! (n >= 2) and
// 1/(2k+1) (k >= 1), each the exact floor of 2^(64N) over the integer
// (floor(floor(a/b)/c) = floor(a/(bc))).
template <int N>
struct Coefficients {
  static constexpr int count = 2 * seriesTerms(64 * N, 0, 1) + 4;
  static_assert(count <= 256, "floor(log2 n!) is tabled to 255");
  static_assert(atanTerms(64 * N, 12) < count);
  std::array<Words<N>, count> inverseFactorial{};
  std::array<Words<N>, count> inverseOdd{};
};

template <int N>
constexpr Coefficients<N> makeCoefficients() {
  Coefficients<N> c;
  c.inverseFactorial[2] = reciprocalSmall<N>(2);
  for (int n = 3; n < Coefficients<N>::count; ++n) {
    c.inverseFactorial[n] = divideSmall<N>(c.inverseFactorial[n - 1], static_cast<Word>(n));
  }
  for (int k = 1; k < Coefficients<N>::count; ++k) {
    c.inverseOdd[k] = reciprocalSmall<N>(static_cast<Word>(2 * k + 1));
  }
  return c;
}

template <int N>
constexpr Coefficients<N> coefficients = makeCoefficients<N>();

template <int N>
Words<N> square(const Real<N>& r) {
  return window<N>(multiplyFull<N>(r.m, r.m), 2L * r.e);
}

// z (c[first] - z (c[first + 2] - ... z c[first + 2 (K - 1)])) by Horner's scheme.
template <int N, std::size_t Count>
Words<N> hornerTimesZ(const Words<N>& z, const std::array<Words<N>, Count>& c, int first, int step,
                      int terms) {
  Words<N> p = c[static_cast<std::size_t>(first + step * (terms - 1))];
  for (int k = terms - 2; k >= 0; --k) {
    Words<N> a = c[static_cast<std::size_t>(first + step * k)];
    subtractFrom<N>(a, multiply<N>(z, p));
    p = a;
  }
  return multiply<N>(z, p);
}

template <int N>
Real<N> sinOfReduced(const Real<N>& r, const Words<N>& z) {
  const int terms = seriesTerms(64 * N, leadingZeros<N>(z), 1);
  if (terms == 0) return r;
  const Words<N> zp = hornerTimesZ<N>(z, coefficients<N>.inverseFactorial, 3, 2, terms);
  if (isZero<N>(zp)) return r;
  Real<N> s;
  s.m = oneMinus<N>(zp);
  return multiply<N>(r, s);
}

template <int N>
Real<N> cosOfReduced(const Words<N>& z) {
  const int terms = seriesTerms(64 * N, leadingZeros<N>(z), 0);
  const Words<N> zq =
      terms == 0 ? Words<N>{} : hornerTimesZ<N>(z, coefficients<N>.inverseFactorial, 2, 2, terms);
  if (isZero<N>(zq)) return realOfWord<N>(topBit, 1);
  Real<N> c;
  c.m = oneMinus<N>(zq);
  return c;
}

constexpr Word sinSeriesError = 9;
constexpr Word cosSeriesError = 10;
constexpr Word quotientError = 3;

// sin, cos or tan of |x| = m 2^(e-63), the sign of x applied. Relative errors,
// in u, with rho the reduction's: sin rho + 9 and cos rho + 10 (+ 1 for
// second-order terms); tan 2 rho + 9 + 10 + 3 (+ 1). A relative error below
// w u is below w units of the last bit of the significand (which is below 1).
template <int N>
Approx<N> trigApprox(detail::Function f, const Argument& x) {
  const Reduced<N> red = reduce<N>(x.m, x.e);
  const Words<N> z = square<N>(red.r);
  const unsigned q = red.quadrant;
  const bool even = (q & 1) == 0;
  Approx<N> out;
  switch (f) {
    case detail::Function::sin:
      // sin(q pi/2 + r) = sin r, cos r, -sin r, -cos r.
      out.r = even ? sinOfReduced<N>(red.r, z) : cosOfReduced<N>(z);
      out.negative = (even ? red.negative != (q == 2) : q == 3) != x.negative;
      out.error = red.error + (even ? sinSeriesError : cosSeriesError) + 1;
      break;
    case detail::Function::cos:
      // cos(q pi/2 + r) = cos r, -sin r, -cos r, sin r.
      out.r = even ? cosOfReduced<N>(z) : sinOfReduced<N>(red.r, z);
      out.negative = even ? q == 2 : red.negative != (q == 1);
      out.error = red.error + (even ? cosSeriesError : sinSeriesError) + 1;
      break;
    default: {
      // tan(q pi/2 + r) = tan r for q even, -1/tan r for q odd.
      const Real<N> s = sinOfReduced<N>(red.r, z);
      const Real<N> c = cosOfReduced<N>(z);
      out.r = even ? divide<N>(s, c) : divide<N>(c, s);
      out.negative = (red.negative != !even) != x.negative;
      out.error = 2 * red.error + sinSeriesError + cosSeriesError + quotientError + 1;
      break;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// The arctangent of a = |x| = m 2^(e-63), the sign of x applied.
//
// a = 1: pi/4 (the table, < 1 unit). a > 1: atan a = pi/2 - atan v with
// v = 1/a (quotient, relative < 3u); a < 1: v = a, exact.
//
// v < 1/64: atan v = v H with H = 1 - z/3 + z^2/5 - ..., z = v^2 < 2^-12 (< u,
// as z above). Horner: G_K = 1/(2K+1), G_k = 1/(2k+1) - z G_(k+1), the
// coefficients exact floors (< u), each product < u: an error e_(k+1) and the
// error of z give G_k an error below 2u + z e_(k+1) + u/3 < 2.34u; z G_1 to
// u + z 2.34u + u/3 < 1.34u, and the tail z^(K+1)/(2K+3) < z^(K+1) <= u: H to
// 2.34u, relative 2.35u. The product v H adds 2u: atan v to 4.35u + v's
// error (the relative error of v passes through with the factor
// v / ((1 + v^2) atan v) <= 1), bound 6 for a < 1, 9 for a > 1. For a > 1 the
// result pi/2 - atan v is formed as pi/4 - (atan v)/2 (the significand of
// pi/2) in fixed point: pi/4 (< u), the halved atan v truncated (< u) and its
// own error (below 9u/128): < 3 units.
//
// v >= 1/64: the fraction V of v (exact for a < 1; 3u + u for a > 1), the
// breakpoint c = j/32 with j = round(32 V) in 1 .. 32, |V - c| <= 1/64, and
// t = (V - c) / (1 + V c), |t| < 1/64: V - c exact, (1 + V c)/2 = 1/2 + V j/64
// truncated (< u), their quotient (< 3u relative, then a fraction < u). An
// error dV in V gives t an error below dV + (dV + 5)/64 + 1 units; atan(t) =
// t H by the series above in fixed point (< u + |t| 2.34u) adds 1.04u, and
// atan(c) from the table < u: atan v to dV + 3.2u absolute, with dV = 0 (a < 1)
// or 4 (a > 1). For a < 1 the result atan v >= atan(1/64) > 1/65 is shifted
// left by its s <= 6 leading zeros into a significand: bound 4 * 2^s units.
// For a > 1, pi/4 - (atan v)/2 to 7.2/2 + 2 < 6 units, doubled when the
// difference needs a shift of one bit.

// z G_1 = 1 - H.
template <int N>
Words<N> atanSeries(const Words<N>& z, int terms) {
  return terms == 0 ? Words<N>{} : hornerTimesZ<N>(z, coefficients<N>.inverseOdd, 1, 1, terms);
}

template <int N>
Words<N> piOverFourWords() {
  Words<N> w{};
  for (int i = 0; i < N; ++i) w[i] = piOverFour[i];
  return w;
}

// pi/4 - h/2 (h/2 given, a fraction of absolute error below `error` units,
// h <= pi/4) as the approximation of pi/2 - h.
template <int N>
Approx<N> halfPiMinus(const Words<N>& halfH, Word error) {
  Words<N> d = piOverFourWords<N>();
  subtractFrom<N>(d, halfH);
  Approx<N> out;
  out.r = normalized<N>(d, 1);
  out.error = error << (1 - out.r.e);  // shifted by at most 1: pi/4 - h/2 >= pi/8
  return out;
}

template <int N>
Approx<N> atanApprox(const Argument& x) {
  Approx<N> out;
  if (x.e == 0 && x.m == topBit) {
    out.r.m = piOverFourWords<N>();
    out.error = 1;
    out.negative = x.negative;
    return out;
  }
  const bool inverted = x.e >= 0;
  const Real<N> a = realOfWord<N>(x.m, x.e + 1);
  const Real<N> v = inverted ? divide<N>(realOfWord<N>(topBit, 1), a) : a;
  if (v.e <= -6) {
    const Words<N> z = square<N>(v);
    const Words<N> zg = atanSeries<N>(z, atanTerms(64 * N, leadingZeros<N>(z)));
    Real<N> h;
    h.m = oneMinus<N>(zg);
    const Real<N> w = isZero<N>(zg) ? v : multiply<N>(v, h);
    if (!inverted) {
      out.r = w;
      out.error = 6;
    } else {
      out = halfPiMinus<N>(window<N>(w.m, static_cast<long>(w.e) - 1), 3);
    }
  } else {
    const Words<N> fv = window<N>(v.m, v.e);
    const unsigned j = static_cast<unsigned>((fv[0] >> 59) + ((fv[0] >> 58) & 1));
    Words<N> num = fv;
    bool numNegative = false;
    if (j == 32) {
      num = oneMinus<N>(fv);
      numNegative = true;
    } else {
      Words<N> c{};
      c[0] = Word{j} << 59;
      if (compare<N>(fv, c) >= 0) {
        subtractFrom<N>(num, c);
      } else {
        num = c;
        subtractFrom<N>(num, fv);
        numNegative = true;
      }
    }
    Words<N> atanV{};
    for (int i = 0; i < N; ++i) atanV[i] = atanBreakpoints[j - 1][i];
    if (!isZero<N>(num)) {
      // (1 + V c)/2 = 1/2 + V j / 64.
      Words<N + 1> vj{};
      Word carry = 0;
      for (int i = N - 1; i >= 0; --i) {
        const Wide t = Wide{fv[i]} * j + carry;
        vj[i + 1] = static_cast<Word>(t);
        carry = static_cast<Word>(t >> 64);
      }
      vj[0] = carry;
      Real<N> den;
      den.m = window<N>(vj, 64 - 6);
      den.m[0] |= topBit;
      den.e = 1;
      const Real<N> t = divide<N>(normalized<N>(num, 0), den);
      const Words<N> z = square<N>(t);
      const Words<N> zg = atanSeries<N>(z, atanTerms(64 * N, leadingZeros<N>(z)));
      const Words<N> atanT = isZero<N>(zg) ? window<N>(t.m, t.e)
                                           : window<N>(multiplyFull<N>(t.m, oneMinus<N>(zg)), t.e);
      if (numNegative) {
        subtractFrom<N>(atanV, atanT);
      } else {
        addTo<N>(atanV, atanT);
      }
    }
    if (!inverted) {
      out.r = normalized<N>(atanV, 0);
      out.error = Word{4} << (-out.r.e);
    } else {
      out = halfPiMinus<N>(window<N>(atanV, -1), 6);
    }
  }
  out.negative = x.negative;
  return out;
}

template <int N>
Approx<N> approx(detail::Function f, const Argument& x) {
  return f == detail::Function::atan ? atanApprox<N>(x) : trigApprox<N>(f, x);
}

// ---------------------------------------------------------------------------
// Rounding.
//
// The approximation y = 0.m 2^e has the candidate significand m[0] and below
// it the rest, m[1 ..] (a fraction of the last place of m[0]). The exact value
// lies within `error` units of the last bit of m. When the rest is more than
// `error` units above one half, the exact value is above the midpoint between
// m[0] and m[0] + 1 and rounds up; when more than `error` below one half, it
// rounds down (or stays above m[0] - 1/2, or m[0] - 1/4 below a power of two,
// as error is far below a quarter of the last place). Otherwise the test cannot
// tell and the evaluation is repeated at more words. With `force` (the last
// attempt) the approximation is rounded as it stands.
//
// The results of the series are normal numbers, far inside the exponent range
// (sin and cos at least 2^-70, as |r| >= 2^-69; tan within 2^70 of 1; atan at
// least 2^-34; subnormal results only arise for the tiny arguments answered
// directly above).
template <int N>
std::optional<Ext> roundApprox(const Approx<N>& a, bool force) {
  static_assert(N >= 2);
  Words<N - 1> rest{};
  for (int i = 1; i < N; ++i) rest[i - 1] = a.r.m[i];
  Words<N - 1> half{};
  half[0] = topBit;
  const bool upper = compare<N - 1>(rest, half) >= 0;
  Words<N - 1> distance = rest;
  if (upper) {
    subtractFrom<N - 1>(distance, half);
  } else {
    distance = half;
    subtractFrom<N - 1>(distance, rest);
  }
  bool decided = distance[N - 2] > a.error;
  for (int i = 0; i < N - 2; ++i) decided = decided || distance[i] != 0;
  decided = decided && a.error < hopeless;
  if (!decided && !force) return std::nullopt;
  bool up = upper;
  if (!decided && isZero<N - 1>(distance)) up = (a.r.m[0] & 1) != 0;  // a tie: to even
  Word significand = a.r.m[0];
  int e = a.r.e;
  if (up) {
    ++significand;
    if (significand == 0) {
      significand = topBit;
      ++e;
    }
  }
  return compose(a.negative, e - 1 + 16383, significand);
}

std::atomic<std::uint64_t> retryCount{0};
std::atomic<std::uint64_t> unresolvedCount{0};

template <int N>
detail::Approximation exported(const Approx<N>& a) {
  detail::Approximation out;
  out.words = N;
  out.negative = a.negative;
  out.exponent = a.r.e;
  for (int i = 0; i < N; ++i) out.m[static_cast<std::size_t>(i)] = a.r.m[i];
  out.error = a.error;
  return out;
}

template <int N>
Approx<N> imported(const detail::Approximation& a) {
  Approx<N> out;
  out.negative = a.negative;
  out.r.e = a.exponent;
  for (int i = 0; i < N; ++i) out.r.m[i] = a.m[static_cast<std::size_t>(i)];
  out.error = a.error;
  return out;
}

}  // namespace

namespace detail {

Approximation approximate(Function f, Ext x, int words) {
  const Argument a = decompose(x);
  switch (words) {
    case 2:
      return exported(approx<2>(f, a));
    case 4:
      return exported(approx<4>(f, a));
    case 8:
      return exported(approx<8>(f, a));
    default:
      return exported(approx<16>(f, a));
  }
}

std::optional<Ext> roundIfDecided(const Approximation& a) {
  switch (a.words) {
    case 2:
      return roundApprox(imported<2>(a), false);
    case 4:
      return roundApprox(imported<4>(a), false);
    case 8:
      return roundApprox(imported<8>(a), false);
    default:
      return roundApprox(imported<16>(a), false);
  }
}

Ext evaluate(Function f, Ext x, int firstWords) {
  const Argument a = decompose(x);
  if (a.special || (f != Function::atan && !a.zero && a.e >= 63)) return quietNaN();
  if (f == Function::cos) {
    if (a.zero || a.e <= cosTinyExponent) return 1.0L;
  } else if (a.zero || a.e <= tinyExponent) {
    return x;
  }
  if (firstWords <= 2) {
    if (const auto r = roundApprox(approx<2>(f, a), false)) return *r;
    retryCount.fetch_add(1, std::memory_order_relaxed);
  }
  if (firstWords <= 4) {
    if (const auto r = roundApprox(approx<4>(f, a), false)) return *r;
    retryCount.fetch_add(1, std::memory_order_relaxed);
  }
  if (firstWords <= 8) {
    if (const auto r = roundApprox(approx<8>(f, a), false)) return *r;
    retryCount.fetch_add(1, std::memory_order_relaxed);
  }
  const Approx<16> last = approx<16>(f, a);
  if (const auto r = roundApprox(last, false)) return *r;
  unresolvedCount.fetch_add(1, std::memory_order_relaxed);
  return *roundApprox(last, true);
}

Tables tables() {
  return {twoOverPi, piOverFour, atanBreakpoints};
}

}  // namespace detail

Ext sin(Ext x) {
  return detail::evaluate(detail::Function::sin, x, detail::productionWords);
}
Ext cos(Ext x) {
  return detail::evaluate(detail::Function::cos, x, detail::productionWords);
}
Ext tan(Ext x) {
  return detail::evaluate(detail::Function::tan, x, detail::productionWords);
}
Ext atan(Ext x) {
  return detail::evaluate(detail::Function::atan, x, detail::productionWords);
}

RetryStats retryStats() {
  return {retryCount.load(std::memory_order_relaxed),
          unresolvedCount.load(std::memory_order_relaxed)};
}

}  // namespace gk::accurate
