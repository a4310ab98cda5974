#include <cstdio>

int main() {
  std::fputs("gkdxf: the interactive console is not built yet; use gkdxf-batch\n", stderr);
  return 1;
}
