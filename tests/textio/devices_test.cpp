// Device names: the prefixes, what each device reads and writes, when it is
// unavailable, and the settings of a serial port.

#include "textio/devices.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fake_host_files.hpp"
#include "textio/file_table.hpp"
#include "textio_support.hpp"

namespace gk::test {
namespace {

// The colon is one of the five characters, so "SCRN" and "SCRN.DXF" are disk files, and a leading
// blank shifts the prefix out of place. The names here are already in capitals; the tests below
// open devices in small letters through openFile.
TEST(Devices, PrefixesAreTheFirstFiveCharactersOfTheRaisedName) {
  const struct {
    const char* name;
    FileKind kind;
  } cases[] = {
      {"KYBD:", FileKind::keyboard},   {"SCRN:ANYTHING", FileKind::screen},
      {"NULL:", FileKind::nullDevice}, {"LPT1:", FileKind::printer1},
      {"LPT3:X", FileKind::printer3},  {"COM2:1200", FileKind::serial2},
      {"SCRN", FileKind::disk},        {"LPT4:", FileKind::disk},
      {"COM3:", FileKind::disk},       {" SCRN:", FileKind::disk},
      {"SCRN.DXF", FileKind::disk},    {"", FileKind::disk},
  };
  for (const auto& c : cases) EXPECT_EQ(deviceOfName(c.name), c.kind) << c.name;
}

TEST(Devices, TheScreenPrefixInSmallLettersWritesToTheScreenAndCreatesNoFile) {
  FakeHostFiles host;
  RecordingScreen screen;
  // The set holds the screen first and the keyboard second; a null pointer stands for a device
  // that is not there.
  FileTable files(host, DeviceSet{&screen, nullptr});
  files.openFile("O", 3, 128, "scrn:anything.dxf", here);
  files.writeText(3, "12.5 ", here);
  files.writeLineEnd(3, here);
  files.writeText(3, "", here);
  EXPECT_EQ(screen.shown, "12.5 <NL>");
  EXPECT_TRUE(host.requests.empty()) << "no host file is opened or created for a device";
  // Opening the screen for input succeeds; the error comes only with the first read.
  files.openFile("I", 4, 128, "Scrn:", here);
  EXPECT_EQ(codeOf([&] { files.readLine(4, here); }), code::badFileMode);
  EXPECT_TRUE(files.atEndOfFile(4, here)) << "nothing can be read from the screen";
}

TEST(Devices, TheKeyboardDeliversKeysAndRefusesWrites) {
  FakeHostFiles host;
  // The keys are counted one by one: "12" and the CR make 3, the LF with "ab" makes 6, and the
  // Ctrl-Z is the 7th. The "z" behind it must stay unread.
  ScriptedKeyboard keys(
      "12\r\nab\x1a"
      "z");
  FileTable files(host, DeviceSet{nullptr, &keys});
  files.openFile("I", 2, 128, "kybd:", here);
  EXPECT_FALSE(files.atEndOfFile(2, here));
  EXPECT_EQ(keys.keysRead(), 0u) << "the end test waits for no key";
  EXPECT_EQ(files.readLine(2, here).text, "12");
  EXPECT_EQ(keys.keysRead(), 3u) << "nothing after the CR is consumed on a device";
  EXPECT_EQ(files.readLine(2, here).text, "\nab") << "so the LF begins the next line";
  EXPECT_TRUE(files.atEndOfFile(2, here)) << "Ctrl-Z ends the keyboard's data";
  EXPECT_EQ(codeOf([&] { files.readLine(2, here); }), code::inputPastEnd);
  EXPECT_EQ(keys.keysRead(), 7u) << "no key after the Ctrl-Z is read";
  EXPECT_EQ(codeOf([&] { files.writeText(2, "x", here); }), code::badFileMode);
  // The mode does not matter here: opening the keyboard for output is accepted, and each write is
  // then refused just as on the input number.
  files.openFile("O", 3, 128, "KYBD:", here);
  EXPECT_EQ(codeOf([&] { files.writeText(3, "x", here); }), code::badFileMode);
  EXPECT_EQ(codeOf([&] { files.writeLineEnd(3, here); }), code::badFileMode);
}

TEST(Devices, TheNullDeviceDiscardsAndGivesNothing) {
  FakeHostFiles host;
  FileTable files(host);
  files.openFile("O", 3, 128, "NULL:out", here);
  files.writeText(3, "gone", here);
  files.writeLineEnd(3, here);
  files.openFile("I", 2, 128, "null:", here);
  // Reading the null device is a mode error and not an end of data, although atEndOfFile reports
  // true.
  EXPECT_EQ(codeOf([&] { files.readLine(2, here); }), code::badFileMode);
  EXPECT_TRUE(files.atEndOfFile(2, here));
  EXPECT_TRUE(host.requests.empty());
}

TEST(Devices, UnavailableDevicesFail57AndLeaveTheNumberFree) {
  FakeHostFiles host;  // has no printer and no serial port
  FileTable files(host);
  // All seven names are tried under the same number 3, which works only if a failed open leaves no
  // record behind.
  for (const char* name : {"SCRN:", "KYBD:", "LPT1:", "LPT2:", "LPT3:", "COM1:", "COM2:"}) {
    EXPECT_EQ(codeOf([&] { files.openFile("O", 3, 128, name, here); }), code::deviceFailure)
        << name;
    EXPECT_EQ(files.find(3), nullptr) << name;
  }
  // Only five requests for seven names: the screen and the keyboard are missing from the device
  // set, so the host is never asked for them. The host counts its ports from 0, so LPT1: is
  // /dev/lp0 and COM2: is /dev/ttyS1.
  EXPECT_EQ(host.requests,
            (std::vector<std::string>{"openPort /dev/lp0", "openPort /dev/lp1", "openPort /dev/lp2",
                                      "openPort /dev/ttyS0", "openPort /dev/ttyS1"}));
}

TEST(Devices, APrinterGetsTheTextAndItsLineEnds) {
  FakeHostFiles host;
  // Only the second printer exists, so a wrong mapping of the number in the name would make the
  // open fail.
  host.ports = {"/dev/lp1"};
  FileTable files(host);
  files.openFile("O", 3, 128, "lpt2:", here);
  files.writeText(3, "KRAJ", here);
  files.writeLineEnd(3, here);
  EXPECT_EQ(host.portOutput["/dev/lp1"], "KRAJ\r\n");
  EXPECT_EQ(host.openHandles(), 1u);
  files.closeAll();
  EXPECT_EQ(host.openHandles(), 0u) << "the port is given back";
}

TEST(Devices, ASerialPortReadsWritesAndTellsWhetherABytesIsWaiting) {
  FakeHostFiles host;
  host.ports = {"/dev/ttyS0", "/dev/ttyS1"};
  host.serialInput = "7.5\r\n";
  FileTable files(host);
  files.openFile("I", 2, 128, "com1:1200,e,7,2", here);
  // The settings were given in small letters; the parity arrives as a capital.
  EXPECT_EQ(host.serialSettings, (SerialSettings{1200, 'E', 7, 2}));
  EXPECT_FALSE(files.atEndOfFile(2, here));
  EXPECT_EQ(files.readLine(2, here).text, "7.5");
  EXPECT_FALSE(files.atEndOfFile(2, here)) << "the LF is still waiting";
  // As on the keyboard, readLine stops at the CR. The LF is taken here as a raw byte from the
  // record, after which the port has nothing waiting and counts as at its end.
  FileRecord& r = files.inputRecord(2, here);
  EXPECT_EQ(r.readByte(here), '\n');
  EXPECT_TRUE(files.atEndOfFile(2, here)) << "no byte waiting";
  EXPECT_EQ(codeOf([&] { files.openFile("O", 3, 128, "COM1:", here); }), code::fileAlreadyOpen)
      << "the port is open under another number";
  files.openFile("O", 3, 128, "COM2:", here);
  // The first port left 1200,E,7,2 in the host, so this shows that the defaults are really passed
  // on when nothing follows the colon.
  EXPECT_EQ(host.serialSettings, SerialSettings{}) << "defaults 9600,N,8,1";
  files.writeText(3, "ok", here);
  EXPECT_EQ(host.portOutput["/dev/ttyS1"], "ok");
}

// Fields left out keep their defaults, even before a given one: ",O" changes only the parity.
// Blanks around a field are ignored. One field outside the accepted values, or a fifth field,
// rejects the whole text instead of falling back to a default.
TEST(Devices, SerialSettings) {
  const struct {
    const char* rest;
    std::optional<SerialSettings> settings;
  } cases[] = {
      {"", SerialSettings{}},
      {"9600,N,8,1", SerialSettings{9600, 'N', 8, 1}},
      {"300,E,7", SerialSettings{300, 'E', 7, 1}},
      {",O", SerialSettings{9600, 'O', 8, 1}},
      {" 19200 , N , 8 , 2 ", SerialSettings{19200, 'N', 8, 2}},
      {"115200", SerialSettings{115200, 'N', 8, 1}},
      {"9601", std::nullopt},
      {"FAST", std::nullopt},
      {"9600,X", std::nullopt},
      {"9600,N,9", std::nullopt},
      {"9600,N,8,3", std::nullopt},
      {"9600,N,8,1,RS", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseSerialSettings(c.rest), c.settings) << c.rest;
}

TEST(Devices, SettingsNotUnderstoodFail64BeforeThePortIsOpened) {
  FakeHostFiles host;
  // The port exists, so the failure can come only from the settings, and the empty request list
  // shows that they are parsed before the host is asked for anything.
  host.ports = {"/dev/ttyS0"};
  FileTable files(host);
  EXPECT_EQ(codeOf([&] { files.openFile("O", 3, 128, "COM1:fast", here); }), code::badFileName);
  EXPECT_TRUE(host.requests.empty());
  EXPECT_EQ(files.find(3), nullptr);
}

}  // namespace
}  // namespace gk::test
