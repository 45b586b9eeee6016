// SPDX-License-Identifier: GPL-3.0-or-later
// Alt-F6 with 32767 groups: the time from the count's Enter until the file
// is in place (196,602 bytes), with the real file system.  Prints figures;
// asserts nothing.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/settings.h"
#include "platform/keyboard.h"
#include "training/group_files.h"

namespace fs = std::filesystem;

int main() {
  char tmpl[] = "/tmp/zeltran-bench-groups-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  fs::path dir = tmpl;
  fs::create_directory(dir / "GROUPS");
  fs::current_path(dir);
  std::string catalogue;
  for (int i = 1; i <= 70; ++i) catalogue += "m\r\n";
  ParseCatalogue(catalogue);

  std::vector<double> ms;
  for (int run = 0; run < 15; ++run) {
    // The name and the count are typed ahead; the clock starts as the last
    // key, the count's Enter, is read.
    for (char c : std::string("big\r32767")) plat::PushKey(static_cast<std::uint8_t>(c), 0);
    plat::PushKey('\r', 0x1C);
    auto t0 = std::chrono::steady_clock::now();
    GenerateGroupFile();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("Alt-F6, 32767 groups (%ju bytes): best %.2f ms, median %.2f ms, worst %.2f ms (goal under 50 ms)\n",
              static_cast<std::uintmax_t>(fs::file_size(dir / "GROUPS" / "big")), ms.front(), ms[ms.size() / 2],
              ms.back());
  fs::current_path("/");
  fs::remove_all(dir);
  return 0;
}
