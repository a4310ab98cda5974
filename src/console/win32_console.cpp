/*
 * Takes over the Windows console: key events are turned into keys, and a screen model is drawn by
 * writing the rectangle that changed. nextKey waits on the console input and a wake event,
 * readEvents passes records through ConsoleKeyDecoder into a queue, and show asks ConsolePainter
 * what to write. What is needed to undo the takeover sits in the global held, where the control,
 * crash, terminate and exit handlers can reach it. A resize is only noted when its event is read;
 * the next show or key wait acts on it.
 */
#include "console/win32_console.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <utility>

#include "console/cp437.hpp"
#include "console/interrupt.hpp"
#include "console/terminal_renderer.hpp"

namespace gk {

namespace {

constexpr WORD kScreenColours = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;

// Not in every SDK's wincon.h.
constexpr DWORD kVirtualTerminalInput = 0x0200;

// What the handlers need, set up before they are installed.
struct HeldConsole {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  DWORD inputMode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  HANDLE wake = nullptr;  // set by the control handler: a key wait looks at the request
  std::atomic<bool> owned{false};
  std::atomic<bool> changed{false};  // the console's modes are ours now
  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
  std::terminate_handler previousTerminate = nullptr;
};
// Global because Windows and the runtime call the handlers without any context argument.
HeldConsole held;

void restoreModes() noexcept {
  // Several ways out can lead here, one after another or from different threads; the exchange lets
  // the first restore and turns the rest into no-ops.
  if (!held.changed.exchange(false)) return;
  ::SetConsoleMode(held.input, held.inputMode);
  ::SetConsoleCursorInfo(held.output, &held.cursor);
}

BOOL WINAPI onControl(DWORD event) {
  // Windows runs this on a thread of its own. The request is made before the event is set, so that
  // a nextKey woken by the event finds it.
  requestInterrupt();
  if (held.wake != nullptr) ::SetEvent(held.wake);
  switch (event) {
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // Windows ends the process when this returns: hold it here while the
      // run ends at its next check point, closes every file and exits.
      ::Sleep(INFINITE);
      return TRUE;
    default:
      return TRUE;  // Ctrl+C, Ctrl+Break: the interrupt key
  }
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* info) {
  restoreModes();
  return held.previousFilter != nullptr ? held.previousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
}

// An exception that nobody catches ends the program through here, without
// the exit handlers.
void onTerminate() {
  restoreModes();
  // A terminate handler must not return; the abort below covers the case where none was recorded.
  if (held.previousTerminate != nullptr) held.previousTerminate();
  std::abort();
}

void atExit() {
  restoreModes();
}

bool modifierOnly(std::uint16_t vk) {
  switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
      return true;
    default:
      return false;
  }
}

std::string errorText(const char* what) {
  // Must be called before another Windows call can replace the last error.
  return std::string(what) + " (error " + std::to_string(::GetLastError()) + ")";
}

}  // namespace

// ---- ConsoleKeyDecoder ----

void ConsoleKeyDecoder::character(char16_t unit, std::uint16_t repeat, std::deque<Key>& out) {
  char32_t c = unit;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    highSurrogate_ = unit;  // the low half follows in the next event
    return;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (highSurrogate_ == 0) return;  // a low half alone is no character
    // Each half carries ten bits. For 0xD83D followed by 0xDE00: 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    c = 0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) + (unit - 0xDC00);
  }
  highSurrogate_ = 0;
  // Character code 3 is Ctrl+C, arriving here when the input mode does not hand it to the control
  // handler.
  const Key key = c == 3 ? Key::of(Key::Kind::interrupt) : Key::of(c);
  for (std::uint16_t i = 0; i < std::max<std::uint16_t>(repeat, 1); ++i) out.push_back(key);
}

