// Holds the named mutex given as its one argument until its input ends. Prints "held", or
// "busy" when another holder has the mutex.
#include <cstdio>
#include <iostream>
#include <string>

#include "win/named_mutex.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::puts("usage: named_mutex_holder NAME");
    return 2;
  }
  const auto mutex = win::NamedMutex::create(argv[1]);
  std::puts(mutex ? "held" : "busy");
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
  }
  return mutex ? 0 : 1;
}
