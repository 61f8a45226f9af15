// ndmwrite: writes synthetic map files and dumps map files through the program's reader.
//   ndmwrite dump FILE.ndm
//   ndmwrite grid OUT.ndm COLUMNS ROWS   (a street grid of two-way roads, one road per street)
//   ndmwrite demo FOLDER                 (the demo town: Maps/*.ndm, speedcam.txt, demo.plt)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ndmwrite/demo_town.h"
#include "ndmwrite/ndm_dump.h"
#include "ndmwrite/ndm_writer.h"
#include "ndmwrite/synthetic.h"
#include "platform/files.h"

using namespace nivalo;

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "dump" && argc == 3) {
    std::string text;
    bool ok = ndm::DumpMapFile(platform::DevicePath(argv[2]), text);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return ok ? 0 : 1;
  }
  if (cmd == "grid" && argc == 5) {
    ndm::FileSpec spec = ndm::SyntheticGrid(std::atoi(argv[3]), std::atoi(argv[4]),
                                            ndm::CentredInSquare(ndm::GridOptions{}));
    std::string error;
    if (!ndm::WriteFile(spec, argv[2], &error)) {
      std::fprintf(stderr, "ndmwrite: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (cmd == "demo" && argc == 3) {
    std::string folder = argv[2];
    if (folder.empty() || folder.back() != '/') folder += '/';
    std::string error;
    if (!ndm::WriteDemoTown(folder, &error)) {
      std::fprintf(stderr, "ndmwrite: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: ndmwrite dump FILE.ndm | ndmwrite grid OUT.ndm COLUMNS ROWS | ndmwrite demo FOLDER\n");
  return 2;
}