void ConsoleKeyDecoder::decode(const ConsoleKeyEvent& e, std::deque<Key>& out) {
  if (!e.down) {
    if (e.virtualKey == VK_MENU && e.unit != 0) character(e.unit, 1, out);
    return;
  }
  const std::uint16_t times = std::max<std::uint16_t>(e.repeat, 1);
  const auto press = [&](Key::Kind kind) {
    highSurrogate_ = 0;
    for (std::uint16_t i = 0; i < times; ++i) out.push_back(Key::of(kind));
  };
  // The virtual key is looked at before the character, because Enter, Backspace and Esc also carry
  // control characters (13, 8 and 27) that would otherwise come out as typed text.
  switch (e.virtualKey) {
    case VK_RETURN:
      return press(Key::Kind::enter);
    case VK_BACK:
      return press(Key::Kind::backspace);
    case VK_LEFT:
      return press(Key::Kind::left);
    case VK_ESCAPE:
      return press(Key::Kind::escape);
    case VK_CANCEL:
      // Queued once whatever the repeat count, unlike the keys above.
      highSurrogate_ = 0;
      out.push_back(Key::of(Key::Kind::interrupt));
      return;
    default:
      break;
  }
  if (e.unit != 0) return character(e.unit, times, out);
  // A modifier alone leaves highSurrogate_ as it is, so its event between the two halves of a pair
  // does not break the pair.
  if (!modifierOnly(e.virtualKey)) press(Key::Kind::other);
}

// ---- ConsolePainter ----

char16_t consoleCharacterOf(const Glyph& g) noexcept {
  // The result is a single UTF-16 unit, so a character above 0xFFFF has no place in it and becomes
  // '?'.
  if (g.foreign != 0)
    return g.foreign <= 0xFFFF && showsInOneColumn(g.foreign) ? static_cast<char16_t>(g.foreign)
                                                              : u'?';
  return static_cast<char16_t>(cp437ToUnicode(g.code));
}

ConsolePainter::ConsolePainter(int columns)
    : columns_(columns), shown_(static_cast<std::size_t>(screenRows) * columns, u' ') {}

ConsolePainter::Region ConsolePainter::update(const Screen& screen, int rows, int columns) {
  rows = std::clamp(rows, 0, screenRows);
  columns = std::clamp(columns, 0, columns_);
  Region r;
  // Starts inside out, which empty() reports as empty, and the min and max below pull it around
  // the changed cells. Changes at (3, 10) and (5, 2) give rows 3 to 5 and columns 2 to 10; the
  // unchanged cells in between are written again from shown_.
  r.top = screenRows + 1;
  r.left = columns_ + 1;
  r.bottom = 0;
  r.right = 0;
  for (int row = 1; row <= rows; ++row) {
    // A row is looked at only when its version moved since the last update.
    if (!full_ && versions_[row - 1] == screen.rowVersion(row)) continue;
    // The version is recorded even when `columns` leaves part of the row unlooked at. A caller
    // that widens the area must therefore call invalidate() first, as show does after a resize, or
    // the newly visible cells of an unchanged row would be skipped.
    versions_[row - 1] = screen.rowVersion(row);
    for (int column = 1; column <= columns; ++column) {
      const char16_t c = consoleCharacterOf(screen.at(row, column));
      char16_t& shown = shown_[static_cast<std::size_t>(row - 1) * columns_ + (column - 1)];
      if (!full_ && shown == c) continue;
      shown = c;
      r.top = std::min(r.top, row);
      r.bottom = std::max(r.bottom, row);
      r.left = std::min(r.left, column);
      r.right = std::max(r.right, column);
    }
  }
  if (full_ && rows > 0 && columns > 0) r = Region{1, 1, rows, columns};
  full_ = false;
  return r;
}

// ---- Win32Console ----

