/*
 * Starts a program with CreateProcessW, handing it pipe ends as standard input and output and the
 * test's own standard error, and keeps the other ends as handles in the intptr fields. Arguments
 * arrive as UTF-8 and are quoted into one wide command line. wait closes the pipes before waiting
 * for and closing the process handle.
 */
#include "child_process.hpp"

#include <stdexcept>

#include <windows.h>

#include "win/win32/wide_text.hpp"

namespace win_test {
namespace {

HANDLE handle_of(std::intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

// One word of a command line, quoted so that the program's argument parsing gives it back.
std::wstring quoted(const std::wstring& word) {
  // Words without blanks or quotes pass unchanged. An empty word still gets quotes, as "", so it
  // stays an argument.
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return word;
  }
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote.
    text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  text.append(backslashes * 2, L'\\');
  return text + L"\"";
}

} // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE child_input = nullptr;
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE child_output = nullptr;
  // CreatePipe gives the read end first: the child reads from child_input and writes to
  // child_output.
  if (!CreatePipe(&child_input, &input, &inherited, 0)) {
    throw std::runtime_error("pipe failed");
  }
  if (!CreatePipe(&output, &child_output, &inherited, 0)) {
    CloseHandle(child_input);
    CloseHandle(input);
    throw std::runtime_error("pipe failed");
  }
  // The test's own ends stay here.
  SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
  to_child_ = reinterpret_cast<std::intptr_t>(input);
  from_child_ = reinterpret_cast<std::intptr_t>(output);

  std::wstring command_line = quoted(program.wstring());
  for (const auto& argument : arguments) {
    command_line += L" " + quoted(win::win32::wide_from_utf8(argument));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_input;
  startup.hStdOutput = child_output;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  // The command line buffer is passed writable because CreateProcessW may modify it. TRUE lets the
  // child inherit the handles still marked inheritable.
  const bool created = CreateProcessW(program.wstring().c_str(), command_line.data(), nullptr,
                                      nullptr, TRUE, 0, nullptr, nullptr, &startup, &started);
  // Dropping the child's ends here lets read_line see end of output once the child exits.
  CloseHandle(child_input);
  CloseHandle(child_output);
  if (!created) {
    // Nothing was started, so process_ is still -1 and wait only closes the pipe ends.
    wait();
    throw std::runtime_error("cannot start " + program.string());
  }
  CloseHandle(started.hThread);
  process_ = reinterpret_cast<std::intptr_t>(started.hProcess);
  pid_ = started.dwProcessId;
}

ChildProcess::~ChildProcess() {
  wait();
}

bool ChildProcess::write_line(const std::string& line) {
  const auto text = line + "\n";
  DWORD written = 0;
  return to_child_ != -1 &&
         WriteFile(handle_of(to_child_), text.data(), static_cast<DWORD>(text.size()), &written,
                   nullptr) &&
         written == text.size();
}

std::string ChildProcess::read_line() {
  std::string line;
  char c = 0;
  DWORD read = 0;
  while (from_child_ != -1 && ReadFile(handle_of(from_child_), &c, 1, &read, nullptr) &&
         read == 1 && c != '\n') {
    line += c;
  }
  // Output written with CRLF line ends loses the carriage return here.
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

void ChildProcess::wait() {
  for (auto* end : {&to_child_, &from_child_}) {
    if (*end != -1) {
      CloseHandle(handle_of(*end));
      *end = -1;
    }
  }
  if (process_ != -1) {
    WaitForSingleObject(handle_of(process_), INFINITE);
    CloseHandle(handle_of(process_));
    process_ = -1;
  }
}

} // namespace win_test
