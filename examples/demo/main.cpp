#include <cstdio>

int main() {
  std::puts("vorlane demo");
  return 0;
}