std::unique_ptr<Win32Console> Win32Console::open(int columns, std::string& problem) {
  if (held.owned.load()) {
    problem = "the console is already taken over";
    return nullptr;
  }
  const HANDLE in =
      ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) {
    problem = errorText("no console to run on: CONIN$ cannot be opened");
    return nullptr;
  }
  const HANDLE out =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  // Callers build the message before this closes the handles, so the error number in it is still
  // that of the call that failed.
  const auto fail = [&](std::string why) -> std::unique_ptr<Win32Console> {
    if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
    ::CloseHandle(in);
    problem = std::move(why);
    return nullptr;
  };
  if (out == INVALID_HANDLE_VALUE) return fail(errorText("no console to run on: CONOUT$"));
  DWORD inputMode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  CONSOLE_CURSOR_INFO cursor{};
  if (!::GetConsoleMode(in, &inputMode) || !::GetConsoleScreenBufferInfo(out, &info) ||
      !::GetConsoleCursorInfo(out, &cursor))
    return fail(errorText("no console to run on"));
  // Window edges are inclusive: Top 100 and Bottom 124 make 25 rows.
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int cols = info.srWindow.Right - info.srWindow.Left + 1;
  if (rows < screenRows || cols < columns) {
    return fail("the console window has " + std::to_string(cols) + " columns and " +
                std::to_string(rows) + " rows; at least " + std::to_string(columns) +
                " columns and " + std::to_string(screenRows) + " rows are needed");
  }
  // An auto-reset event: it stays set until a wait takes it, so a control event that arrives while
  // no key is awaited still ends the next wait.
  held.wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (held.wake == nullptr) return fail(errorText("no event for the key wait"));

  held.input = in;
  held.output = out;
  held.inputMode = inputMode;
  held.cursor = cursor;
  // A static's initialiser runs once, so opening the console again does not register the exit
  // handler a second time.
  static const bool registered = std::atexit(atExit) == 0;
  (void)registered;
  held.owned.store(true);
  // Keys one by one, without echo, as key events; Ctrl+C to the handler.
  const DWORD keysMode = (inputMode | ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT) &
                         ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                             ENABLE_MOUSE_INPUT | kVirtualTerminalInput);
  // Set before the mode is changed, so that a crash right after the change still restores it. If
  // the crash comes earlier, the restore only writes back the values already there.
  held.changed.store(true);
  if (!::SetConsoleMode(in, keysMode)) {
    // Taken before the event is closed, since that call may replace the last error.
    const std::string why = errorText("the console's input mode cannot be set");
    held.changed.store(false);
    held.owned.store(false);
    ::CloseHandle(held.wake);
    held.wake = nullptr;
    return fail(why);
  }
  ::SetConsoleCtrlHandler(onControl, TRUE);
  held.previousFilter = ::SetUnhandledExceptionFilter(onCrash);
  held.previousTerminate = std::set_terminate(onTerminate);
  CONSOLE_CURSOR_INFO visible = cursor;
  visible.bVisible = TRUE;
  ::SetConsoleCursorInfo(out, &visible);
  // The window's corner in the console buffer becomes the place of screen cell (1, 1) and stays
  // fixed for the run; later resizes change only how much of the screen fits.
  return std::unique_ptr<Win32Console>(
      new Win32Console(in, out, columns, info.srWindow.Top, info.srWindow.Left));
}

Win32Console::Win32Console(void* input, void* output, int columns, int originRow, int originColumn)
    : input_(input),
      output_(output),
      columns_(columns),
      originRow_(originRow),
      originColumn_(originColumn),
      visibleColumns_(columns),
      painter_(columns) {
  // If the console cannot be asked, the starting values stand: all the rows and columns of the
  // screen.
  measure();
}

Win32Console::~Win32Console() {
  restore();
  ::CloseHandle(held.wake);
  held.wake = nullptr;
  ::CloseHandle(input_);
  ::CloseHandle(output_);
  held.input = held.output = nullptr;
}

void Win32Console::restore() noexcept {
  if (!held.owned.exchange(false)) return;
  restoreModes();
  ::SetConsoleCtrlHandler(onControl, FALSE);
  ::SetUnhandledExceptionFilter(held.previousFilter);
  std::set_terminate(held.previousTerminate);
}

void Win32Console::measure() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(output_, &info)) return;
  // Counted from the origin to the end of the buffer, not of the window. With the origin at row 10
  // and a buffer of 30 rows, 20 of the screen's rows fit; an origin beyond the buffer gives 0.
  visibleRows_ = std::clamp(info.dwSize.Y - originRow_, 0, screenRows);
  visibleColumns_ = std::clamp(info.dwSize.X - originColumn_, 0, columns_);
}

void Win32Console::show(const Screen& screen) {
  // Only the address is kept, and nextKey draws from it after a resize, so the Screen must still
  // exist whenever a key is awaited.
  lastShown_ = &screen;
  if (resized_) {
    resized_ = false;
    measure();
    // After a resize the console's content no longer matches what the painter remembers, and the
    // visible area may have grown, so everything that fits is drawn again.
    painter_.invalidate();
  }
  const int rows = visibleRows_;
  const int columns = visibleColumns_;
  const bool first = std::exchange(first_, false);
  if (first) {
    // The whole console window blank in the screen's colours.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(output_, &info)) {
      const DWORD width = static_cast<DWORD>(info.srWindow.Right - info.srWindow.Left + 1);
      for (SHORT y = info.srWindow.Top; y <= info.srWindow.Bottom; ++y) {
        DWORD done = 0;
        const COORD from{info.srWindow.Left, y};
        ::FillConsoleOutputCharacterW(output_, L' ', width, from, &done);
        ::FillConsoleOutputAttribute(output_, kScreenColours, width, from, &done);
      }
    }
  }
  const ConsolePainter::Region r = painter_.update(screen, rows, columns);
  if (!r.empty()) {
    const int width = r.right - r.left + 1;
    const int height = r.bottom - r.top + 1;
    // Static to reuse its memory from one show to the next; show must therefore not run on two
    // threads at once.
    static std::vector<CHAR_INFO> cells;
    cells.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        CHAR_INFO& cell = cells[static_cast<std::size_t>(y) * width + x];
        cell.Char.UnicodeChar = static_cast<WCHAR>(painter_.shown(r.top + y, r.left + x));
        cell.Attributes = kScreenColours;
      }
    // Region is 1-based and the buffer 0-based, hence the - 1; both include their last row and
    // column. With originRow_ 100, screen rows 1 to 25 go to buffer rows 100 to 124.
    SMALL_RECT target{static_cast<SHORT>(originColumn_ + r.left - 1),
                      static_cast<SHORT>(originRow_ + r.top - 1),
                      static_cast<SHORT>(originColumn_ + r.right - 1),
                      static_cast<SHORT>(originRow_ + r.bottom - 1)};
    ::WriteConsoleOutputW(output_, cells.data(),
                          COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)}, COORD{0, 0},
                          &target);
  }
  // The upper bound is kept at 1 or more because std::clamp needs its low bound not above its high
  // one, and `rows` is 0 when nothing fits.
  const int row = std::clamp(screen.row(), 1, std::max(rows, 1));
  const int column = std::clamp(screen.column(), 1, std::max(columns, 1));
  if (first || !r.empty() || row != cursorRow_ || column != cursorColumn_) {
    ::SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(originColumn_ + column - 1),
                                              static_cast<SHORT>(originRow_ + row - 1)});
    cursorRow_ = row;
    cursorColumn_ = column;
  }
}

void Win32Console::readEvents() {
  std::array<INPUT_RECORD, 64> records{};
  DWORD got = 0;
  // This call blocks when no input is there, so it is made only after the wait has reported some.
  // Records beyond the 64 stay in the console and keep the handle signalled, so the next wait
  // returns at once.
  if (!::ReadConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &got)) {
    inputGone_ = true;
    return;
  }
  for (DWORD i = 0; i < got; ++i) {
    const INPUT_RECORD& r = records[i];
    if (r.EventType == KEY_EVENT) {
      const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
      decoder_.decode(ConsoleKeyEvent{k.bKeyDown != 0, k.wVirtualKeyCode,
                                      static_cast<char16_t>(k.uChar.UnicodeChar), k.wRepeatCount},
                      keys_);
    } else if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      resized_ = true;
    }
  }
}

Key Win32Console::nextKey() {
  for (;;) {
    // Keys already decoded go out first, then an interrupt, then the end of input, so nothing
    // typed before is lost to either.
    if (!keys_.empty()) {
      const Key k = keys_.front();
      keys_.pop_front();
      return k;
    }
    if (interruptRequested()) return Key::of(Key::Kind::interrupt);
    if (inputGone_) return Key::of(Key::Kind::endOfInput);
    // show clears resized_, so this redraws once per noted resize and not on every turn of the
    // loop.
    if (resized_ && lastShown_ != nullptr) show(*lastShown_);
    const HANDLE waitFor[2] = {input_, held.wake};
    // The wake event needs no branch of its own: the loop comes round and finds the request. Any
    // result other than the two handles, such as a failed wait, counts as the end of input, since
    // waiting again could spin for ever.
    const DWORD r = ::WaitForMultipleObjects(2, waitFor, FALSE, INFINITE);
    if (r == WAIT_OBJECT_0)
      readEvents();
    else if (r != WAIT_OBJECT_0 + 1)
      inputGone_ = true;
  }
}

}  // namespace gk
